// Every particle's later neighbours at once, gathered on several threads,
// for a pairwise stage in which nothing moves (the spring adjustment).
//
// In such a stage a particle's turn closes it, a pair handled closes the
// neighbour, and a closed neighbour is skipped for the rest of the stage.
// So a turn never handles a neighbour whose own turn came first (that turn
// closed it): only the neighbours with later turns can matter, and these
// lists hold exactly those, in the query's order, as their slots (a pair
// handled takes its squared distance again from the copies, as the query
// computed it: four bytes a neighbour instead of sixteen).
//
// (The viscosity stage closes a neighbour only when it gives it an impulse,
// which depends on velocities earlier turns changed, so its pairs are not
// known ahead. Gathered like this its queries do share out, but they cost
// more than its own, which drop the closed candidates as the stage goes:
// at 16,384 particles on 8 threads the stage took as long either way.)
//
// The lists need the neighbourhoods to be symmetric, and say so only when
// they are: every listed particle is listed once, under the cell its `cell`
// names; every cell's coordinates are integers small enough (below 2^52)
// that one more or less is exact; and every active listed particle has a
// turn. Then j is among i's neighbours exactly when i is among j's (the
// 27 cells round each hold the other, and the distance test squares the
// same differences, negated). Within the spring stage, which handles every
// open neighbour it meets, that settles every handled pair before any turn
// runs: a particle is handled by the earliest turn among its neighbours',
// when that comes before its own (each earlier turn that meets it would
// find it open, so the first one does). The lists keep that turn too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/neighbour_index.h"
#include "sim/records.h"

class ThreadPool;

struct NeighbourLists {
    static constexpr uint32_t NO_TURN = UINT32_MAX;

    // A pair of the spring stage that has no spring yet.
    struct Unmatched {
        uint32_t turn;
        int32_t slot;  // the neighbour's
        double d2;     // their squared distance
    };
    // The turns of one piece of work, one after the other.
    struct Chunk {
        std::vector<int32_t> slots;  // each turn's later neighbours, turn after turn
        std::vector<uint32_t> ends;  // per turn of the chunk: the end of its slots
        NeighbourColumns columns;    // the query's working storage
        std::vector<Unmatched> unmatched;  // in the order of the sequence
    };
    size_t turnsPerChunk = 1;
    size_t chunkCount = 0;  // the chunks the last gathering filled
    std::vector<Chunk> chunks;
    std::vector<uint32_t> turnOfSlot;  // per slot: the turn of its particle, or NO_TURN
    std::vector<int32_t> slotOfTurn;   // per turn: the slot of its particle if active, or -1
    // Per turn: the earliest turn among its neighbours' that comes before its
    // own, or NO_TURN.
    std::vector<uint32_t> earliestBefore;
};

// Whether the neighbourhoods of index (a snapshot of the cells of
// `particles`) are symmetric as above; if so, also learns each slot's turn
// and prepares the index's runs. When it says no, the stage runs its turns
// as usual.
bool prepareNeighbourLists(NeighbourLists& lists, NeighbourIndex& index, const std::vector<Particle*>& particles);

// Fills every turn's list of later neighbours closer than the square root
// of squaredRadius, and earliestBefore, on `threads` threads of pool. The
// queries only read the prepared index.
void gatherLaterNeighbours(NeighbourLists& lists, NeighbourIndex& index, const std::vector<Particle*>& particles,
                           double squaredRadius, ThreadPool& pool, unsigned threads);

// The squared distance of the copy in slot from (px, py, pz), as the query
// computes it.
inline double squaredDistance(const NeighbourIndex::Columns& copies, int32_t slot, double px, double py, double pz)
{
    const double ex = copies.x[slot] - px;
    const double ey = copies.y[slot] - py;
    const double ez = copies.z[slot] - pz;
    return ex * ex + ey * ey + ez * ez;
}
