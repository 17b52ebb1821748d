// Where springs live in memory: blocks of slots side by side, handed out in
// address order, instead of one heap allocation each.
//
// The spring stages visit every spring each step in the order the springs
// were made. Allocated one by one, springs lie scattered between the heap's
// other small allocations (their list nodes among them), so every visit
// misses the cache. Taken from blocks in turn, springs made one after
// another lie next to one another, and the visits read memory in order.
//
// Springs never move: outside code holds their addresses. A freed slot is
// used again only once its block has fallen to a quarter full, and such a
// block is refilled, in address order, before any new block is started; so
// the blocks hold at most about four times the live springs, and an empty
// block goes back to the system. Spring's own operator new and delete use
// this storage, from any thread (a mutex guards it). Under AddressSanitizer
// each spring is an allocation of its own, so that a use after free is
// still caught.
#pragma once

#include <cstddef>

// The size of a slot: a Spring fits (records.h checks it). A larger object
// is an allocation of its own.
constexpr std::size_t SPRING_SLOT_BYTES = 40;

// Storage for one spring of `size` bytes (sizeof(Spring)); throws
// std::bad_alloc when the system has no memory left.
void* allocateSpringSlot(std::size_t size);

// Gives back a slot from allocateSpringSlot (null: nothing).
void freeSpringSlot(void* slot) noexcept;

// What the storage holds now.
struct SpringStorageUse {
    std::size_t blocks = 0;        // blocks taken from the system
    std::size_t slotsPerBlock = 0;
    std::size_t live = 0;          // slots handed out and not given back
    bool pooled = false;           // false: each spring is an allocation of its own (and the counts are 0)
};
SpringStorageUse springStorageUse();
