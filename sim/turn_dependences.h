// Running the turns of a stage on several threads with exactly the results of
// running them one after another.
//
// A stage is a sequence of turns (one per particle, or per spring) that
// change shared state in place, each seeing what the earlier ones did. Each
// turn touches a known set of records (the occupied cells around a particle,
// or the two particles of a spring), and two turns that touch no record in
// common give the same result in either order, or at once. So a turn may run
// as soon as every earlier turn that shares a record with it has finished,
// and for each of its records only the latest earlier turn that touched it
// needs to be waited for: that one waited for the ones before it. Every
// record then changes in the same order as in the sequence.
//
// Each turn also belongs to a lane (a slab of space: turns of one lane touch
// records near each other), and each thread keeps to one lane as long as it
// can, taking its turns in order, so the records a lane touches stay in one
// core's cache and turns of different lanes run side by side. A thread
// takes the next turn of a lane only once every turn it waits for has been
// taken; when its own lane has none such, it takes one from another lane.
// The earliest turn not yet taken is always such a turn (every earlier one
// has been taken), so a thread always finds work while any is left, and
// every turn it waits for was taken by a thread that is doing it: the stage
// always ends, whichever threads of the pool join and when (the pool may do
// a job on fewer threads than asked, or on the caller alone), and whatever
// the lanes are. A turn that throws stops the stage: the threads waiting
// for it give up, the turns not started are skipped, and the first
// exception is passed on.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/thread_pool.h"

struct TurnDependences {
    uint32_t turns = 0;
    uint32_t lanes = 1;
    std::vector<uint32_t> first;   // per turn, into before, and one entry more at the end
    std::vector<uint32_t> before;  // the earlier turns each turn waits for, turn after turn
    std::vector<uint32_t> lane;    // per turn
    std::vector<uint32_t> place;   // per turn: its place among the turns of its lane
    std::vector<uint32_t> laneFirst;  // per lane, into laneTurns, and one entry more at the end
    std::vector<uint32_t> laneTurns;  // the turns of each lane in order, lane after lane
    std::vector<uint32_t> last;    // work storage: per record, 1 + the latest turn added that touched it, or 0
    std::vector<int32_t> key;         // work storage of the stage: per turn, what chooses its lane
    std::vector<uint32_t> keyCounts;  // work storage: turns per key
    std::vector<uint32_t> keyLane;    // work storage: the lane of each key
    // Per turn, the number of the stage run that finished it: a new number
    // per run, so the flags need no clearing.
    std::unique_ptr<std::atomic<uint32_t>[]> done;
    size_t doneSize = 0;
    uint32_t mark = 0;
    // Per lane, how many of its turns have been taken, each on a cache line of its own.
    struct alignas(64) Taken {
        std::atomic<uint32_t> count{0};
    };
    std::unique_ptr<Taken[]> taken;
    uint32_t takenSize = 0;
};

// How many times a thread looks at its own lane's next turn, waiting for
// another lane, before it takes a turn of another lane.
constexpr unsigned STEAL_AFTER = 256;

// The most lanes a stage has.
constexpr uint32_t MAX_TURN_LANES = 64;

// Starts the dependences of a stage of `turns` turns over `records` records
// in `lanes` lanes (1 to MAX_TURN_LANES).
void beginDependences(TurnDependences& deps, size_t turns, size_t records, uint32_t lanes);

// Adds the next turn t (turns are added in order, from 0) of lane `lane`
// that touches the given records (each below the count given to
// beginDependences; the same record may come twice).
inline void addTurn(TurnDependences& deps, uint32_t t, uint32_t lane, const int32_t* records, size_t count)
{
    const size_t from = deps.before.size();
    uint32_t* const last = deps.last.data();
    for (size_t r = 0; r < count; ++r) {
        const uint32_t previous = last[records[r]];
        last[records[r]] = t + 1;
        if (previous == 0 || previous - 1 == t) continue;
        const uint32_t turn = previous - 1;
        if (std::find(deps.before.begin() + static_cast<std::ptrdiff_t>(from), deps.before.end(), turn) ==
            deps.before.end())
            deps.before.push_back(turn);
    }
    deps.first[t + 1] = static_cast<uint32_t>(deps.before.size());
    deps.lane[t] = lane;
}

// After the last turn: lists the turns of each lane.
void finishDependences(TurnDependences& deps);

// Splits values (each from 0 to range - 1, as many of each as counts says)
// into `lanes` slabs of about as many each: lane[v] for every value.
void splitIntoLanes(const std::vector<uint32_t>& counts, uint32_t lanes, std::vector<uint32_t>& lane);

