// The lists of later neighbours of every turn, and the test that the
// neighbourhoods are symmetric (see neighbour_lists.h).
#include "sim/neighbour_lists.h"

#include <algorithm>
#include <cmath>

#include "core/thread_pool.h"
#include "sim/simulation.h"

namespace {

// An integer below 2^52 in magnitude: adding or taking 1 from it is exact.
bool smallInteger(double v) { return std::fabs(v) < 4503599627370496.0 && std::floor(v) == v; }

}  // namespace

bool prepareNeighbourLists(NeighbourLists& lists, NeighbourIndex& index, const std::vector<Particle*>& particles)
{
    // A particle listed twice would get one slot and appear twice.
    if (index.members.size() != index.particle.size()) return false;
    for (const NeighbourIndex::Cell& cell : index.cells) {
        if (!smallInteger(cell.coords.x) || !smallInteger(cell.coords.y) || !smallInteger(cell.coords.z))
            return false;
        for (uint32_t m = cell.membersBegin; m != cell.membersEnd; ++m)
            if (!sameXyz(index.particle[index.members[m]]->cell, cell.coords)) return false;
    }
    lists.turnOfSlot.assign(index.particle.size(), NeighbourLists::NO_TURN);
    lists.slotOfTurn.assign(particles.size(), -1);
    size_t activeTurns = 0;
    for (size_t t = 0; t < particles.size(); ++t) {
        const Particle* p = particles[t];
        if (p->active != 1) continue;
        const int32_t slot = slotOf(index, p);
        if (slot < 0 || lists.turnOfSlot[slot] != NeighbourLists::NO_TURN) return false;
        lists.turnOfSlot[slot] = static_cast<uint32_t>(t);
        lists.slotOfTurn[t] = slot;
        ++activeTurns;
    }
    size_t activeListed = 0;
    for (const uint8_t a : index.copies.active) activeListed += a;
    if (activeListed != activeTurns) return false;
    prepareNeighbourRuns(index);
    return true;
}

void gatherLaterNeighbours(NeighbourLists& lists, NeighbourIndex& index, const std::vector<Particle*>& particles,
                           double squaredRadius, ThreadPool& pool, unsigned threads)
{
    const size_t n = particles.size();
    // Several chunks a thread, so that a thread slowed down holds up little.
    lists.turnsPerChunk = std::max<size_t>(32, (n + 8 * threads - 1) / (8 * threads));
    const size_t chunkCount = (n + lists.turnsPerChunk - 1) / lists.turnsPerChunk;
    lists.chunkCount = chunkCount;
    if (lists.chunks.size() < chunkCount) lists.chunks.resize(chunkCount);
    lists.earliestBefore.resize(n);
    const auto gather = [&](size_t c, unsigned) {
        NeighbourLists::Chunk& chunk = lists.chunks[c];
        chunk.slots.clear();
        chunk.ends.clear();
        const size_t first = c * lists.turnsPerChunk;
        const size_t last = std::min(n, first + lists.turnsPerChunk);
        const uint32_t* turnOfSlot = lists.turnOfSlot.data();
        for (size_t t = first; t < last; ++t) {
            const int32_t own = lists.slotOfTurn[t];
            uint32_t earliest = NeighbourLists::NO_TURN;
            if (own >= 0) {
                // The copies and the slot's home stand for the particle, so
                // that these threads leave the particles alone (the turns
                // that follow on the calling thread then find them in its
                // cache).
                NeighbourColumns& found = chunk.columns;
                collectSlotNeighbourColumns(index, own, squaredRadius, found);
                size_t kept = chunk.slots.size();
                chunk.slots.resize(kept + found.count);
                int32_t* out = chunk.slots.data();
                const uint32_t turn = static_cast<uint32_t>(t);
                for (size_t e = 0; e < found.count; ++e) {
                    const int32_t slot = found.slot[e];
                    const uint32_t other = turnOfSlot[slot];
                    out[kept] = slot;
                    const bool later = other > turn;
                    kept += later;
                    earliest = std::min(earliest, later ? NeighbourLists::NO_TURN : other);
                }
                chunk.slots.resize(kept);
            }
            lists.earliestBefore[t] = earliest;
            chunk.ends.push_back(static_cast<uint32_t>(chunk.slots.size()));
        }
    };
    pool.run(chunkCount, threads, gather, ThreadPool::Then::Spin);
}

ThreadPool* Simulation::neighbourListsPool(unsigned& count)
{
    // Left to choose, the step gathers the lists from 4,096 particles: below
    // that the threads' start and the second pass over the lists cost as
    // much as the gathering they share out. In settled drops, against the
    // turns on the calling thread, the stage took twice as long at 1,024
    // (0.31-0.36 ms against 0.15-0.28), as long at 2,048, and 0.77-1.24 ms
    // against 1.10-2.12 at 4,096. A count of threads asked for uses them at
    // any size.
    constexpr size_t CHOSEN_FROM = 4096;
    count = 1;
    if (threads == 1 || (threads == 0 && particles.size() < CHOSEN_FROM)) return nullptr;
    ThreadPool* pool = stagePool(particles.size(), count);
    if (pool != nullptr && !prepareNeighbourLists(neighbourLists_, neighbourIndex_, particles)) pool = nullptr;
    if (pool == nullptr) count = 1;
    return pool;
}
