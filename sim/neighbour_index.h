// A flat snapshot of the cell map for the neighbour queries of one pairwise
// stage. The stages that query neighbours (viscosity, spring adjustment,
// density relaxation) move particles but never change the map, so within one
// stage a snapshot answers every query exactly as the map would, in the same
// order, without 27 map lookups per particle. Within one time step, a
// stage after a rehash that moved nobody finds the map as the stage before
// saw it, and only refreshes the copies of that stage's snapshot.
//
// Every particle listed in the map gets a slot, with a copy of its position,
// id and whether it is active, in small columns that stay in the fastest
// cache. For each occupied cell the snapshot keeps, once asked, the slots of
// the 27 cells around it in query order (by offset, then map order among
// cells with that key, then arrival order). A query scans that one array
// and applies getNeighbours' own tests. A stage that moves particles moves
// their copies (the density stage moves only the copies, which stay in
// cache, and writes them to the particles when it ends),
// so every query sees the positions the stage has made so far.
//
// A query hands back the slot, the squared distance and the difference
// vector n.pos - p.pos of each neighbour; the stage takes the square root
// and the direction (the same operations getNeighbours does) only for the
// entries it actually uses.
//
// The viscosity and spring stages skip every neighbour whose marker is set,
// and within a stage a marker once set stays set. For them the index keeps a
// copy of the marker (closeSlot sets it along with the particle's), and
// their query drops the closed candidates for good: they would be skipped
// anyway, and the neighbourhoods shrink as the stage goes on. Nothing moves
// in these stages, so their query leaves out the differences, which the
// stage computes when needed from the same positions.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/records.h"
#include "sim/spatial_hash.h"

// One neighbour as the query saw it: its slot in the index, the squared
// distance and, when asked for, the difference n.pos - p.pos.
struct NearParticle {
    double d2;
    double ex, ey, ez;
    int32_t slot;
};

// getNeighbours' direction for a difference and its length d = sqrt(d2):
// the difference times 1/d, or (0, 0, 0) for coincident particles.
inline Vec4 directionOf(double ex, double ey, double ez, double distance)
{
    if (distance == 0.0) return Vec4{};
    const double inv = 1.0 / distance;
    return Vec4{ex * inv, ey * inv, ez * inv, 0.0};
}

// The neighbours of one query. The storage only grows, so that refilling it
// for each particle of a stage costs no allocation and no clearing.
struct NeighbourList {
    std::vector<NearParticle> storage;
    size_t count = 0;

    size_t size() const { return count; }
    NearParticle& operator[](size_t n) { return storage[n]; }
    const NearParticle* begin() const { return storage.data(); }
    const NearParticle* end() const { return storage.data() + count; }
};

struct NeighbourIndex {
    struct Cell {
        Vec4 coords;
        int32_t tx, ty, tz;     // coords truncated as cellKey truncates them
        uint32_t membersBegin;  // into members
        uint32_t membersEnd;
        int32_t next;       // next cell with the same truncated coords, or -1
        int32_t hoodBegin;  // into hoods, or -1 until first asked
        int32_t hoodEnd;
        // Into hoodCells, once gathered. The occupied cells around a cell
        // depend only on the coords of the cells in map order, so a snapshot
        // whose cells have the same coords as the one before (as in most steps
        // of a liquid at rest) keeps them.
        int32_t hoodCellsBegin;
        int32_t hoodCellsEnd;
        // Whether members[membersBegin + k] is members[membersBegin] + k
        // for every member k: the cell's slots are a run.
        uint8_t inOrder;
        // Into hoodRuns once prepareNeighbourRuns has joined the runs of
        // the cells around, or -1 (not asked, or some cell's slots are no
        // run); and how many slots they hold.
        int32_t runsBegin;
        int32_t runsEnd;
        uint32_t candidates;
        // The first cell in map order with exactly these coords: this one,
        // unless the map holds two cells alike.
        int32_t firstAlike;
    };
    std::vector<Cell> cells;         // in map order
    std::vector<Cell> previous;      // the cells of the snapshot before
    std::vector<int32_t> cellSlots;  // hash of truncated coords -> first cell, or -1
    std::vector<int32_t> members;    // each cell's members as slots, cell after cell
    std::vector<int32_t> hoods;      // each asked cell's 27-cell neighbourhood
    std::vector<int32_t> scratch;    // the neighbourhood of a cell not in the map
    std::vector<int32_t> hoodCells;  // each cell's occupied cells among the 27 around it
    std::vector<int32_t> hoodRuns;   // each cell's runs of slots around it, first and end of each
    std::vector<int32_t> order;      // the cells by their truncated coords, which gives the slots
    std::vector<const GridCell*> grids;  // per cell: the map's cell, while the snapshot is built
    std::vector<Particle*> listed;       // the members of the cells in `order`, while the snapshot is built

