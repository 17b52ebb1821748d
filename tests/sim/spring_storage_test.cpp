// Where springs live: side by side in the order they are made, in memory
// that stays bounded by the live springs and goes back when they go, from
// any number of threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "sim/records.h"
#include "sim/spring_storage.h"

namespace {

#define SKIP_UNLESS_POOLED()                                                                  \
    if (!springStorageUse().pooled) GTEST_SKIP() << "each spring is an allocation of its own here"

std::vector<Spring*> makeSprings(size_t count)
{
    std::vector<Spring*> made;
    for (size_t k = 0; k < count; ++k) made.push_back(new Spring{nullptr, nullptr, static_cast<double>(k)});
    return made;
}

void deleteAll(std::vector<Spring*>& springs)
{
    for (Spring* s : springs) delete s;
    springs.clear();
}

TEST(SpringStorage, SpringsMadeOneAfterAnotherLieSideBySide)
{
    SKIP_UNLESS_POOLED();
    std::vector<Spring*> made = makeSprings(10000);
    const size_t perBlock = springStorageUse().slotsPerBlock;
    size_t jumps = 0;
    for (size_t k = 1; k < made.size(); ++k) {
        const auto step = reinterpret_cast<uintptr_t>(made[k]) - reinterpret_cast<uintptr_t>(made[k - 1]);
        jumps += step != SPRING_SLOT_BYTES;
    }
    // One jump to each new block, and a few for what the storage held before.
    EXPECT_LE(jumps, made.size() / perBlock + 3);

    // Slots freed in the block being filled are used again, the lowest
    // first, before the block fills on: here two slots more than a word of
    // the block's map apart (the last 100 springs lie in one block).
    const size_t last = made.size() - 1;
    Spring* const low = made[last - 99];
    Spring* const high = made[last - 4];
    ASSERT_EQ(reinterpret_cast<uintptr_t>(made[last]) - reinterpret_cast<uintptr_t>(low), 99 * SPRING_SLOT_BYTES)
        << "the last springs span two blocks";
    delete high;
    delete low;
    made[last - 99] = new Spring{};
    made[last - 4] = new Spring{};
    EXPECT_EQ(made[last - 99], low);
    EXPECT_EQ(made[last - 4], high);
    deleteAll(made);
}

// A new block is started only once no block is a quarter full or less, so
// at that moment the blocks hold at most four times the live springs (and
// the block being filled, and the one kept back); and when the springs are
// gone, so are their blocks.
TEST(SpringStorage, StaysWithinFourTimesTheLiveSpringsAndGivesEmptyBlocksBack)
{
    SKIP_UNLESS_POOLED();
    std::mt19937 random(7);
    std::vector<Spring*> live = makeSprings(60000);
    const size_t perBlock = springStorageUse().slotsPerBlock;
    for (int round = 0; round < 4; ++round) {
        std::shuffle(live.begin(), live.end(), random);
        const size_t kept = live.size() / 10;
        for (size_t k = kept; k < live.size(); ++k) delete live[k];
        live.resize(kept);
        const size_t blocksBefore = springStorageUse().blocks;
        const size_t capacityBefore = blocksBefore * perBlock;
        for (;;) {
            live.push_back(new Spring{});
            const SpringStorageUse use = springStorageUse();
            if (use.blocks > blocksBefore) {
                EXPECT_LE((use.blocks - 2) * use.slotsPerBlock, 4 * use.live) << "round " << round;
                break;
            }
            ASSERT_LE(live.size(), capacityBefore) << "more live springs than slots, round " << round;
        }
        while (live.size() < 60000) live.push_back(new Spring{});
    }
    deleteAll(live);
    EXPECT_LE(springStorageUse().blocks, 2u);
    EXPECT_EQ(springStorageUse().live, 0u);
}

// Threads making and deleting springs at once never get the same slot: each
// marks its springs and finds the marks intact before deleting them.
TEST(SpringStorage, ThreadsMakingAndDeletingAtOnceNeverShareASlot)
{
    constexpr int THREADS = 8;
    std::vector<int> clashes(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &clashes] {
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<Spring*> own;
            for (int k = 0; k < 20000; ++k) {
                if (own.empty() || random() % 3 != 0) {
                    own.push_back(new Spring{nullptr, nullptr, static_cast<double>(t)});
                } else {
                    const size_t at = random() % own.size();
                    clashes[t] += own[at]->restLength != t;
                    delete own[at];
                    own[at] = own.back();
                    own.pop_back();
                }
            }
            for (Spring* s : own) {
                clashes[t] += s->restLength != t;
                delete s;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(clashes[t], 0) << "thread " << t;
    EXPECT_EQ(springStorageUse().live, 0u);
}

// An object too large for a slot (of a type built on Spring) is an
// allocation of its own, and goes back to the heap.
TEST(SpringStorage, ALargerObjectIsAnAllocationOfItsOwn)
{
    struct Marked : Spring {
        char label[64] = "a spring with a label";
    };
    Marked* marked = new Marked;
    EXPECT_EQ(springStorageUse().live, 0u);
    EXPECT_STREQ(marked->label, "a spring with a label");
    delete marked;
    EXPECT_EQ(springStorageUse().live, 0u);
}

}  // namespace
