// The snapshot of the cell map that the pairwise stages query, and the
// Simulation's query helpers over it. See neighbour_index.h for why the
// snapshot answers exactly as the map does.
#include "sim/neighbour_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sim/neighbour_kernels.h"
#include "sim/simulation.h"
#include "sim/turn_dependences.h"

namespace {

// The neighbour stages' turns each touch the 27 cells around a particle, so
// two turns depend on each other when their cells are within two cells in
// every direction. In the resting drops of the benchmarks (0.3 spacing,
// cells of 0.7, turns in the order of the pour) the longest chain of turns
// that must run one after another holds one turn in 1.4 at 1,024 particles,
// in 2.7 at 4,096 and in 6.0 at 16,384: at most that much can threads gain.
// That parallelism lies between turns of neighbouring rows, which touch
// much of the same data, so taking it costs a hand-over between cores per
// turn; in slabs across x, with a thread to each, the chain allows 1.3, 1.9
// and 2.9, but the slabs of every row wait for each other. Measured
// (bench/stage_threads_bench, 2 to 10 threads), the stages took longer on
// every count of threads than on one at every size, so a step left to
// choose runs them on the calling thread; only an explicit count of threads
// runs them on several.

uint32_t mixBits(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

uint32_t cellSlotOf(const NeighbourIndex& index, int32_t x, int32_t y, int32_t z)
{
    const uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(x)) * 73856093u ^
                       static_cast<uint64_t>(static_cast<uint32_t>(y)) * 19349663u ^
                       static_cast<uint64_t>(static_cast<uint32_t>(z)) * 83492791u;
    return mixBits(h) & static_cast<uint32_t>(index.cellSlots.size() - 1);
}

uint32_t particleSlotOf(const NeighbourIndex& index, const Particle* p)
{
    return mixBits(reinterpret_cast<uintptr_t>(p)) & static_cast<uint32_t>(index.particleSlots.size() - 1);
}

size_t tableSize(size_t entries)
{
    size_t size = 16;
    while (size < 2 * entries) size *= 2;
    return size;
}

// The first cell (in map order) whose coords truncate to (x, y, z), or -1.
int32_t firstCell(const NeighbourIndex& index, int32_t x, int32_t y, int32_t z)
{
    const uint32_t mask = static_cast<uint32_t>(index.cellSlots.size() - 1);
    for (uint32_t s = cellSlotOf(index, x, y, z);; s = (s + 1) & mask) {
        const int32_t c = index.cellSlots[s];
        if (c < 0) return -1;
        const NeighbourIndex::Cell& cell = index.cells[c];
        if (cell.tx == x && cell.ty == y && cell.tz == z) return c;
    }
}

// The cell that coords name: the first in map order with exactly those
// coords, or -1.
int32_t cellAt(const NeighbourIndex& index, const Vec4& coords)
{
    int32_t c =
        firstCell(index, truncateCoordinate(coords.x), truncateCoordinate(coords.y), truncateCoordinate(coords.z));
    while (c >= 0 && !sameXyz(index.cells[c].coords, coords)) c = index.cells[c].next;
    return c;
}

// The slot of p among the particles that go by their address, or -1.
int32_t slotByAddress(const NeighbourIndex& index, const Particle* p)
{
    if (!index.slotsByAddress) return -1;
    const uint32_t mask = static_cast<uint32_t>(index.particleSlots.size() - 1);
    for (uint32_t s = particleSlotOf(index, p);; s = (s + 1) & mask) {
        const int32_t slot = index.particleSlots[s];
        if (slot < 0 || index.particle[slot] == p) return slot;
    }
}

// Files a slot under the particle's address; `listed` bounds how many can be.
void addByAddress(NeighbourIndex& index, const Particle* p, int32_t slot, size_t listed)
{
    if (!index.slotsByAddress) {
        index.particleSlots.assign(tableSize(listed), -1);
        index.slotsByAddress = true;
    }
    const uint32_t mask = static_cast<uint32_t>(index.particleSlots.size() - 1);
    uint32_t s = particleSlotOf(index, p);
    while (index.particleSlots[s] >= 0) s = (s + 1) & mask;
    index.particleSlots[s] = slot;
}

// Writes what the queries test of p into the columns at slot.
void copyParticle(NeighbourIndex::Columns& copies, size_t slot, const Particle* p, int32_t Particle::*marker)
{
    copies.x[slot] = p->pos.x;
    copies.y[slot] = p->pos.y;
    copies.z[slot] = p->pos.z;
    copies.id[slot] = p->id;
    copies.active[slot] = static_cast<uint8_t>(p->active == 1 ? 1 : 0);
    copies.open[slot] = static_cast<uint8_t>(marker == nullptr || p->*marker == 0 ? 1 : 0);
}

// The slot of p, given one if it has none yet (with no home cell yet). Ids
// up to a few times the number of listed particles are looked up by id; the
// particles of a Simulation have ids below its pool's size.
// The columns have room for `listed` slots; `filled` counts those given.
int32_t addParticle(NeighbourIndex& index, Particle* p, int32_t Particle::*marker, size_t listed, int32_t& filled)
{
    const int32_t slot = filled;
    const int32_t id = p->id;
    bool byId = false;
    if (id >= 0 && static_cast<size_t>(id) < 4 * listed + 65536) {
        if (static_cast<size_t>(id) >= index.slotById.size()) index.slotById.resize(static_cast<size_t>(id) + 1, -1);
        // An entry held by a particle of this snapshot with the same id: p
        // itself (listed twice), or another one, and then p goes by its
        // address.
        const int32_t held = index.slotById[id];
        if (held >= 0 && held < slot && index.copies.id[held] == id) {
            if (index.particle[held] == p) return held;
        } else {
            byId = true;
            index.slotById[id] = slot;
        }
    }
    if (!byId) {
        const int32_t known = slotByAddress(index, p);
        if (known >= 0) return known;
        addByAddress(index, p, slot, listed);
    }
    ++filled;
    index.particle[slot] = p;
    index.homeOfSlot[slot] = -1;
    copyParticle(index.copies, static_cast<size_t>(slot), p, marker);
    return slot;
}

// Appends the members of the 27 cells around coords, in query order, and
// the cells themselves, each when asked.
void gatherNeighbourhood(const NeighbourIndex& index, const Vec4& coords, std::vector<int32_t>* out,
                         std::vector<int32_t>* cellsOut = nullptr)
{
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                const Vec4 t{coords.x + dx, coords.y + dy, coords.z + dz, 0.0};
                int32_t c = firstCell(index, truncateCoordinate(t.x), truncateCoordinate(t.y), truncateCoordinate(t.z));
                for (; c >= 0; c = index.cells[c].next) {
                    const NeighbourIndex::Cell& cell = index.cells[c];
                    if (!sameXyz(cell.coords, t)) continue;
                    if (cellsOut) cellsOut->push_back(c);
                    if (out)
                        out->insert(out->end(), index.members.begin() + cell.membersBegin,
                                    index.members.begin() + cell.membersEnd);
                }
            }
        }
    }
}