    // Per slot: copies of what the query tests, one column per field. The
    // particles get their slots cell by cell in `order`, so the members of
    // a cell are usually a run of consecutive slots (Cell::inOrder), and the
    // cells along z one after the other too; a query reads their fields
    // many at a time.
    struct Columns {
        std::vector<double> x, y, z;
        std::vector<int32_t> id;
        std::vector<uint8_t> active;  // active == 1
        std::vector<uint8_t> open;    // the stage's marker is 0
    };
    std::vector<Particle*> particle;
    Columns copies;
    // The slot of a particle, found in one look: per particle id, the slot
    // last given to a particle with that id. An entry counts only while
    // particle[slot] is that very particle, so entries left by earlier
    // snapshots need no clearing. A particle whose id is negative, far beyond
    // the others, or shared with another listed particle (no map of the step
    // has such, but other code may build one) is found in particleSlots, a
    // hash of its address, filled only when there is such a particle.
    std::vector<int32_t> slotById;
    std::vector<int32_t> particleSlots;  // hash of the particle's address -> slot, or -1
    bool slotsByAddress = false;         // whether particleSlots holds any particle
    // Per slot: the cell that the particle's stored cell names (the first in
    // map order with those coords), found while the snapshot is built, or -1
    // when the particle is listed in no cell with its stored coords. A query
    // checks it against the stored cell before it uses it.
    std::vector<int32_t> homeOfSlot;
};

// Takes a snapshot of cells; valid until the map next changes. marker names
// the per-step marker of the stage, if it has one.
void buildNeighbourIndex(NeighbourIndex& index, const CellMap& cells, int32_t Particle::*marker = nullptr);

// For a map that has not changed since the index was built (the same cells
// with the same members in the same order): brings the copies of every
// slot up to date (position, id, whether active, and marker, which names
// the stage's own) and forgets the neighbourhoods the stage before gathered
// and compacted, as a new build would, at the cost of one pass over the
// slots.
void refreshNeighbourIndex(NeighbourIndex& index, int32_t Particle::*marker = nullptr);

// The slot of a particle, or -1 when it is listed nowhere.
int32_t slotOf(const NeighbourIndex& index, const Particle* particle);

// Whether slot names a particle of the index.
inline bool validSlot(const NeighbourIndex& index, int32_t slot)
{
    return slot >= 0 && static_cast<size_t>(slot) < index.particle.size();
}

// The particle in a slot that a query handed back.
inline Particle* particleAt(const NeighbourIndex& index, int32_t slot)
{
    assert(validSlot(index, slot) && "neighbour index: slot out of range");
    return index.particle[slot];
}

// After a stage has set a listed particle's marker.
inline void closeSlot(NeighbourIndex& index, int32_t slot)
{
    assert(validSlot(index, slot) && "neighbour index: slot out of range");
    index.copies.open[slot] = 0;
}

// After a stage has moved a listed particle: brings its copy up to date.
inline void syncPosition(NeighbourIndex& index, int32_t slot)
{
    assert(validSlot(index, slot) && "neighbour index: slot out of range");
    const Particle* p = index.particle[slot];
    index.copies.x[slot] = p->pos.x;
    index.copies.y[slot] = p->pos.y;
    index.copies.z[slot] = p->pos.z;
}

struct TurnDependences;

// Gathers the neighbourhood of every cell at once, so that queries from
// several threads only read them (and each turn of a stage only compacts the
// neighbourhood of its own cell), and finds the dependences (in `lanes`
// lanes) of a stage whose turn for particles[t] touches the particles
// of the occupied cells around its stored cell, and no others: turns whose
// neighbourhoods share a cell depend on each other. Inactive particles have
// turns that touch nothing. Returns false, leaving the stage to run its
// turns in order, when an active particle is not listed under its stored
// cell.
bool findNeighbourDependences(NeighbourIndex& index, const std::vector<Particle*>& particles, uint32_t lanes,
                              TurnDependences& deps);

// Replaces out by the neighbours getNeighbours(particle, cells,
// squaredRadius, flags) returns, in its order, for the map the index was
// built from.
void collectNeighbours(NeighbourIndex& index, const Particle* particle, double squaredRadius, NeighbourList& out);

// The same without the neighbours whose marker is set, and without the
// differences (ex, ey, ez are left undefined).
void collectOpenNeighbours(NeighbourIndex& index, const Particle* particle, double squaredRadius, NeighbourList& out);

// The neighbours of one query field by field, for the density stage, which
// works on the index's copies and computes over many neighbours at once: the
// entries of collectNeighbours, in the same order. The storage only grows,
// and each column has room for a few entries past the count.
struct NeighbourColumns {
    std::vector<double> d2;
    std::vector<double> ex, ey, ez;  // the differences n.pos - (px, py, pz)
    std::vector<int32_t> slot;
    size_t count = 0;
    std::vector<int32_t> runs;  // the query's runs of slots, first and end of each
};

// Joins, for every cell, the runs of slots of the cells around it, which
// collectNeighbourColumns then hands to the kernel as they are. Valid until
// the index is built again.
void prepareNeighbourRuns(NeighbourIndex& index);

// collectNeighbours for a particle standing at (px, py, pz), which is where
// its copy stands while a stage moves the copies and not the particles.
void collectNeighbourColumns(NeighbourIndex& index, const Particle* particle, double px, double py, double pz,
                             double squaredRadius, NeighbourColumns& out);

// collectNeighbourColumns for the particle in slot, standing where its copy
// stands, read from the snapshot alone: its home is homeOfSlot[slot] and its
// id the copy's. For a snapshot whose every particle is listed where its
// stored cell says (prepareNeighbourLists checks it).
void collectSlotNeighbourColumns(NeighbourIndex& index, int32_t slot, double squaredRadius, NeighbourColumns& out);

// A stage that moves the copies and not the particles ends with this: every
// listed particle's position becomes its copy's.
void writeBackPositions(const NeighbourIndex& index);