// The most turns that must run one after another: the longest chain of
// turns each waiting for the one before. The turns divided by it is the
// most threads can gain when turns cost alike. With inLanes, a turn also
// follows the turn before it in its lane, as when each lane has a thread.
uint32_t longestChain(const TurnDependences& deps, bool inLanes);

// Runs turn(t, participant) for every turn t of deps on up to `threads`
// threads of pool (participants 0 to threads - 1), each after the turns it
// depends on.
template <class Turn>
void runTurns(ThreadPool& pool, unsigned threads, TurnDependences& deps, const Turn& turn)
{
    const uint32_t n = deps.turns;
    const uint32_t lanes = deps.lanes;
    if (deps.doneSize < n) {
        deps.done.reset(new std::atomic<uint32_t>[n]);
        for (size_t t = 0; t < n; ++t) deps.done[t].store(0, std::memory_order_relaxed);
        deps.doneSize = n;
        deps.mark = 0;
    }
    if (++deps.mark == 0) {
        for (size_t t = 0; t < deps.doneSize; ++t) deps.done[t].store(0, std::memory_order_relaxed);
        deps.mark = 1;
    }
    if (deps.takenSize < lanes) {
        deps.taken.reset(new TurnDependences::Taken[lanes]);
        deps.takenSize = lanes;
    }
    for (uint32_t g = 0; g < lanes; ++g) deps.taken[g].count.store(0, std::memory_order_relaxed);
    const uint32_t mark = deps.mark;
    std::atomic<uint32_t>* const done = deps.done.get();
    TurnDependences::Taken* const taken = deps.taken.get();
    const uint32_t* const first = deps.first.data();
    const uint32_t* const before = deps.before.data();
    const uint32_t* const laneOf = deps.lane.data();
    const uint32_t* const place = deps.place.data();
    const uint32_t* const laneFirst = deps.laneFirst.data();
    const uint32_t* const laneTurns = deps.laneTurns.data();
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
    // Whether every turn t waits for has been taken.
    const auto ready = [&](uint32_t t) {
        for (uint32_t k = first[t]; k < first[t + 1]; ++k) {
            const uint32_t p = before[k];
            if (place[p] >= taken[laneOf[p]].count.load(std::memory_order_acquire)) return false;
        }
        return true;
    };
    pool.run(
        threads, threads,
        [&](size_t, unsigned participant) {
            const uint32_t own = participant % lanes;
            // Takes the next turn of lane g if every turn it waits for has
            // been taken; says whether the lane has turns left.
            const auto take = [&](uint32_t g, uint32_t& t) {
                std::atomic<uint32_t>& count = taken[g].count;
                uint32_t k = count.load(std::memory_order_acquire);
                const uint32_t size = laneFirst[g + 1] - laneFirst[g];
                while (k < size) {
                    const uint32_t candidate = laneTurns[laneFirst[g] + k];
                    if (!ready(candidate)) return true;
                    if (count.compare_exchange_weak(k, k + 1, std::memory_order_acq_rel)) {
                        t = candidate;
                        return true;
                    }
                }
                return false;
            };
            bool ownLeft = true;
            for (unsigned idle = 0;;) {
                if (failed.load(std::memory_order_relaxed)) return;
                uint32_t t = n;
                if (ownLeft) ownLeft = take(own, t);
                // The own lane waits for another lane (that lane's thread
                // is behind, or has not joined): after a while, or once the
                // own lane is done, the next ready turn of another lane.
                bool left = ownLeft;
                if (t == n && (!ownLeft || idle >= STEAL_AFTER)) {
                    for (uint32_t i = 1; i < lanes && t == n; ++i) {
                        const uint32_t g = own + i < lanes ? own + i : own + i - lanes;
                        left = take(g, t) || left;
                    }
                }
                if (t == n) {
                    if (!left) return;
                    if (++idle > 4 * STEAL_AFTER) std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                    continue;
                }
                idle = 0;
                for (uint32_t k = first[t]; k < first[t + 1]; ++k) {
                    // A short wait spins; a long one (the turn waited for
                    // is on a thread the system has put aside) gives the
                    // core away.
                    std::atomic<uint32_t>& flag = done[before[k]];
                    for (unsigned spins = 0; flag.load(std::memory_order_acquire) != mark; ++spins) {
                        if (failed.load(std::memory_order_relaxed)) return;
                        if (spins < 512) {
#if defined(__x86_64__) || defined(__i386__)
                            __builtin_ia32_pause();
#endif
                        } else {
                            std::this_thread::yield();
                        }
                    }
                }
                try {
                    turn(t, participant);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(errorMutex);
                    if (!error) error = std::current_exception();
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
                done[t].store(mark, std::memory_order_release);
            }
        },
        ThreadPool::Then::Spin);
    if (error) std::rethrow_exception(error);
}