// The occupied cells among the 27 around cell c, gathered when first asked.
void ensureHoodCells(NeighbourIndex& index, int32_t c)
{
    NeighbourIndex::Cell& cell = index.cells[c];
    if (cell.hoodCellsBegin >= 0) return;
    cell.hoodCellsBegin = static_cast<int32_t>(index.hoodCells.size());
    gatherNeighbourhood(index, cell.coords, nullptr, &index.hoodCells);
    cell.hoodCellsEnd = static_cast<int32_t>(index.hoodCells.size());
}

// Appends the members of cell c's neighbourhood to out, in query order.
void appendHood(NeighbourIndex& index, int32_t c, std::vector<int32_t>& out)
{
    ensureHoodCells(index, c);
    const NeighbourIndex::Cell& cell = index.cells[c];
    for (int32_t k = cell.hoodCellsBegin; k < cell.hoodCellsEnd; ++k) {
        const NeighbourIndex::Cell& near = index.cells[index.hoodCells[k]];
        out.insert(out.end(), index.members.begin() + near.membersBegin, index.members.begin() + near.membersEnd);
    }
}

// The cell a particle's stored cell names, or -1: the home found for its
// slot while the snapshot was built, if it still names it, else looked up.
int32_t homeCell(const NeighbourIndex& index, const Particle* p)
{
    const int32_t slot = slotOf(index, p);
    if (slot >= 0) {
        const int32_t c = index.homeOfSlot[slot];
        if (c >= 0 && sameXyz(index.cells[c].coords, p->cell)) return c;
    }
    return cellAt(index, p->cell);
}

