// Viscosity impulses between approaching neighbours, and the marker rule
// that handles each pair at most once per step.
#include "tests/sim/sim_fixture.h"

namespace {

using Viscosity = SimFixture;

// r = 0.4, h = 0.8, u = 0.1, sigma = beta = 0.4, dt = 1: I = 0.022, and each
// velocity changes by 0.011 along the line between the two.
TEST_F(Viscosity, WorkedExample)
{
    Particle* i = placeParticle(sim, 0.1, 0.1, 0.1, Vec4{0.1, 0, 0, 0});
    Particle* j = placeParticle(sim, 0.5, 0.1, 0.1);
    sim.applyViscosity();
    const double r = 0.5 - 0.1;
    const double n = r * (1.0 / r);
    const double u = n * 0.1;
    const double impulse = u * (0.4 * u + 0.4) * ((1.0 - r / 0.8) * 1.0);
    EXPECT_DOUBLE_EQ(impulse, 0.022);
    EXPECT_EQ(i->vel.x, 0.1 - 0.5 * impulse * n);
    EXPECT_EQ(j->vel.x, 0.0 + 0.5 * impulse * n);
    EXPECT_DOUBLE_EQ(j->vel.x, 0.011);
    EXPECT_DOUBLE_EQ(i->vel.x + j->vel.x, 0.1);
    EXPECT_EQ(i->vel.y, 0.0);
    EXPECT_EQ(j->vel.z, 0.0);
    EXPECT_EQ(i->pos.x, 0.1);  // positions are not touched
}

// A, B and C, all in range and pairwise approaching: only (A, B) and (A, C)
// exchange impulses, along x and along y. An impulse between B and C would
// act along their diagonal and give B a y and C an x component.
TEST_F(Viscosity, ThreeMutualNeighboursGiveTwoImpulses)
{
    Particle* a = placeParticle(sim, 0.0, 0.0, 0.0, Vec4{0.1, 0.1, 0, 0});
    Particle* b = placeParticle(sim, 0.4, 0.0, 0.0, Vec4{-0.05, 0, 0, 0});
    Particle* c = placeParticle(sim, 0.0, 0.4, 0.0, Vec4{0, -0.05, 0, 0});
    sim.applyViscosity();
    EXPECT_GT(b->vel.x, -0.05);
    EXPECT_GT(c->vel.y, -0.05);
    EXPECT_EQ(b->vel.y, 0.0);
    EXPECT_EQ(c->vel.x, 0.0);
    EXPECT_LT(a->vel.x, 0.1);
    EXPECT_LT(a->vel.y, 0.1);
}

// Order i, k, j: i handles j first, then k may handle j only if i left j
// open. At exactly distance h an approaching j gets a zero impulse but is
// closed; receding or at u = 0 it stays open and k's impulse reaches it.
TEST_F(Viscosity, ClosedAndOpenNeighbours)
{
    struct Case {
        double iVel;
        bool jReceivesFromK;
    };
    for (const Case& c : {Case{0.1, false}, Case{-0.1, true}, Case{0.0, true}}) {
        Simulation s;
        s.allocateParticles();
        Particle* i = placeParticle(s, 0.0, 0.1, 0.1, Vec4{c.iVel, 0, 0, 0});
        Particle* k = placeParticle(s, 1.2, 0.1, 0.1, Vec4{-0.1, 0, 0, 0});  // 1.2 from i: out of range
        Particle* j = placeParticle(s, 0.8, 0.1, 0.1);                       // exactly h from i
        s.applyViscosity();
        EXPECT_EQ(i->vel.x, c.iVel) << c.iVel;
        EXPECT_EQ(j->vel.x != 0.0, c.jReceivesFromK) << c.iVel;
        EXPECT_EQ(k->vel.x != -0.1, c.jReceivesFromK) << c.iVel;
        EXPECT_EQ(j->viscosityDone, 1);
    }
}

}  // namespace
