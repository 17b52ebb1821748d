// Running the turns of a stage on several threads with exactly the results of
// running them one after another.
//
// A stage is a sequence of turns (one per particle, or per spring) that
// change shared state in place, each seeing what the earlier ones did. Two
// turns that touch nothing in common (no record one writes is read or written
// by the other) give the same result in either order, or at once. So each
// turn gets a wave: one more than the latest wave of the earlier turns it has
// something in common with. Turns of one wave touch disjoint records, and
// every turn runs after every earlier turn it depends on, so running wave
// after wave, the turns of a wave on any threads, changes every record in the
// same order as the sequence does.
//
// The turns are handed out in wave order from one counter, and a thread that
// takes a turn waits until every turn of the earlier waves has finished.
// Every turn it can wait for was taken before it by a thread that is running
// it, so the run always ends, whichever threads of the pool join and when.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/thread_pool.h"

struct TurnWaves {
    std::vector<uint32_t> wave;     // per turn, from 1 (filled by the stage)
    std::vector<uint32_t> order;    // the turns, wave after wave, in turn order within a wave
    std::vector<uint32_t> waitFor;  // per entry of order: how many entries come before its wave
    std::vector<uint32_t> count;    // work storage: turns per wave
    uint32_t waves = 0;
};

// Sorts the turns 0 to wave.size() - 1 by wave into order and waitFor.
void orderWaves(TurnWaves& waves);

// How many turns, on average, each wave holds: the most threads can gain.
inline double waveWidth(const TurnWaves& waves)
{
    return waves.waves == 0 ? 0.0 : static_cast<double>(waves.order.size()) / waves.waves;
}

// Runs turn(t, participant) for every turn t of the ordered waves on up to
// `threads` threads of pool (participants 0 to threads - 1), each turn after
// every turn of the earlier waves has finished.
template <class Turn>
void runWaves(ThreadPool& pool, unsigned threads, const TurnWaves& waves, const Turn& turn)
{
    const size_t n = waves.order.size();
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    const uint32_t* order = waves.order.data();
    const uint32_t* waitFor = waves.waitFor.data();
    pool.run(
        threads, threads,
        [&](size_t, unsigned participant) {
            for (;;) {
                const size_t k = next.fetch_add(1, std::memory_order_relaxed);
                if (k >= n) return;
                const size_t need = waitFor[k];
                // A short wait spins; a long one (the turn waited for is on
                // a thread the system has put aside) gives the core away.
                for (unsigned spins = 0; done.load(std::memory_order_acquire) < need; ++spins) {
                    if (spins < 256) {
#if defined(__x86_64__) || defined(__i386__)
                        __builtin_ia32_pause();
#endif
                    } else {
                        std::this_thread::yield();
                    }
                }
                turn(order[k], participant);
                done.fetch_add(1, std::memory_order_release);
            }
        },
        ThreadPool::Then::Spin);
}