// The candidates of p's query: the slots of the 27 cells around its stored
// cell. The neighbourhood depends only on the value of the stored cell, so
// it is kept per occupied cell; a cell that holds nobody (a particle not
// listed where its cell says) is gathered afresh.
// Returns the cell whose neighbourhood it is, or -1 for a fresh gathering.
int32_t candidatesOf(NeighbourIndex& index, const Particle* p, int32_t*& begin, int32_t*& end)
{
    const Vec4& home = p->cell;
    const int32_t c = homeCell(index, p);
    if (c >= 0) {
        NeighbourIndex::Cell& cell = index.cells[c];
        if (cell.hoodBegin < 0) {
            cell.hoodBegin = static_cast<int32_t>(index.hoods.size());
            appendHood(index, c, index.hoods);
            cell.hoodEnd = static_cast<int32_t>(index.hoods.size());
        }
        assert(cell.hoodBegin <= cell.hoodEnd && static_cast<size_t>(cell.hoodEnd) <= index.hoods.size() &&
               "neighbour index: a neighbourhood out of range");
        begin = index.hoods.data() + cell.hoodBegin;
        end = index.hoods.data() + cell.hoodEnd;
        return c;
    }
    index.scratch.clear();
    gatherNeighbourhood(index, home, &index.scratch);
    begin = index.scratch.data();
    end = begin + index.scratch.size();
    return -1;
}

// The cells of p's query, in query order: kept per occupied cell like the
// candidates, gathered afresh into scratch for a cell that holds nobody.
void candidateCellsOf(NeighbourIndex& index, const Particle* p, const int32_t*& begin, const int32_t*& end)
{
    const Vec4& home = p->cell;
    const int32_t c = homeCell(index, p);
    if (c >= 0) {
        ensureHoodCells(index, c);
        const NeighbourIndex::Cell& cell = index.cells[c];
        begin = index.hoodCells.data() + cell.hoodCellsBegin;
        end = index.hoodCells.data() + cell.hoodCellsEnd;
        return;
    }
    index.scratch.clear();
    gatherNeighbourhood(index, home, nullptr, &index.scratch);
    begin = index.scratch.data();
    end = begin + index.scratch.size();
}

bool sameBitsXyz(const Vec4& a, const Vec4& b)
{
    return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
}

// The neighbourhoods of the cells before, and the order of the cells by
// their coords, are kept when the cells are the same, to the bit, in the
// same order. Returns whether they were.
bool keepHoodCellsIfSame(NeighbourIndex& index)
{
    bool same = index.previous.size() == index.cells.size() && index.order.size() == index.cells.size();
    for (size_t c = 0; same && c < index.cells.size(); ++c)
        same = sameBitsXyz(index.cells[c].coords, index.previous[c].coords);
    if (!same) {
        index.hoodCells.clear();
        return false;
    }
    for (size_t c = 0; c < index.cells.size(); ++c) {
        index.cells[c].hoodCellsBegin = index.previous[c].hoodCellsBegin;
        index.cells[c].hoodCellsEnd = index.previous[c].hoodCellsEnd;
    }
    return true;
}

// Whether every cell's coords are integers whose truncations, and those
// one more and one less, are exact (no saturation): then the cells around
// a cell are those whose truncated coords differ from its own by at most
// one, and index.order lists them in the query's order row by row.
bool integerCells(const NeighbourIndex& index)
{
    const auto exact = [](double v, int32_t t) {
        return t > INT32_MIN && t < INT32_MAX && static_cast<double>(t) == v;
    };
    for (const NeighbourIndex::Cell& cell : index.cells)
        if (!exact(cell.coords.x, cell.tx) || !exact(cell.coords.y, cell.ty) || !exact(cell.coords.z, cell.tz))
            return false;
    return true;
}

// The occupied cells around every cell at once, for cells with integer
// coords (integerCells), in one sweep over index.order (the cells by their
// truncated coords, cells alike in map order) instead of 27 lookups a cell.
// For each of the nine rows (dx, dy) around a cell, the cells at dz = -1, 0
// and 1 follow each other in that order, so each row keeps a place that
// only moves forward as the sweep does: the first cell at or after
// (x + dx, y + dy, z - 1). The cells found are those gatherNeighbourhood
// finds, in its order: by dx, dy and dz, then map order.
void sweepHoodCells(NeighbourIndex& index)
{
    const std::vector<NeighbourIndex::Cell>& cells = index.cells;
    const std::vector<int32_t>& order = index.order;
    const size_t n = order.size();
    const auto before = [&cells](int32_t c, int64_t x, int64_t y, int64_t z) {
        const NeighbourIndex::Cell& cell = cells[c];
        if (cell.tx != x) return cell.tx < x;
        if (cell.ty != y) return cell.ty < y;
        return cell.tz < z;
    };
    size_t row[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    index.hoodCells.clear();
    for (size_t k = 0; k < n; ++k) {
        const int32_t c = order[k];
        const NeighbourIndex::Cell& home = cells[c];
        const int32_t begin = static_cast<int32_t>(index.hoodCells.size());
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const int64_t x = int64_t{home.tx} + dx, y = int64_t{home.ty} + dy;
                size_t& at = row[(dx + 1) * 3 + (dy + 1)];
                while (at < n && before(order[at], x, y, int64_t{home.tz} - 1)) ++at;
                for (size_t m = at; m < n; ++m) {
                    const NeighbourIndex::Cell& near = cells[order[m]];
                    if (near.tx != x || near.ty != y || near.tz > int64_t{home.tz} + 1) break;
                    index.hoodCells.push_back(order[m]);
                }
            }
        }
        index.cells[c].hoodCellsBegin = begin;
        index.cells[c].hoodCellsEnd = static_cast<int32_t>(index.hoodCells.size());
    }
}

