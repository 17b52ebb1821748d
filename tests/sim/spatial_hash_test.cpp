// The spatial hash: cell keys, listing particles, the neighbour query and
// rehash.
#include <limits>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

std::vector<int> ids(const std::list<Particle*>& members)
{
    std::vector<int> out;
    for (const Particle* p : members) out.push_back(p->id);
    return out;
}

std::vector<int> ids(const std::vector<Neighbour>& found)
{
    std::vector<int> out;
    for (const Neighbour& n : found) out.push_back(n.particle->id);
    return out;
}

const GridCell* findCell(const CellMap& cells, double x, double y, double z)
{
    const auto range = cells.equal_range(cellKey(x, y, z));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.coords.x == x && it->second.coords.y == y && it->second.coords.z == z) return &it->second;
    return nullptr;
}

TEST(CellKey, Table)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y, z;
        int32_t key;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {1, 0, 0, 73856093},
        {0, 1, 0, 19349663},
        {0, 0, 1, 83492791},
        {-1, 0, 0, -73856093},
        {0, 0, -1, -83492791},
        {1, 1, 1, 28855157},
        {-1, -1, -1, -28855157},
        {0, 0, 24, 3826984},         // the modulo first changes a key here
        {0, 0, 26, -124154730},      // the product wraps, the remainder keeps its sign
        {0.9, -0.9, 1.5, 83492791},  // truncation toward zero
        // Coordinates that do not fit saturate; not a number counts as 0.
        {1e300, 0, 0, 2073627555},
        {inf, 0, 0, 2073627555},
        {-inf, 0, 0, INT32_MIN},
        {0, 3e9, 0, 2128133985},
        {0, 0, -1e10, -147483648},
        {std::nan(""), 0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(cellKey(c.x, c.y, c.z), c.key) << c.x << " " << c.y << " " << c.z;
}

using SpatialHash = SimFixture;

TEST_F(SpatialHash, MovingCreatesAndErasesCells)
{
    Particle* a = placeParticle(sim, 0.1, 0.1, 0.1);
    Particle* b = placeParticle(sim, 0.2, 0.2, 0.2);
    ASSERT_EQ(sim.cells.size(), 1u);
    EXPECT_EQ(ids(findCell(sim.cells, 0, 0, 0)->members), (std::vector<int>{0, 1}));

    moveParticle(sim.cells, a, Vec4{1, 0, 0, 0});  // into an unoccupied cell
    a->cell = Vec4{1, 0, 0, 0};
    ASSERT_EQ(sim.cells.size(), 2u);
    EXPECT_EQ(ids(findCell(sim.cells, 1, 0, 0)->members), (std::vector<int>{0}));

    moveParticle(sim.cells, b, Vec4{1, 0, 0, 0});  // the last one out erases the cell
    b->cell = Vec4{1, 0, 0, 0};
    ASSERT_EQ(sim.cells.size(), 1u);
    EXPECT_EQ(findCell(sim.cells, 0, 0, 0), nullptr);
    EXPECT_EQ(ids(findCell(sim.cells, 1, 0, 0)->members), (std::vector<int>{0, 1}));

    // An inactive particle is only taken out; an unlisted one only put in.
    b->active = 0;
    moveParticle(sim.cells, b, Vec4{2, 0, 0, 0});
    EXPECT_EQ(ids(findCell(sim.cells, 1, 0, 0)->members), (std::vector<int>{0}));
    EXPECT_EQ(findCell(sim.cells, 2, 0, 0), nullptr);
    b->active = 1;
    b->cell = Vec4{5, 5, 5, 0};
    moveParticle(sim.cells, b, Vec4{2, 0, 0, 0});
    EXPECT_EQ(ids(findCell(sim.cells, 2, 0, 0)->members), (std::vector<int>{1}));
    EXPECT_EQ(sim.cells.size(), 2u);
}

// (0, -1, 1) and (0, 1, -1) share a key: both cells live in the map, and
// each is found only through its own coordinates.
TEST_F(SpatialHash, CellsSharingAKeyStayApart)
{
    ASSERT_EQ(cellKey(0, -1, 1), cellKey(0, 1, -1));
    sim.cubeSpacing = 1.0;
    sim.h = 100.0;
    Particle* p = placeParticle(sim, 0.5, 0.5, 0.5);
    Particle* low = placeParticle(sim, 0.5, -0.5, 1.5);
    placeParticle(sim, 0.5, 1.5, -0.5);
    ASSERT_EQ(sim.cells.size(), 3u);
    EXPECT_EQ(ids(findCell(sim.cells, 0, -1, 1)->members), (std::vector<int>{1}));
    EXPECT_EQ(ids(findCell(sim.cells, 0, 1, -1)->members), (std::vector<int>{2}));
    // The query visits (0, -1, 1) before (0, 1, -1), each once.
    EXPECT_EQ(ids(getNeighbours(p, sim.cells, sim.h, 7)), (std::vector<int>{1, 2}));

    // Taking out looks for the particle's id among the cells with its
    // stored cell's key, without comparing coordinates.
    low->cell = Vec4{0, 1, -1, 0};
    low->active = 0;
    moveParticle(sim.cells, low, low->cell);
    EXPECT_EQ(findCell(sim.cells, 0, -1, 1), nullptr);
    EXPECT_EQ(ids(findCell(sim.cells, 0, 1, -1)->members), (std::vector<int>{2}));
}

