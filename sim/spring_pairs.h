// Each spring found from the ids of its two particles in one probe of a
// table, instead of a walk of a particle's list of springs.
//
// The spring adjustment needs, for each pair it handles, the first spring
// of the turn's particle that links the two (comparing by id); a particle
// with two hundred springs made that a long walk. While no two springs link
// the same two ids, that spring is the one the table holds for the pair.
// A second spring for a pair (only other code can make one) marks the table
// ambiguous, and the stage then walks the lists as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Spring;

struct SpringPairs {
    // Open addressing with linear probing; a slot with a null spring is free.
    struct Slot {
        uint64_t key = 0;
        Spring* spring = nullptr;
    };
    std::vector<Slot> slots;  // a power of two, at most half full
    size_t count = 0;
    bool ambiguous = false;   // some pair has two springs
};

// The key of the pair of ids i and j, the same in either order.
inline uint64_t pairKey(int32_t i, int32_t j)
{
    const uint32_t x = static_cast<uint32_t>(i), y = static_cast<uint32_t>(j);
    return x < y ? (static_cast<uint64_t>(x) << 32 | y) : (static_cast<uint64_t>(y) << 32 | x);
}

void clearPairs(SpringPairs& pairs, size_t expected);
// Adds s under the ids of its ends; a pair already held marks the table ambiguous.
void addPair(SpringPairs& pairs, Spring* s);
// Takes s out, if the table holds it for its pair.
void removePair(SpringPairs& pairs, const Spring* s);
// The spring held for the ids i and j, or null.
Spring* findPair(const SpringPairs& pairs, int32_t i, int32_t j);