// Makes room for `candidates` entries in every column.
void reserveColumns(NeighbourColumns& out, size_t candidates)
{
    if (out.d2.size() >= candidates) return;
    out.d2.resize(candidates);
    out.ex.resize(candidates);
    out.ey.resize(candidates);
    out.ez.resize(candidates);
    out.slot.resize(candidates);
}

// Sizes the slots' columns (the particles, their homes and their copies).
void sizeSlots(NeighbourIndex& index, size_t slots)
{
    index.particle.resize(slots);
    index.homeOfSlot.resize(slots);
    NeighbourIndex::Columns& copies = index.copies;
    copies.x.resize(slots);
    copies.y.resize(slots);
    copies.z.resize(slots);
    copies.id.resize(slots);
    copies.active.resize(slots);
    copies.open.resize(slots);
}

}  // namespace

namespace {

// How many particles ahead of the one being filed the build fetches.
constexpr size_t LOOK_AHEAD = 8;

// The members of the cells in `order`, one cell after another, into
// index.listed. Each list's nodes lie wherever the heap put them, and each
// node says where the next is, so one list is walked one fetch after the
// other; walking several at once, a node of each in turn, keeps that many
// fetches under way together.
void gatherListed(NeighbourIndex& index, size_t listed)
{
    constexpr size_t WAYS = 16;
    index.listed.resize(listed);
    Particle** out = index.listed.data();
    std::list<Particle*>::const_iterator at[WAYS], end[WAYS];
    Particle** to[WAYS];
    const size_t count = index.order.size();
    for (size_t group = 0; group < count; group += WAYS) {
        const size_t ways = std::min(WAYS, count - group);
        for (size_t w = 0; w < ways; ++w) {
            const std::list<Particle*>& members = index.grids[index.order[group + w]]->members;
            at[w] = members.begin();
            end[w] = members.end();
            to[w] = out;
            out += members.size();
        }
        for (bool more = true; more;) {
            more = false;
            for (size_t w = 0; w < ways; ++w) {
                if (at[w] == end[w]) continue;
                *to[w]++ = *at[w]++;
                more = true;
            }
        }
    }
}

}  // namespace

