// Springs: creation, plasticity and breaking in adjustSprings, and the
// displacements toward the rest length.
#include <cmath>

#include "tests/sim/sim_fixture.h"

namespace {

using Springs = SimFixture;

// A new pair at r = 0.6: the spring starts at h = 0.8, is compressed beyond
// the tolerance (0.72 > 0.6) and yields to 0.764 in the same run; its
// displacement D = (1 - 0.764 / 0.8) * 0.12 * (0.764 - 0.6), about 0.00089,
// then moves each particle half of that away from the other.
TEST_F(Springs, WorkedExample)
{
    Particle* a = placeParticle(sim, 0.1, 0.1, 0.1);
    Particle* b = placeParticle(sim, 0.7, 0.1, 0.1);
    sim.adjustSprings();
    ASSERT_EQ(sim.springs.size(), 1u);
    Spring* s = sim.springs.front();
    EXPECT_EQ(s->a, a);
    EXPECT_EQ(s->b, b);
    EXPECT_EQ(a->springs, (std::list<Spring*>{s}));
    EXPECT_EQ(b->springs, (std::list<Spring*>{s}));
    const double r = 0.7 - 0.1;
    const double L = 0.8;
    const double expectedRest = L - ((L - 0.1 * L) - r) * (1.0 * 0.3);
    EXPECT_EQ(s->restLength, expectedRest);
    EXPECT_DOUBLE_EQ(s->restLength, 0.764);

    sim.applySpringDisplacements();
    const double D = (1.0 - expectedRest * (1.0 / 0.8)) * (1.0 * 0.4 * 0.3) * (expectedRest - r);
    EXPECT_NEAR(D, 0.00089, 0.000005);
    const double n = r * (1.0 / r);
    EXPECT_EQ(a->pos.x, 0.1 - 0.5 * D * n);
    EXPECT_EQ(b->pos.x, 0.7 + 0.5 * D * n);
    EXPECT_EQ(a->pos.y, 0.1);
}

// Within L(1 - gamma) and L(1 + gamma), both ends included, the rest length
// stays; beyond them it yields, and a spring stretched past h breaks in the
// same run and leaves all three lists.
TEST_F(Springs, PlasticityLimitsAndBreaking)
{
    const double L = 0.8;
    const double d = 0.1 * L;
    struct Case {
        double r;
        bool changes;
        bool breaks;
    };
    const Case cases[] = {
        {L - d, false, false}, {L + d, false, false}, {0.8, false, false}, {0.7, true, false}, {0.89, true, true},
    };
    for (const Case& c : cases) {
        Simulation s;
        s.allocateParticles();
        Particle* a = placeParticle(s, 0.0, 0.1, 0.1);
        Particle* b = placeParticle(s, c.r, 0.1, 0.1);
        s.adjustSprings();
        if (c.breaks) {
            EXPECT_TRUE(s.springs.empty()) << c.r;
            EXPECT_TRUE(a->springs.empty());
            EXPECT_TRUE(b->springs.empty());
            continue;
        }
        ASSERT_EQ(s.springs.size(), 1u) << c.r;
        EXPECT_EQ(s.springs.front()->restLength != L, c.changes) << c.r;
    }
}

// A spring stored as (a = Q, b = P) is found when P handles Q, and a second
// run adapts it again instead of making another.
TEST_F(Springs, PairIsFoundInEitherOrientation)
{
    Particle* p = placeParticle(sim, 0.1, 0.1, 0.1);
    Particle* q = placeParticle(sim, 0.7, 0.1, 0.1);
    Spring* s = linkParticles(sim, q, p, 0.8);
    sim.adjustSprings();
    EXPECT_EQ(sim.springs, (std::list<Spring*>{s}));
    EXPECT_DOUBLE_EQ(s->restLength, 0.764);
    sim.applyGravity();  // opens the markers for the next run
    sim.adjustSprings();
    EXPECT_EQ(sim.springs, (std::list<Spring*>{s}));
    EXPECT_EQ(p->springs.size(), 1u);
    EXPECT_LT(s->restLength, 0.7639);
}

// A, B, C mutual neighbours without springs: one run makes A-B and A-C.
TEST_F(Springs, ThreeMutualNeighboursGiveTwoSprings)
{
    Particle* a = placeParticle(sim, 0.1, 0.1, 0.1);
    Particle* b = placeParticle(sim, 0.5, 0.1, 0.1);
    Particle* c = placeParticle(sim, 0.1, 0.5, 0.1);
    sim.adjustSprings();
    ASSERT_EQ(sim.springs.size(), 2u);
    EXPECT_EQ(sim.springs.front()->a, a);
    EXPECT_EQ(sim.springs.front()->b, b);
    EXPECT_EQ(sim.springs.back()->a, a);
    EXPECT_EQ(sim.springs.back()->b, c);
    EXPECT_EQ(a->springs.size(), 2u);
    EXPECT_EQ(b->springs.size(), 1u);
    EXPECT_EQ(c->springs.size(), 1u);
}

// The search goes by id, so a particle that shares its id with the one a
// spring was just made for finds that spring: here P's first neighbour Q, at
// 0.89, stretches the new spring to about 0.803, past h, and Q's twin at 0.6
// then compresses that same spring back below h, so it stays, joining P and
// Q, whether the twin has a turn of its own or is only listed in a cell.
TEST_F(Springs, AParticleSharingAnIdFindsTheSpringJustMadeForTheOther)
{
    for (const bool twinHasTurn : {true, false}) {
        Simulation s;
        s.allocateParticles();
        Particle* p = placeParticle(s, 0.5, 0.1, 0.1);
        Particle* q = placeParticle(s, 0.5 - 0.89, 0.1, 0.1);  // its cell comes first in P's query
        Particle* twin = twinHasTurn ? placeParticle(s, 0.5, 0.7, 0.1) : placeBystander(s, 0.5, 0.7, 0.1);
        twin->id = q->id;
        s.adjustSprings();
        ASSERT_EQ(s.springs.size(), 1u) << twinHasTurn;
        const Spring* spring = s.springs.front();
        EXPECT_EQ(spring->a, p);
        EXPECT_EQ(spring->b, q);
        const double stretched = 0.8 + ((p->pos.x - q->pos.x) - 0.8 - 0.1 * 0.8) * 0.3;
        ASSERT_GT(stretched, 0.8);
        const double r = twin->pos.y - p->pos.y;
        EXPECT_DOUBLE_EQ(spring->restLength, stretched - ((stretched - 0.1 * stretched) - r) * 0.3);
        EXPECT_TRUE(twin->springs.empty());
    }
}

// Coincident particles have no direction between them: their spring moves
// neither, and nothing turns into NaN.
TEST_F(Springs, CoincidentParticlesAreNotMoved)
{
    Particle* a = placeParticle(sim, 0.2, 0.2, 0.2);
    Particle* b = placeParticle(sim, 0.2, 0.2, 0.2);
    linkParticles(sim, a, b, 0.5);
    sim.applySpringDisplacements();
    EXPECT_EQ(a->pos.x, 0.2);
    EXPECT_EQ(b->pos.z, 0.2);
}

// A spring whose particles are out of search range is neither adapted nor
// removed, and keeps pulling them together.
TEST_F(Springs, FarSpringKeepsActing)
{
    Particle* a = placeParticle(sim, 0.0, 0.1, 0.1);
    Particle* b = placeParticle(sim, 1.5, 0.1, 0.1);
    Spring* s = linkParticles(sim, a, b, 0.5);
    sim.adjustSprings();
    EXPECT_EQ(sim.springs, (std::list<Spring*>{s}));
    EXPECT_EQ(s->restLength, 0.5);
    sim.applySpringDisplacements();
    EXPECT_GT(a->pos.x, 0.0);
    EXPECT_LT(b->pos.x, 1.5);
}

}  // namespace
