// The floor at y = particleRadius: a particle that would fall through is put
// back on it with its horizontal move cut by friction, one just above it is
// pulled down by the sticky layer, one higher up is left alone; a poured
// blob comes to rest on it; and while it is off the step is the step without
// it, bit for bit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/sim/sim_fixture.h"

namespace {

// With the start values particleRadius 0.1, mu 0.05, dStick 0.026 and
// kStick 1.2, one particle moves from `from` to `to` in this step (advance
// and relaxation together) and the floor leaves it at `end`.
TEST(Floor, WorkedExamples)
{
    struct Case {
        const char* what;
        double dt;
        Vec4 from, to, end;
    };
    const Case cases[] = {
        {"falls through: back on the floor, 0.95 of the horizontal move kept",
         1,
         {0.3, 0.15, -0.2, 1},
         {0.5, -0.05, 0.1, 1},
         {0.49, 0.1, 0.085, 1}},
        {"far below, moving up: put on the floor all the same",
         1,
         {-1.0, -0.5, 0.0, 1},
         {-1.2, -0.3, 0.4, 1},
         {-1.19, 0.1, 0.38, 1}},
        {"d = 0.013: pulled down 1.2 * 0.013 * 0.5 = 0.0078",
         1,
         {0.3, 0.2, -0.2, 1},
         {0.5, 0.113, 0.1, 1},
         {0.5, 0.1052, 0.1, 1}},
        {"d = 0.013 at dt 0.5: pulled down a quarter of that",
         0.5,
         {0.3, 0.2, -0.2, 1},
         {0.5, 0.113, 0.1, 1},
         {0.5, 0.11105, 0.1, 1}},
        {"resting on the floor (d = 0): not moved", 1, {0.3, 0.1, -0.2, 1}, {0.5, 0.1, 0.1, 1}, {0.5, 0.1, 0.1, 1}},
        {"at dStick: untouched", 1, {0.3, 0.2, -0.2, 1}, {0.5, 0.126, 0.1, 1}, {0.5, 0.126, 0.1, 1}},
        {"above dStick: untouched", 1, {0.3, 0.2, -0.2, 1}, {0.5, 0.15, 0.1, 1}, {0.5, 0.15, 0.1, 1}},
    };
    for (const Case& c : cases) {
        Simulation sim;
        sim.allocateParticles();
        sim.dt = c.dt;
        const Vec4 vel{0.01, -0.02, 0.03, 0.5};
        Particle* p = placeParticle(sim, c.to.x, c.to.y, c.to.z, vel);
        p->prevPos = c.from;
        sim.applyFloor();
        EXPECT_NEAR(p->pos.x, c.end.x, 1e-12) << c.what;
        EXPECT_NEAR(p->pos.y, c.end.y, 1e-12) << c.what;
        EXPECT_NEAR(p->pos.z, c.end.z, 1e-12) << c.what;
        EXPECT_EQ(p->pos.w, 1.0) << c.what;
        EXPECT_TRUE(sameBits(p->vel, vel)) << c.what << ": velocities are the velocity update's business";
        EXPECT_TRUE(sameBits(p->prevPos, c.from)) << c.what;
    }
}

// Pours a blob 1.55 above the origin under gravity 0.01 and runs it.
void pourAndRun(Simulation& sim, int steps)
{
    sim.allocateParticles();
    sim.setParameter(CONTROL_GRAVITY, 0.01);
    for (int burst = 0; burst < 6; ++burst) {
        seedRandom(60u + burst);
        sim.emitParticles(frontCameraMatrix(), 0.0, 0.55);
        for (int i = 0; i < 5; ++i) sim.step();
    }
    for (int i = 30; i < steps; ++i) sim.step();
}

// Under gravity the blob falls onto the floor grid and stays on it. With
// kStick above 1 the sticky layer can pull a particle in it as far as
// (kStick - 1)^2 dStick / (4 kStick), about 2e-4, below the floor; the next
// step puts it back.
TEST(Floor, APouredBlobRestsOnIt)
{
    Simulation sim;
    sim.floorEnabled = 1;
    pourAndRun(sim, 300);
    ASSERT_EQ(sim.particles.size(), 72u);
    double highest = -HUGE_VAL;
    for (const Particle* p : sim.particles) {
        EXPECT_GE(p->pos.y, sim.particleRadius - 1e-3) << "particle " << p->id;
        highest = std::max(highest, p->pos.y);
    }
    EXPECT_LT(highest, 1.0) << "the blob has not come down";

    // Without the floor the same pour sinks through y = 0.
    Simulation without;
    pourAndRun(without, 300);
    double lowest = HUGE_VAL;
    for (const Particle* p : without.particles) lowest = std::min(lowest, p->pos.y);
    EXPECT_LT(lowest, 0.0);
}

// With the flag clear a step is exactly the stages without the floor, even
// for a blob that falls through y = particleRadius; with it set, it is not.
TEST(Floor, ClearedItChangesNothing)
{
    Simulation stepped, byHand;
    for (Simulation* s : {&stepped, &byHand}) {
        s->allocateParticles();
        s->setParameter(CONTROL_GRAVITY, 0.02);
        s->setParameter(CONTROL_COLLISION_ENABLED, 1);
        seedRandom(8);
        s->emitParticles(frontCameraMatrix(), 0.0, -0.75);  // just above the floor
    }
    for (int i = 0; i < 40; ++i) {
        stepped.step();
        byHand.applyGravity();
        byHand.applyViscosity();
        byHand.advance();
        byHand.rehash();
        byHand.adjustSprings();
        byHand.applySpringDisplacements();
        byHand.rehash();
        byHand.doubleDensityRelaxation();
        byHand.resolveCollisions();
        byHand.updateVelocities();
        byHand.rehash();
        byHand.removeEscapedParticles();
    }
    ASSERT_EQ(stepped.particles.size(), byHand.particles.size());
    bool below = false;
    for (size_t i = 0; i < stepped.particles.size(); ++i) {
        EXPECT_TRUE(sameBits(stepped.particles[i]->pos, byHand.particles[i]->pos)) << "particle " << i;
        EXPECT_TRUE(sameBits(stepped.particles[i]->vel, byHand.particles[i]->vel)) << "particle " << i;
        below = below || stepped.particles[i]->pos.y < stepped.particleRadius;
    }
    EXPECT_TRUE(below) << "the blob never reached the floor's height";

    stepped.floorEnabled = 1;
    stepped.step();
    byHand.step();
    bool differs = false;
    for (size_t i = 0; i < stepped.particles.size(); ++i)
        differs = differs || !sameBits(stepped.particles[i]->pos, byHand.particles[i]->pos);
    EXPECT_TRUE(differs);
}

// The flag is clear at start and no ControlId reaches it.
TEST(Floor, OffAtStartAndNotAControl)
{
    Simulation sim;
    EXPECT_EQ(sim.floorEnabled, 0);
    for (int id = 0; id < CONTROL_COUNT; ++id) sim.setParameter(id, 1.0);
    EXPECT_EQ(sim.floorEnabled, 0);
    sim.floorEnabled = 1;
    for (int id = -1; id <= CONTROL_COUNT; ++id) sim.setParameter(id, 0.0);
    EXPECT_EQ(sim.floorEnabled, 1);
}

}  // namespace