void buildNeighbourIndex(NeighbourIndex& index, const CellMap& cells, int32_t Particle::*marker)
{
    index.previous.swap(index.cells);
    index.cells.clear();
    index.members.clear();
    index.hoods.clear();
    index.slotsByAddress = false;
    index.grids.clear();
    index.cellSlots.assign(tableSize(cells.size()), -1);
    size_t listed = 0;
    for (const auto& entry : cells) listed += entry.second.members.size();
    const uint32_t mask = static_cast<uint32_t>(index.cellSlots.size() - 1);

    for (const auto& entry : cells) {
        const GridCell& grid = entry.second;
        NeighbourIndex::Cell cell;
        cell.coords = grid.coords;
        cell.tx = truncateCoordinate(grid.coords.x);
        cell.ty = truncateCoordinate(grid.coords.y);
        cell.tz = truncateCoordinate(grid.coords.z);
        cell.membersBegin = 0;
        cell.membersEnd = 0;
        cell.inOrder = 0;
        const int32_t added = static_cast<int32_t>(index.cells.size());
        cell.next = -1;
        cell.hoodBegin = -1;
        cell.hoodEnd = -1;
        cell.hoodCellsBegin = -1;
        cell.hoodCellsEnd = -1;
        cell.runsBegin = -1;
        cell.runsEnd = -1;
        cell.candidates = 0;
        cell.firstAlike = added;
        index.cells.push_back(cell);
        index.grids.push_back(&grid);

        // Cells that truncate alike are chained in map order.
        uint32_t s = cellSlotOf(index, cell.tx, cell.ty, cell.tz);
        while (true) {
            const int32_t c = index.cellSlots[s];
            if (c < 0) {
                index.cellSlots[s] = added;
                break;
            }
            const NeighbourIndex::Cell& head = index.cells[c];
            if (head.tx == cell.tx && head.ty == cell.ty && head.tz == cell.tz) {
                int32_t tail = c;
                int32_t alike = sameXyz(head.coords, cell.coords) ? c : -1;
                while (index.cells[tail].next >= 0) {
                    tail = index.cells[tail].next;
                    if (alike < 0 && sameXyz(index.cells[tail].coords, cell.coords)) alike = tail;
                }
                index.cells[tail].next = added;
                if (alike >= 0) index.cells[added].firstAlike = alike;
                break;
            }
            s = (s + 1) & mask;
        }
    }
    if (!keepHoodCellsIfSame(index)) {
        // The slots go to the cells in the order of their truncated coords,
        // so that the cells a query visits one after the other along z are
        // mostly one run of slots. (Which slot a particle gets changes no
        // result: a query's order is that of the cells and their members.)
        index.order.resize(index.cells.size());
        for (size_t c = 0; c < index.cells.size(); ++c) index.order[c] = static_cast<int32_t>(c);
        // Cells that truncate alike keep their map order, as a stable sort
        // would keep them; std::sort with that order as the last key needs
        // no buffer of its own each time.
        const std::vector<NeighbourIndex::Cell>& all = index.cells;
        std::sort(index.order.begin(), index.order.end(), [&all](int32_t a, int32_t b) {
            const NeighbourIndex::Cell& x = all[a];
            const NeighbourIndex::Cell& y = all[b];
            if (x.tx != y.tx) return x.tx < y.tx;
            if (x.ty != y.ty) return x.ty < y.ty;
            if (x.tz != y.tz) return x.tz < y.tz;
            return a < b;
        });
        if (integerCells(index)) sweepHoodCells(index);
    }
    gatherListed(index, listed);
    // Room for every listing; a particle listed twice has one slot.
    sizeSlots(index, listed);
    int32_t filled = 0;
    Particle* const* const listedParticles = index.listed.data();
    size_t at = 0;
    for (const int32_t c : index.order) {
        NeighbourIndex::Cell& cell = index.cells[c];
        cell.membersBegin = static_cast<uint32_t>(index.members.size());
        uint8_t inOrder = 1;
        int32_t first = -1;
        for (const size_t end = at + index.grids[c]->members.size(); at != end; ++at) {
            // What addParticle reads of the particles a little further on.
            if (at + LOOK_AHEAD < listed) {
                const Particle* ahead = listedParticles[at + LOOK_AHEAD];
                __builtin_prefetch(&ahead->id);
                __builtin_prefetch(&ahead->cell);
                __builtin_prefetch(&ahead->active);
            }
            Particle* const p = listedParticles[at];
            const int32_t slot = addParticle(index, p, marker, listed, filled);
            if (index.homeOfSlot[slot] < 0 && sameXyz(cell.coords, p->cell)) index.homeOfSlot[slot] = cell.firstAlike;
            if (first < 0) first = slot;
            inOrder &= static_cast<uint8_t>(slot == first + static_cast<int32_t>(index.members.size() - cell.membersBegin));
            index.members.push_back(slot);
        }
        cell.membersEnd = static_cast<uint32_t>(index.members.size());
        cell.inOrder = inOrder;
    }
    sizeSlots(index, static_cast<size_t>(filled));
}