TEST_F(SpatialHash, QueryOrderIsOffsetThenArrival)
{
    sim.cubeSpacing = 1.0;
    Particle* p = placeParticle(sim, 0.5, 0.5, 0.5);  // id 0 in cell (0, 0, 0)
    placeParticle(sim, 1.2, 0.5, 0.5);                // 1: cell (1, 0, 0)
    placeParticle(sim, 0.5, 0.5, 1.1);                // 2: cell (0, 0, 1)
    placeParticle(sim, 0.6, 0.5, 0.5);                // 3: cell (0, 0, 0)
    placeParticle(sim, -0.1, 0.5, 0.5);               // 4: cell (-1, 0, 0)
    placeParticle(sim, 0.5, -0.2, 0.5);               // 5: cell (0, -1, 0)
    placeParticle(sim, 0.4, 0.5, 0.5);                // 6: cell (0, 0, 0)
    EXPECT_EQ(ids(getNeighbours(p, sim.cells, 1.0, 7)), (std::vector<int>{4, 5, 3, 6, 2, 1}));
}

TEST_F(SpatialHash, QueryRadiusIsStrictAndExcludesSelfAndInactive)
{
    Particle* p = placeParticle(sim, 0.1, 0.1, 0.1);
    Particle* n = placeParticle(sim, 0.6, 0.1, 0.1);  // squared distance exactly 0.25
    Particle* off = placeParticle(sim, 0.1, 0.2, 0.1);
    off->active = 0;
    EXPECT_TRUE(getNeighbours(p, sim.cells, 0.25, 7).empty());
    const std::vector<Neighbour> found = getNeighbours(p, sim.cells, 0.2500001, 7);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].particle, n);
    EXPECT_EQ(found[0].distance, 0.5);
    EXPECT_EQ(found[0].direction.x, 1.0);
    EXPECT_EQ(found[0].direction.y, 0.0);
    EXPECT_EQ(found[0].direction.z, 0.0);
    EXPECT_TRUE(getNeighbours(p, sim.cells, 0.0, 7).empty());
}

// Only the 27 cells around the stored cell are searched: not a particle two
// cells away though within the radius, nor one that moved since the rehash.
TEST_F(SpatialHash, QueryLooksOnlyAroundTheStoredCell)
{
    Particle* p = placeParticle(sim, 0.69, 0.1, 0.1);  // cell 0 along x
    placeParticle(sim, 1.41, 0.1, 0.1);                // cell 2, distance 0.72
    Particle* moved = placeParticle(sim, 0.8, 0.1, 0.1);
    EXPECT_EQ(ids(getNeighbours(p, sim.cells, sim.h, 7)), (std::vector<int>{2}));
    moveParticle(sim.cells, moved, Vec4{3, 0, 0, 0});  // listed as a rehash would
    moved->cell = Vec4{3, 0, 0, 0};
    EXPECT_TRUE(getNeighbours(p, sim.cells, sim.h, 7).empty());
    p->pos.x = 1.45;  // next to particle 1, but not rehashed: still queried around cell 0
    EXPECT_TRUE(getNeighbours(p, sim.cells, sim.h, 7).empty());
}

// Coincident particles have no direction: it is (0, 0, 0), never NaN.
TEST_F(SpatialHash, ZeroDistanceGivesZeroDirection)
{
    Particle* p = placeParticle(sim, 0.3, 0.3, 0.3);
    placeParticle(sim, 0.3, 0.3, 0.3);
    const std::vector<Neighbour> found = getNeighbours(p, sim.cells, sim.h, 7);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].distance, 0.0);
    EXPECT_EQ(found[0].direction.x, 0.0);
    EXPECT_EQ(found[0].direction.y, 0.0);
    EXPECT_EQ(found[0].direction.z, 0.0);
}

TEST_F(SpatialHash, RehashMovesOnlyParticlesThatChangedCell)
{
    Particle* a = placeParticle(sim, 0.1, 0.1, 0.1);
    Particle* b = placeParticle(sim, 0.2, 0.1, 0.1);
    a->pos.x = 0.5;  // still cell 0: no map operation, so the order stays
    sim.rehash();
    EXPECT_EQ(ids(findCell(sim.cells, 0, 0, 0)->members), (std::vector<int>{0, 1}));

    // The cell is pos times the reciprocal of the spacing, floored:
    // -2.1 * (1 / 0.7) is -3 exactly, though -2.1 / 0.7 lies below -3.
    b->pos.x = -2.1;
    sim.rehash();
    EXPECT_EQ(b->cell.x, -3.0);
    EXPECT_EQ(ids(findCell(sim.cells, 0, 0, 0)->members), (std::vector<int>{0}));
    EXPECT_EQ(ids(findCell(sim.cells, -3, 0, 0)->members), (std::vector<int>{1}));
    EXPECT_EQ(sim.cells.size(), 2u);
}

// A position far out or not a number gives a cell that is still listed and
// found again by its id; nothing is converted with undefined behaviour.
TEST_F(SpatialHash, NonFiniteCellsStayConsistent)
{
    Particle* a = placeParticle(sim, 0.1, 0.1, 0.1);
    a->pos.x = std::nan("");
    sim.rehash();
    sim.rehash();  // NaN never equals the stored cell: moved again, found by id
    EXPECT_EQ(sim.cells.size(), 1u);
    a->pos.x = 1e300;
    sim.rehash();
    EXPECT_EQ(sim.cells.size(), 1u);
    EXPECT_EQ(ids(findCell(sim.cells, a->cell.x, 0, 0)->members), (std::vector<int>{0}));
    EXPECT_TRUE(getNeighbours(a, sim.cells, sim.h, 7).empty());
}

}  // namespace
