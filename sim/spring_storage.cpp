// The blocks springs live in (see spring_storage.h).
//
// A block is 64 KiB, aligned to its size, so a slot's block is its address
// with the low bits cleared. Its header keeps a bit per slot (1: free), the
// count of live slots and its place in the queue of blocks to refill. The
// block being filled hands out its free slots from the lowest address up;
// a fresh block is simply one whose slots are all free. The blocks taken
// from the system are listed, so a pointer from anywhere else (a larger
// object of a type derived from Spring) goes back to the heap it came from.
#include "sim/spring_storage.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__)
#define SPRING_STORAGE_POOLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPRING_STORAGE_POOLED 0
#endif
#endif
#ifndef SPRING_STORAGE_POOLED
#define SPRING_STORAGE_POOLED 1
#endif

namespace {

constexpr std::size_t BLOCK_BYTES = 64 * 1024;
constexpr std::size_t SLOT_BYTES = SPRING_SLOT_BYTES;
constexpr std::size_t SLOTS_START = 256;
constexpr std::size_t SLOTS = (BLOCK_BYTES - SLOTS_START) / SLOT_BYTES;
constexpr std::size_t WORDS = (SLOTS + 63) / 64;
// A block this full or less, and not the one being filled, is refilled
// before a new block is started.
constexpr std::size_t REFILL_AT = SLOTS / 4;

struct Block {
    uint64_t free[WORDS];
    uint32_t live = 0;
    uint32_t cursor = 0;   // the first word that may have a free slot
    bool queued = false;   // in the queue of blocks to refill
    Block* prev = nullptr;  // that queue, oldest first
    Block* next = nullptr;
};
static_assert(sizeof(Block) <= SLOTS_START, "the header overlaps the first slot");

char* slotsOf(Block* b) { return reinterpret_cast<char*>(b) + SLOTS_START; }

Block* blockOf(void* slot)
{
    return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(slot) & ~uintptr_t{BLOCK_BYTES - 1});
}

struct Storage {
    std::mutex mutex;
    std::unordered_set<const Block*> blocks;
    Block* filling = nullptr;
    Block* spare = nullptr;  // one empty block kept back, so that a block
                             // that empties and fills again costs no system call
    Block* oldest = nullptr;
    Block* newest = nullptr;
    std::size_t live = 0;

    void enqueue(Block* b)
    {
        b->queued = true;
        b->prev = newest;
        b->next = nullptr;
        (newest ? newest->next : oldest) = b;
        newest = b;
    }

    void dequeue(Block* b)
    {
        (b->prev ? b->prev->next : oldest) = b->next;
        (b->next ? b->next->prev : newest) = b->prev;
        b->queued = false;
        b->prev = b->next = nullptr;
    }

    static void clear(Block* b)
    {
        for (std::size_t w = 0; w < WORDS; ++w) b->free[w] = ~uint64_t{0};
        if (SLOTS % 64 != 0) b->free[WORDS - 1] = (uint64_t{1} << (SLOTS % 64)) - 1;
        b->live = 0;
        b->cursor = 0;
    }

    Block* freshBlock()
    {
        if (spare != nullptr) {
            Block* b = spare;
            spare = nullptr;
            return b;
        }
        void* memory = std::aligned_alloc(BLOCK_BYTES, BLOCK_BYTES);
        if (memory == nullptr) throw std::bad_alloc();
        Block* b = new (memory) Block;
        clear(b);
        try {
            blocks.insert(b);
        } catch (...) {
            std::free(memory);
            throw;
        }
        return b;
    }

    // The next block to fill: the oldest one waiting to be refilled, or a
    // fresh one.
    Block* nextBlock()
    {
        if (oldest != nullptr) {
            Block* b = oldest;
            dequeue(b);
            b->cursor = 0;
            return b;
        }
        return freshBlock();
    }

    void* take()
    {
        if (filling == nullptr || filling->live == SLOTS) filling = nextBlock();
        Block* b = filling;
        uint32_t w = b->cursor;
        while (b->free[w] == 0) ++w;  // live < SLOTS, so a free bit is at or after the cursor
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(b->free[w]));
        b->free[w] &= b->free[w] - 1;
        b->cursor = w;
        ++b->live;
        ++live;
        return slotsOf(b) + (64 * std::size_t{w} + bit) * SLOT_BYTES;
    }

    void give(Block* b, void* slot)
    {
        const std::size_t k = static_cast<std::size_t>(static_cast<char*>(slot) - slotsOf(b)) / SLOT_BYTES;
        b->free[k / 64] |= uint64_t{1} << (k % 64);
        --b->live;
        --live;
        if (b == filling) {
            // Slots behind the cursor come free again: the block is filled
            // on from the lowest free one.
            if (k / 64 < b->cursor) b->cursor = static_cast<uint32_t>(k / 64);
            return;
        }
        if (b->live == 0) {
            if (b->queued) dequeue(b);
            if (spare == nullptr) {
                clear(b);
                spare = b;
            } else {
                blocks.erase(b);
                b->~Block();
                std::free(b);
            }
        } else if (b->live <= REFILL_AT && !b->queued) {
            enqueue(b);
        }
    }
};

// Never destroyed: springs may still be deleted while the program's
// statics go.
Storage& storage()
{
    static Storage* const s = new Storage;
    return *s;
}

}  // namespace

void* allocateSpringSlot(std::size_t size)
{
    if (!SPRING_STORAGE_POOLED || size > SLOT_BYTES) return ::operator new(size);
    Storage& s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.take();
}

void freeSpringSlot(void* slot) noexcept
{
    if (slot == nullptr) return;
    if (SPRING_STORAGE_POOLED) {
        Storage& s = storage();
        Block* b = blockOf(slot);
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.blocks.count(b) != 0) {
            s.give(b, slot);
            return;
        }
    }
    ::operator delete(slot);
}

SpringStorageUse springStorageUse()
{
    SpringStorageUse use;
    use.pooled = SPRING_STORAGE_POOLED != 0;
    if (!use.pooled) return use;
    Storage& s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    use.blocks = s.blocks.size();
    use.slotsPerBlock = SLOTS;
    use.live = s.live;
    return use;
}
