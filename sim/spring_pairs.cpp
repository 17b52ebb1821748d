// The table of springs by the ids of their particles; see spring_pairs.h.
#include "sim/spring_pairs.h"

#include "sim/records.h"

namespace {

// The multiplication spreads the key over the high bits and the shift folds them down, because the
// mask keeps only the low ones. The mask needs a table that is not empty and a power of two in
// size.
size_t slotOfKey(const SpringPairs& pairs, uint64_t key)
{
    uint64_t h = key * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
    return static_cast<size_t>(h) & (pairs.slots.size() - 1);
}

// Needs a free slot somewhere, or the probe for a new key would never end; addPair keeps half the
// table free.
void insert(SpringPairs& pairs, uint64_t key, Spring* s)
{
    const size_t mask = pairs.slots.size() - 1;
    for (size_t at = slotOfKey(pairs, key);; at = (at + 1) & mask) {
        SpringPairs::Slot& slot = pairs.slots[at];
        if (slot.spring == nullptr) {
            slot = SpringPairs::Slot{key, s};
            ++pairs.count;
            return;
        }
        if (slot.key == key) {
            pairs.ambiguous = true;  // the first spring made for the pair stays
            return;
        }
    }
}

// A key's home depends on the table's size, so each spring is inserted anew, and insert counts
// them again from 0.
void grow(SpringPairs& pairs)
{
    std::vector<SpringPairs::Slot> old;
    old.swap(pairs.slots);
    pairs.slots.assign(old.empty() ? 1024 : 2 * old.size(), SpringPairs::Slot{});
    pairs.count = 0;
    for (const SpringPairs::Slot& slot : old)
        if (slot.spring != nullptr) insert(pairs, slot.key, slot.spring);
}

}  // namespace

void clearPairs(SpringPairs& pairs, size_t expected)
{
    // Twice the expected springs, rounded up: 3000 give 8192 slots, since 4096 is less than 6000.
    size_t size = 1024;
    while (size < 2 * expected) size *= 2;
    pairs.slots.assign(size, SpringPairs::Slot{});
    pairs.count = 0;
    pairs.ambiguous = false;
}

void addPair(SpringPairs& pairs, Spring* s)
{
    // In 1024 slots the 513th spring makes the table grow (2 * 513 > 1024); an empty table grows
    // to 1024 here first.
    if (2 * (pairs.count + 1) > pairs.slots.size()) grow(pairs);
    insert(pairs, pairKey(s->a->id, s->b->id), s);
}

void removePair(SpringPairs& pairs, const Spring* s)
{
    if (pairs.slots.empty()) return;
    const size_t mask = pairs.slots.size() - 1;
    const uint64_t key = pairKey(s->a->id, s->b->id);
    size_t at = slotOfKey(pairs, key);
    for (;; at = (at + 1) & mask) {
        const SpringPairs::Slot& slot = pairs.slots[at];
        if (slot.spring == nullptr) return;
        // Compared by address, not by key: a second spring of a pair was never stored, and taking
        // it out must leave the first in place.
        if (slot.spring == s) break;
    }
    // Backward shift: later entries of the run move up into the hole where
    // their own start allows, so that no probe stops early.
    size_t hole = at;
    for (size_t next = (hole + 1) & mask;; next = (next + 1) & mask) {
        SpringPairs::Slot& slot = pairs.slots[next];
        if (slot.spring == nullptr) break;
        const size_t home = slotOfKey(pairs, slot.key);
        // Movable when its home is not within (hole, next] cyclically.
        const bool between = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        // With the hole at 5 and next at 7, an entry whose home is 6 stays, while one whose home
        // is 5 or 4 moves up, and its old slot is the new hole.
        if (!between) {
            pairs.slots[hole] = slot;
            hole = next;
        }
    }
    pairs.slots[hole] = SpringPairs::Slot{};
    --pairs.count;
}

Spring* findPair(const SpringPairs& pairs, int32_t i, int32_t j)
{
    if (pairs.slots.empty()) return nullptr;
    const size_t mask = pairs.slots.size() - 1;
    const uint64_t key = pairKey(i, j);
    for (size_t at = slotOfKey(pairs, key);; at = (at + 1) & mask) {
        const SpringPairs::Slot& slot = pairs.slots[at];
        if (slot.spring == nullptr) return nullptr;
        if (slot.key == key) return slot.spring;
    }
}