bool findNeighbourDependences(NeighbourIndex& index, const std::vector<Particle*>& particles, uint32_t lanes,
                              TurnDependences& deps)
{
    index.hoods.clear();
    for (size_t c = 0; c < index.cells.size(); ++c) {
        const int32_t begin = static_cast<int32_t>(index.hoods.size());
        appendHood(index, static_cast<int32_t>(c), index.hoods);
        index.cells[c].hoodBegin = begin;
        index.cells[c].hoodEnd = static_cast<int32_t>(index.hoods.size());
    }
    // The lanes are slabs across x, as many turns in each as can be: a
    // stage's turns go through space row by row, so turns far apart along
    // x in one row, and in nearby rows, touch nothing in common.
    std::vector<int32_t>& home = deps.key;
    home.resize(particles.size());
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (size_t t = 0; t < particles.size(); ++t) {
        const Particle* p = particles[t];
        home[t] = -1;
        if (p->active != 1) continue;
        const int32_t c = homeCell(index, p);
        if (c < 0) return false;
        home[t] = c;
        low = std::min(low, index.cells[c].tx);
        high = std::max(high, index.cells[c].tx);
    }
    // A particle far away (about to escape) must not stretch the slabs:
    // columns beyond 4,096 share the last one.
    const int64_t columns = high >= low ? std::min<int64_t>(int64_t{high} - low + 1, 4096) : 1;
    const auto column = [&](int32_t c) {
        return static_cast<size_t>(std::min<int64_t>(int64_t{index.cells[c].tx} - low, columns - 1));
    };
    deps.keyCounts.assign(static_cast<size_t>(columns), 0);
    for (const int32_t c : home)
        if (c >= 0) ++deps.keyCounts[column(c)];
    splitIntoLanes(deps.keyCounts, lanes, deps.keyLane);
    beginDependences(deps, particles.size(), index.cells.size(), lanes);
    const int32_t* hoodCells = index.hoodCells.data();
    for (size_t t = 0; t < particles.size(); ++t) {
        const int32_t c = home[t];
        if (c < 0) {
            addTurn(deps, static_cast<uint32_t>(t), 0, nullptr, 0);
            continue;
        }
        const NeighbourIndex::Cell& cell = index.cells[c];
        addTurn(deps, static_cast<uint32_t>(t), deps.keyLane[column(c)], hoodCells + cell.hoodCellsBegin,
                static_cast<size_t>(cell.hoodCellsEnd - cell.hoodCellsBegin));
    }
    finishDependences(deps);
    return true;
}

int32_t slotOf(const NeighbourIndex& index, const Particle* particle)
{
    const int32_t id = particle->id;
    if (id >= 0 && static_cast<size_t>(id) < index.slotById.size()) {
        const int32_t slot = index.slotById[id];
        if (slot >= 0 && static_cast<size_t>(slot) < index.particle.size() && index.particle[slot] == particle)
            return slot;
    }
    return slotByAddress(index, particle);
}

// getNeighbours' three tests have no side effects, so they are made without
// branches: every candidate is written at the end of out, and the end
// advances past it only when it passes all three.
void collectNeighbours(NeighbourIndex& index, const Particle* p, double squaredRadius, NeighbourList& out)
{
    int32_t* begin;
    int32_t* end;
    candidatesOf(index, p, begin, end);
    const size_t candidates = static_cast<size_t>(end - begin);
    if (out.storage.size() < candidates) out.storage.resize(candidates);
    NearParticle* const first = out.storage.data();
    NearParticle* kept = first;
    const double px = p->pos.x, py = p->pos.y, pz = p->pos.z;
    const int32_t self = p->id;
    const NeighbourIndex::Columns& c = index.copies;
    for (const int32_t* it = begin; it != end; ++it) {
        const int32_t slot = *it;
        const double ex = c.x[slot] - px;
        const double ey = c.y[slot] - py;
        const double ez = c.z[slot] - pz;
        const double d2 = ex * ex + ey * ey + ez * ez;
        *kept = NearParticle{d2, ex, ey, ez, slot};
        kept += (d2 < squaredRadius) & (c.id[slot] != self) & (c.active[slot] != 0);
    }
    out.count = static_cast<size_t>(kept - first);
}

// The same without the closed candidates, which leave the neighbourhood for
// the rest of the stage.
void collectOpenNeighbours(NeighbourIndex& index, const Particle* p, double squaredRadius, NeighbourList& out)
{
    int32_t* begin;
    int32_t* end;
    const int32_t cell = candidatesOf(index, p, begin, end);
    const size_t candidates = static_cast<size_t>(end - begin);
    if (out.storage.size() < candidates) out.storage.resize(candidates);
    NearParticle* const first = out.storage.data();
    NearParticle* kept = first;
    int32_t* stillOpen = begin;
    const double px = p->pos.x, py = p->pos.y, pz = p->pos.z;
    const int32_t self = p->id;
    const NeighbourIndex::Columns& c = index.copies;
    for (const int32_t* it = begin; it != end; ++it) {
        const int32_t slot = *it;
        *stillOpen = slot;
        if (!c.open[slot]) continue;
        ++stillOpen;
        const double ex = c.x[slot] - px;
        const double ey = c.y[slot] - py;
        const double ez = c.z[slot] - pz;
        const double d2 = ex * ex + ey * ey + ez * ez;
        kept->d2 = d2;
        kept->slot = slot;
        kept += (d2 < squaredRadius) & (c.id[slot] != self) & (c.active[slot] != 0);
    }
    if (cell >= 0) index.cells[cell].hoodEnd = static_cast<int32_t>(stillOpen - index.hoods.data());
    out.count = static_cast<size_t>(kept - first);
}

