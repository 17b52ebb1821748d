// The stages' neighbour index against getNeighbours on maps that a normal run
// never makes: stale cells, a particle listed twice, cells sharing a key,
// -0 and NaN coordinates, inactive members and repeated ids.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "sim/neighbour_index.h"
#include "tests/sim/reference_step.h"
#include "tests/sim/sim_fixture.h"

namespace {

// Every particle's query, through the index and through getNeighbours, must
// give the same entries bit for bit, in the same order. The query of the
// marker stages must give the same without the particles whose springDone
// is set, also after more of them are closed while the index is in use.
void expectSameAnswers(Simulation& sim, const std::vector<Particle*>& queried, double squaredRadius)
{
    NeighbourIndex index;
    NeighbourIndex marked;
    NeighbourList fast;
    buildNeighbourIndex(index, sim.cells);
    buildNeighbourIndex(marked, sim.cells, &Particle::springDone);
    for (Particle* p : queried) {
        const std::vector<Neighbour> plain = getNeighbours(p, sim.cells, squaredRadius, 7);
        collectNeighbours(index, p, squaredRadius, fast);
        ASSERT_EQ(fast.size(), plain.size()) << "particle " << p->id;
        for (size_t n = 0; n < plain.size(); ++n) {
            const NearParticle& e = fast[n];
            const double d = std::sqrt(e.d2);
            const Vec4 dir = directionOf(e.ex, e.ey, e.ez, d);
            EXPECT_EQ(index.particle[e.slot], plain[n].particle) << "particle " << p->id << " entry " << n;
            EXPECT_TRUE(sameBits(d, plain[n].distance));
            EXPECT_TRUE(sameBits(dir.x, plain[n].direction.x) && sameBits(dir.y, plain[n].direction.y) &&
                        sameBits(dir.z, plain[n].direction.z));
        }

        collectOpenNeighbours(marked, p, squaredRadius, fast);
        size_t n = 0;
        for (const Neighbour& expected : plain) {
            if (expected.particle->springDone != 0) continue;
            ASSERT_LT(n, fast.size());
            EXPECT_EQ(marked.particle[fast[n].slot], expected.particle);
            EXPECT_TRUE(sameBits(std::sqrt(fast[n].d2), expected.distance));
            ++n;
        }
        EXPECT_EQ(n, fast.size()) << "particle " << p->id;
        // Close this particle, as a stage closes each one at its turn.
        p->springDone = 1;
        const int32_t slot = slotOf(marked, p);
        if (slot >= 0) closeSlot(marked, slot);
    }
    for (Particle* p : queried) p->springDone = 0;
}

// A map no normal run makes: moved since the rehash, a particle listed under
// a cell its field does not name, one listed twice, two cells sharing a key,
// a cell at (-0, 0, 0) (which every lookup of (0, 0, 0) finds as well), an
// inactive member, a repeated id, a marker closed before the stage, a NaN
// cell, coincident particles and one active particle listed nowhere (left
// out of `particles`). Velocities differ, so that pairs approach. Without
// the NaN cell every cell's coords are integers, and the index finds the
// cells around each one by sweeping them in order instead of looking each
// up: both ways must answer alike.
std::vector<Particle*> placeOddMap(Simulation& sim, bool withNanCell = true)
{
    sim.cubeSpacing = 1.0;
    std::vector<Particle*> all;
    int n = 0;
    for (double x : {-0.5, 0.2, 0.7, 1.3}) {
        for (double y : {-0.4, 0.5, 1.5}) {
            ++n;
            all.push_back(placeParticle(sim, x, y, 0.6 * x - 0.5, Vec4{0.1 * (n % 3) - 0.1, -0.05 * (n % 4), 0.02 * n}));
        }
    }
    all.push_back(placeParticle(sim, 0.5, -0.5, 1.5, Vec4{0, 0.3, 0}));  // cell (0, -1, 1)
    all.push_back(placeParticle(sim, 0.5, 1.5, -0.5, Vec4{0, -0.3, 0}));  // cell (0, 1, -1), same key
    all.push_back(placeParticle(sim, -0.0, 0.3, 0.3, Vec4{0.2, 0, 0}));
    all[0]->pos.x = 2.5;
    all[3]->cell.x = 7.0;
    listParticle(sim.cells, all[5], Vec4{0, 0, 0, 0});
    all[6]->active = 0;
    all[8]->id = all[9]->id;
    all[10]->springDone = 1;
    all[10]->viscosityDone = 1;
    if (withNanCell) {
        Particle* lost = placeParticle(sim, 0.1, 0.1, 0.1);
        lost->pos.x = std::nan("");
        lost->cell = Vec4{std::nan(""), 0, 0, 0};
        listParticle(sim.cells, lost, lost->cell);
        all.push_back(lost);
    }
    all.push_back(placeParticle(sim, 0.2, 0.5, 0.6 * 0.2 - 0.5, Vec4{-0.2, 0.1, 0}));
    Particle* unlisted = sim.pool.front();
    sim.pool.erase(sim.pool.begin());
    unlisted->active = 1;
    unlisted->pos = Vec4{0.3, 0.3, 0.3, 1};
    unlisted->vel = Vec4{0.4, 0.4, -0.1, 0};
    unlisted->cell = Vec4{0, 0, 0, 0};
    all.push_back(unlisted);
    return all;
}

using Index = SimFixture;

TEST_F(Index, AnswersLikeTheMapOnOddMaps)
{
    for (const bool withNanCell : {true, false}) {
        SCOPED_TRACE(withNanCell ? "with a NaN cell" : "every cell at integer coords");
        Simulation odd;
        odd.allocateParticles();
        std::vector<Particle*> all = placeOddMap(odd, withNanCell);
        for (double radius : {0.0, 0.3, 0.8, 2.0, 100.0}) {
            expectSameAnswers(odd, all, radius);
            all[10]->springDone = 1;
        }
    }
}

// One index built again and again, as the step builds its own for each
// stage: from the same map, from a map whose cells are as many but not the
// same, and from one with a cell fewer, it answers each as the map does.
TEST_F(Index, BuiltAgainAnswersLikeEachNewMap)
{
    sim.cubeSpacing = 1.0;
    std::vector<Particle*> all;
    for (double x : {-0.5, 0.5, 1.5})
        for (double y : {-0.5, 0.5}) all.push_back(placeParticle(sim, x, y, 0.2 * x));
    NeighbourIndex index;
    NeighbourList fast;
    auto expectSame = [&](const char* map) {
        buildNeighbourIndex(index, sim.cells);
        for (Particle* p : all) {
            const std::vector<Neighbour> plain = getNeighbours(p, sim.cells, 100.0, NEIGHBOUR_PARTICLE);
            collectNeighbours(index, p, 100.0, fast);
            ASSERT_EQ(fast.size(), plain.size()) << map << ", particle " << p->id;
            for (size_t n = 0; n < plain.size(); ++n)
                EXPECT_EQ(index.particle[fast[n].slot], plain[n].particle) << map << ", particle " << p->id;
        }
    };
    expectSame("first");
    expectSame("the same again");
    // The particle of cell (1, 0, 0) moves to (3, 0, 0): as many cells, one
    // of them elsewhere, and every particle's stored cell still listed.
    Particle* moved = all[5];
    moveParticle(sim.cells, moved, Vec4{3, 0, 0, 0});
    moved->cell = Vec4{3, 0, 0, 0};
    moved->pos = Vec4{3.5, 0.5, 0.3, 1};
    expectSame("a cell moved");
    // Into cell (1, -1, 0) beside another particle: a cell fewer.
    moveParticle(sim.cells, moved, all[4]->cell);
    moved->cell = all[4]->cell;
    moved->pos = Vec4{1.6, -0.4, 0.3, 1};
    expectSame("a cell fewer");
}

// Ids of every kind (negative, far beyond the pool, shared, reused by a
// particle that left), a snapshot built again after particles left the map,
// and a stored cell changed after the snapshot was taken: every listed
// particle keeps its own slot, one that left has none, and each query looks
// where the stored cell names at the time of the query, as getNeighbours does.
TEST_F(Index, SlotsAndHomesFollowEachParticleWhateverItsId)
{
    sim.cubeSpacing = 1.0;
    std::vector<Particle*> all;
    for (double x : {-0.5, 0.5, 1.5})
        for (double y : {-0.5, 0.5}) all.push_back(placeParticle(sim, x, y, 0.3));
    all[0]->id = -3;
    all[1]->id = 1 << 30;
    all[2]->id = all[3]->id;
    NeighbourIndex index;
    NeighbourList fast;
    const auto expectAnswers = [&](const std::vector<Particle*>& listed, const char* map) {
        std::vector<int32_t> seen;
        for (Particle* p : listed) {
            const int32_t slot = slotOf(index, p);
            ASSERT_TRUE(validSlot(index, slot)) << map << ", record " << p - all[0];
            EXPECT_EQ(index.particle[slot], p) << map;
            seen.push_back(slot);
            const std::vector<Neighbour> plain = getNeighbours(p, sim.cells, 100.0, NEIGHBOUR_PARTICLE);
            collectNeighbours(index, p, 100.0, fast);
            ASSERT_EQ(fast.size(), plain.size()) << map;
            for (size_t n = 0; n < plain.size(); ++n) EXPECT_EQ(index.particle[fast[n].slot], plain[n].particle) << map;
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << map << ": two particles share a slot";
    };
    buildNeighbourIndex(index, sim.cells);
    expectAnswers(all, "every id");

    // Two leave the map; a third takes over the id of one of them.
    for (Particle* gone : {all[1], all[4]}) {
        gone->active = 0;
        moveParticle(sim.cells, gone, gone->cell);
    }
    all[5]->id = all[4]->id;
    buildNeighbourIndex(index, sim.cells);
    EXPECT_EQ(slotOf(index, all[1]), -1);
    EXPECT_EQ(slotOf(index, all[4]), -1);
    const std::vector<Particle*> left = {all[0], all[2], all[3], all[5]};
    expectAnswers(left, "after two left");

    // A stored cell changed after the snapshot: to another occupied cell, to
    // an empty one, and back.
    const Vec4 own = all[0]->cell;
    for (const Vec4& elsewhere : {all[5]->cell, Vec4{7, 7, 7, 0}, own}) {
        all[0]->cell = elsewhere;
        expectAnswers(left, "stored cell changed");
    }
}

// The stages that query the index change the same records in the same way
// as the reference stages on such a map.
TEST(IndexStages, ChangeWhatTheReferenceStagesChangeOnOddMaps)
{
    struct StagePair {
        const char* name;
        void (Simulation::*fast)();
        void (*reference)(Simulation&);
    };
    const StagePair stages[] = {
        {"viscosity", &Simulation::applyViscosity, referenceViscosity},
        {"density", &Simulation::doubleDensityRelaxation, referenceDoubleDensityRelaxation},
    };
    for (const StagePair& stage : stages) {
        for (const bool withNanCell : {true, false}) {
            for (double h : {0.3, 0.8, 2.0}) {
                Simulation fast, reference;
                std::vector<Particle*> records[2];
                Simulation* both[2] = {&fast, &reference};
                for (int s = 0; s < 2; ++s) {
                    both[s]->allocateParticles();
                    both[s]->h = h;
                    both[s]->k = 0.4;  // pushes large enough to move particles across cells
                    records[s] = placeOddMap(*both[s], withNanCell);
                }
                (fast.*stage.fast)();
                stage.reference(reference);
                for (size_t r = 0; r < records[0].size(); ++r) {
                    const Particle& a = *records[0][r];
                    const Particle& b = *records[1][r];
                    const std::string where = std::string(stage.name) + (withNanCell ? ", NaN cell" : "") + ", h " +
                                              std::to_string(h) + ", record " + std::to_string(r);
                    EXPECT_TRUE(sameBits(a.pos.x, b.pos.x) && sameBits(a.pos.y, b.pos.y) && sameBits(a.pos.z, b.pos.z))
                        << where;
                    EXPECT_TRUE(sameBits(a.vel.x, b.vel.x) && sameBits(a.vel.y, b.vel.y) && sameBits(a.vel.z, b.vel.z))
                        << where;
                    EXPECT_EQ(a.viscosityDone, b.viscosityDone) << where;
                }
            }
        }
    }
}

}  // namespace
