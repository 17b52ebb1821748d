// The table of springs by their particles' ids against a std::map kept beside
// it: after every addition and removal, every pair must give the spring the
// map gives. Held just under the fill at which it grows, the table has long
// runs of entries, and removals shift entries across the end of its slots.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "sim/records.h"
#include "sim/spring_pairs.h"

namespace {

TEST(SpringPairs, FindsWhatAMapFindsThroughAdditionsAndRemovals)
{
    constexpr int32_t COUNT = 60;
    std::vector<Particle> particles(COUNT);
    for (int32_t i = 0; i < COUNT; ++i) particles[i].id = i;
    std::vector<std::unique_ptr<Spring>> springs;
    std::map<std::pair<int32_t, int32_t>, Spring*> expected;  // by (lower id, higher id)
    SpringPairs pairs;
    clearPairs(pairs, 0);

    uint32_t random = 12345;
    const auto next = [&random](uint32_t below) {
        random = random * 1664525u + 1013904223u;
        return (random >> 8) % below;
    };
    const auto checkAll = [&](int op) {
        for (int32_t i = 0; i < COUNT; ++i) {
            for (int32_t j = 0; j < COUNT; ++j) {
                const auto it = expected.find({std::min(i, j), std::max(i, j)});
                Spring* want = it == expected.end() ? nullptr : it->second;
                ASSERT_EQ(findPair(pairs, i, j), want) << "pair " << i << ", " << j << " after operation " << op;
            }
        }
    };
    for (int op = 0; op < 20000; ++op) {
        const int32_t i = static_cast<int32_t>(next(COUNT));
        const int32_t j = static_cast<int32_t>(next(COUNT));
        if (i == j) continue;
        const std::pair<int32_t, int32_t> key{std::min(i, j), std::max(i, j)};
        const auto held = expected.find(key);
        if (held == expected.end() && expected.size() < 510) {
            // Made in either orientation, as a turn of either end would make it.
            springs.push_back(std::make_unique<Spring>(Spring{&particles[i], &particles[j], 0.8}));
            addPair(pairs, springs.back().get());
            expected[key] = springs.back().get();
        } else if (held != expected.end()) {
            removePair(pairs, held->second);
            expected.erase(held);
        }
        if (op % 50 == 0) checkAll(op);
    }
    checkAll(20000);
    EXPECT_FALSE(pairs.ambiguous);
    EXPECT_EQ(pairs.count, expected.size());

    // A second spring for a held pair leaves the first in place and says so.
    Spring* first = expected.begin()->second;
    Spring second{first->b, first->a, 0.5};
    addPair(pairs, &second);
    EXPECT_TRUE(pairs.ambiguous);
    EXPECT_EQ(findPair(pairs, first->a->id, first->b->id), first);
}

}  // namespace