namespace {
// The runs of the slots of cells begin to end, joined where one ends where
// the next begins, appended to runs; returns whether every cell's slots are
// a run, and counts the slots.
bool joinRuns(const NeighbourIndex& index, const int32_t* cellsBegin, const int32_t* cellsEnd,
              std::vector<int32_t>& runs, size_t runsFrom, uint32_t& candidates)
{
    candidates = 0;
    const int32_t* members = index.members.data();
    for (const int32_t* c = cellsBegin; c != cellsEnd; ++c) {
        const NeighbourIndex::Cell& cell = index.cells[*c];
        if (!cell.inOrder) return false;
        if (cell.membersBegin == cell.membersEnd) continue;
        const int32_t first = members[cell.membersBegin];
        const int32_t last = first + static_cast<int32_t>(cell.membersEnd - cell.membersBegin);
        candidates += cell.membersEnd - cell.membersBegin;
        if (runs.size() > runsFrom && runs.back() == first) {
            runs.back() = last;
        } else {
            runs.push_back(first);
            runs.push_back(last);
        }
    }
    return true;
}
}  // namespace

void prepareNeighbourRuns(NeighbourIndex& index)
{
    index.hoodRuns.clear();
    for (size_t c = 0; c < index.cells.size(); ++c) {
        ensureHoodCells(index, static_cast<int32_t>(c));
        NeighbourIndex::Cell& cell = index.cells[c];
        const size_t from = index.hoodRuns.size();
        uint32_t candidates = 0;
        if (joinRuns(index, index.hoodCells.data() + cell.hoodCellsBegin, index.hoodCells.data() + cell.hoodCellsEnd,
                     index.hoodRuns, from, candidates)) {
            cell.runsBegin = static_cast<int32_t>(from);
            cell.runsEnd = static_cast<int32_t>(index.hoodRuns.size());
            cell.candidates = candidates;
        } else {
            index.hoodRuns.resize(from);
            cell.runsBegin = -1;
            cell.runsEnd = -1;
        }
    }
}

// As collectNeighbours, with the place given and each field in its own
// column. When the slots of every cell around are runs (as in any map the
// step makes), the runs, joined where one ends where the next begins, go to
// the widest kernel at once (as prepared, or joined here); otherwise each
// cell's members are tested one by one.
namespace {
// The query from cell `home` through its prepared runs (prepareNeighbourRuns),
// when it has them; says whether it did.
bool gatherPreparedRuns(const NeighbourIndex& index, int32_t home, double px, double py, double pz,
                        double squaredRadius, int32_t self, NeighbourColumns& out)
{
    if (home < 0 || index.cells[home].runsBegin < 0) return false;
    const NeighbourIndex::Cell& cell = index.cells[home];
    reserveColumns(out, cell.candidates + 8);
    out.count = neighbourKernel().gatherRuns(index.copies, index.hoodRuns.data() + cell.runsBegin,
                                             static_cast<size_t>(cell.runsEnd - cell.runsBegin) / 2, px, py, pz,
                                             squaredRadius, self, out, 0);
    return true;
}
}  // namespace

void collectNeighbourColumns(NeighbourIndex& index, const Particle* p, double px, double py, double pz,
                             double squaredRadius, NeighbourColumns& out)
{
    if (gatherPreparedRuns(index, homeCell(index, p), px, py, pz, squaredRadius, p->id, out)) return;
    const int32_t* cellsBegin;
    const int32_t* cellsEnd;
    candidateCellsOf(index, p, cellsBegin, cellsEnd);
    const int32_t self = p->id;
    const NeighbourIndex::Columns& copies = index.copies;
    const int32_t* members = index.members.data();
    size_t candidates = 0;
    for (const int32_t* c = cellsBegin; c != cellsEnd; ++c)
        candidates += index.cells[*c].membersEnd - index.cells[*c].membersBegin;
    reserveColumns(out, candidates + 8);
    std::vector<int32_t>& runs = out.runs;
    runs.clear();
    uint32_t joined = 0;
    if (joinRuns(index, cellsBegin, cellsEnd, runs, 0, joined)) {
        out.count = neighbourKernel().gatherRuns(copies, runs.data(), runs.size() / 2, px, py, pz, squaredRadius,
                                                 self, out, 0);
        return;
    }
    size_t kept = 0;
    for (const int32_t* c = cellsBegin; c != cellsEnd; ++c) {
        const NeighbourIndex::Cell& cell = index.cells[*c];
        for (uint32_t m = cell.membersBegin; m != cell.membersEnd; ++m) {
            const int32_t slot = members[m];
            const double ex = copies.x[slot] - px;
            const double ey = copies.y[slot] - py;
            const double ez = copies.z[slot] - pz;
            const double d2 = ex * ex + ey * ey + ez * ez;
            out.d2[kept] = d2;
            out.ex[kept] = ex;
            out.ey[kept] = ey;
            out.ez[kept] = ez;
            out.slot[kept] = slot;
            kept += (d2 < squaredRadius) & (copies.id[slot] != self) & (copies.active[slot] != 0);
        }
    }
    out.count = kept;
}

