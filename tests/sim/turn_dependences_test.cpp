// Turns run by runTurns change every record in the order of the sequence,
// on any number of threads, in any lanes, on a pool that joins with fewer
// threads than asked or none, and a turn that throws ends the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/thread_pool.h"
#include "sim/turn_dependences.h"

namespace {

struct Turns {
    std::vector<std::vector<int32_t>> records;  // per turn
    std::vector<uint32_t> lane;
};

// Turns touching one to four records each, mostly near the turn's own
// place (as neighbours are), now and then far away, in random lanes.
Turns makeTurns(uint32_t count, uint32_t records, uint32_t lanes, unsigned seed)
{
    std::mt19937 random(seed);
    Turns turns;
    for (uint32_t t = 0; t < count; ++t) {
        std::vector<int32_t> touched;
        const uint32_t around = t * records / count;
        for (uint32_t k = 0, n = 1 + random() % 4; k < n; ++k) {
            const uint32_t r = random() % 8 == 0 ? random() % records : (around + random() % 6) % records;
            touched.push_back(static_cast<int32_t>(r));
        }
        turns.records.push_back(touched);
        turns.lane.push_back(static_cast<uint32_t>(random() % lanes));
    }
    return turns;
}

void fillDependences(const Turns& turns, uint32_t records, uint32_t lanes, TurnDependences& deps)
{
    beginDependences(deps, turns.records.size(), records, lanes);
    for (uint32_t t = 0; t < turns.records.size(); ++t)
        addTurn(deps, t, turns.lane[t], turns.records[t].data(), turns.records[t].size());
    finishDependences(deps);
}

// Each turn folds its number into each record it touches: the result tells
// the order in which every record was changed.
void applyTurn(const Turns& turns, size_t t, std::vector<uint64_t>& values)
{
    for (const int32_t r : turns.records[t]) values[r] = values[r] * 1000003u + t + 1;
}

std::vector<uint64_t> inOrder(const Turns& turns, uint32_t records)
{
    std::vector<uint64_t> values(records, 0);
    for (size_t t = 0; t < turns.records.size(); ++t) applyTurn(turns, t, values);
    return values;
}

}  // namespace

TEST(TurnDependences, EveryRecordChangesInTheSequencesOrderOnAnyThreadsInAnyLanes)
{
    ThreadPool pool(4);
    struct Case {
        uint32_t records;
        uint32_t lanes;
        unsigned threads;
    };
    const Case cases[] = {
        {64, 1, 4},    // one lane: every thread takes from it
        {64, 4, 4},    // a lane per thread
        {64, 9, 2},    // more lanes than threads: some lanes have no thread of their own
        {8, 4, 4},     // few records: nearly every turn waits for the one before
        {4096, 3, 4},  // many records: few turns wait at all
        {64, 4, 1},    // the caller alone takes every lane's turns
    };
    for (const Case& c : cases) {
        const Turns turns = makeTurns(3000, c.records, c.lanes, 11 + c.records + c.lanes);
        TurnDependences deps;
        fillDependences(turns, c.records, c.lanes, deps);
        const std::vector<uint64_t> expected = inOrder(turns, c.records);
        for (int run = 0; run < 3; ++run) {  // the done flags of one run must not count in the next
            std::vector<uint64_t> values(c.records, 0);
            runTurns(pool, c.threads, deps, [&](size_t t, unsigned) { applyTurn(turns, t, values); });
            EXPECT_EQ(values, expected) << c.records << " records, " << c.lanes << " lanes, " << c.threads
                                        << " threads, run " << run;
        }
    }
}

TEST(TurnDependences, ARunOnAPoolBusyWithAnotherJobEndsOnTheCallerAlone)
{
    ThreadPool pool(4);
    const Turns turns = makeTurns(2000, 32, 6, 5);
    TurnDependences deps;
    fillDependences(turns, 32, 6, deps);
    std::vector<uint64_t> values(32, 0);
    std::vector<unsigned> participants;
    // Inside a job of the same pool, the run is done by its caller alone,
    // which must then take the turns of every lane.
    pool.run(4, 4, [&](size_t task, unsigned) {
        if (task != 0) return;
        runTurns(pool, 4, deps, [&](size_t t, unsigned participant) {
            applyTurn(turns, t, values);
            participants.push_back(participant);
        });
    });
    EXPECT_EQ(values, inOrder(turns, 32));
    EXPECT_EQ(participants, std::vector<unsigned>(2000, 0u));
}

TEST(TurnDependences, ATurnThatThrowsEndsTheRunAndIsPassedOn)
{
    ThreadPool pool(4);
    const Turns turns = makeTurns(2000, 16, 4, 9);
    TurnDependences deps;
    fillDependences(turns, 16, 4, deps);
    // Turn 700 throws; the turns waiting for it must give up, not wait forever.
    EXPECT_THROW(runTurns(pool, 4, deps,
                          [&](size_t t, unsigned) {
                              if (t == 700) throw std::runtime_error("turn 700");
                          }),
                 std::runtime_error);
    // The pool and the dependences still work afterwards.
    std::vector<uint64_t> values(16, 0);
    runTurns(pool, 4, deps, [&](size_t t, unsigned) { applyTurn(turns, t, values); });
    EXPECT_EQ(values, inOrder(turns, 16));
}