void collectSlotNeighbourColumns(NeighbourIndex& index, int32_t slot, double squaredRadius, NeighbourColumns& out)
{
    assert(validSlot(index, slot) && "neighbour index: slot out of range");
    const NeighbourIndex::Columns& copies = index.copies;
    if (gatherPreparedRuns(index, index.homeOfSlot[slot], copies.x[slot], copies.y[slot], copies.z[slot],
                           squaredRadius, copies.id[slot], out))
        return;
    const Particle* p = index.particle[slot];
    collectNeighbourColumns(index, p, copies.x[slot], copies.y[slot], copies.z[slot], squaredRadius, out);
}

void refreshNeighbourIndex(NeighbourIndex& index, int32_t Particle::*marker)
{
    index.hoods.clear();
    index.hoodRuns.clear();
    for (NeighbourIndex::Cell& cell : index.cells) {
        cell.hoodBegin = -1;
        cell.hoodEnd = -1;
        cell.runsBegin = -1;
        cell.runsEnd = -1;
        cell.candidates = 0;
    }
    NeighbourIndex::Columns& copies = index.copies;
    const size_t n = index.particle.size();
    Particle* const* const particles = index.particle.data();
    for (size_t s = 0; s < n; ++s) {
        if (s + LOOK_AHEAD < n) {
            __builtin_prefetch(&particles[s + LOOK_AHEAD]->id);
            __builtin_prefetch(&particles[s + LOOK_AHEAD]->active);
        }
        copyParticle(copies, s, particles[s], marker);
    }
}

void writeBackPositions(const NeighbourIndex& index)
{
    const size_t n = index.particle.size();
    for (size_t s = 0; s < n; ++s) {
        Particle* p = index.particle[s];
        p->pos.x = index.copies.x[s];
        p->pos.y = index.copies.y[s];
        p->pos.z = index.copies.z[s];
    }
}

void Simulation::beginNeighbourQueries(int32_t Particle::*marker)
{
    const bool same = cellsAsSnapshot_;
    cellsAsSnapshot_ = false;
    if (same) {
        refreshNeighbourIndex(neighbourIndex_, marker);
    } else {
        buildNeighbourIndex(neighbourIndex_, cells, marker);
    }
}

ThreadPool* Simulation::stagePool(size_t turns, unsigned& count) const
{
    count = 1;
    if (threads == 1 || turns < 2) return nullptr;
    ThreadPool* pool = sharedThreadPool();
    if (pool == nullptr) return nullptr;
    count = threads == 0 ? pool->size() : std::min<unsigned>(threads, pool->size());
    if (count < 2) {
        count = 1;
        return nullptr;
    }
    return pool;
}

ThreadPool* Simulation::neighbourStagePool(unsigned& count)
{
    ThreadPool* pool = threads == 0 ? nullptr : stagePool(particles.size(), count);
    if (pool != nullptr && !findNeighbourDependences(neighbourIndex_, particles, count, deps_)) pool = nullptr;
    if (pool == nullptr) count = 1;
    if (scratch_.size() < count) scratch_.resize(count);
    return pool;
}

void Simulation::closeNeighbour(Particle* p, int32_t Particle::*marker, int32_t slot)
{
    p->*marker = 1;
    if (slot < 0) {
        // A stage closes each particle of `particles` at its turn; being
        // active, it is listed.
        slot = slotOf(neighbourIndex_, p);
        assert(slot >= 0 && "neighbour index: an active particle is not in the cell map");
    }
    if (slot >= 0) closeSlot(neighbourIndex_, slot);
}
