// The tank's walls at x, z = +-(5 - particleRadius): a particle that passes
// one is put back on it with its sliding move cut by friction, one inside is
// left alone; a released block stays inside them, where without them it
// leaves the box.
#include <cmath>
#include <cstring>

#include "sim/scenes.h"
#include "tests/sim/sim_fixture.h"

namespace {

// With particleRadius 0.1 (walls at +-4.9) and mu 0.05, one particle moves
// from `from` to `to` in this step and the tank leaves it at `end`.
TEST(Tank, WorkedExamples)
{
    struct Case {
        const char* what;
        Vec4 from, to, end;
    };
    const Case cases[] = {
        {"through +x: on the wall, 0.95 of the y and z moves kept",
         {4.8, 1.0, 0.0, 1},
         {5.0, 0.8, 0.2, 1},
         {4.9, 0.81, 0.19, 1}},
        {"through -x", {-4.8, 1.0, 0.0, 1}, {-4.95, 1.2, -0.4, 1}, {-4.9, 1.19, -0.38, 1}},
        {"through +z: x and y slide", {1.0, 2.0, 4.85, 1}, {1.2, 1.8, 4.95, 1}, {1.19, 1.81, 4.9, 1}},
        {"through -z", {1.0, 2.0, -4.85, 1}, {0.8, 2.2, -4.99, 1}, {0.81, 2.19, -4.9, 1}},
        {"through a corner: both walls, friction from each",
         {4.8, 1.0, 4.8, 1},
         {5.0, 0.8, 5.0, 1},
         {4.9, 0.8 + 0.2 * 0.05 * (2 - 0.05), 4.9, 1}},
        {"on the wall: untouched", {4.8, 1.0, 0.0, 1}, {4.9, 0.8, 0.2, 1}, {4.9, 0.8, 0.2, 1}},
        {"inside: untouched", {0.0, 1.0, 0.0, 1}, {0.3, 0.8, -0.2, 1}, {0.3, 0.8, -0.2, 1}},
    };
    for (const Case& c : cases) {
        Simulation sim;
        sim.allocateParticles();
        const Vec4 vel{0.01, -0.02, 0.03, 0.5};
        Particle* p = placeParticle(sim, c.to.x, c.to.y, c.to.z, vel);
        p->prevPos = c.from;
        sim.applyTank();
        EXPECT_NEAR(p->pos.x, c.end.x, 1e-12) << c.what;
        EXPECT_NEAR(p->pos.y, c.end.y, 1e-12) << c.what;
        EXPECT_NEAR(p->pos.z, c.end.z, 1e-12) << c.what;
        EXPECT_TRUE(sameBits(p->vel, vel)) << c.what << ": velocities are the velocity update's business";
    }
}

// The walls follow the particle radius.
TEST(Tank, WallsStandOneRadiusInsideTheBox)
{
    Simulation sim;
    sim.allocateParticles();
    sim.particleRadius = 0.25;
    Particle* p = placeParticle(sim, 4.9, 0.0, -4.8);
    sim.applyTank();
    EXPECT_DOUBLE_EQ(p->pos.x, 4.75);
    EXPECT_DOUBLE_EQ(p->pos.z, -4.75);
}

// A dam break under gravity: with the tank every particle stays inside its
// walls and above the floor; without it the liquid runs out of the box.
TEST(Tank, HoldsAReleasedBlock)
{
    for (const bool tank : {true, false}) {
        Simulation sim;
        sim.maxParticles = 1024;
        sim.allocateParticles();
        StreamSource stream;
        startScene(sim, SceneKind::DAM_BREAK, stream);
        ASSERT_EQ(sim.tankEnabled, 1);
        sim.tankEnabled = tank ? 1 : 0;
        sim.gravity = 0.01;
        double farthest = -HUGE_VAL;
        for (int i = 0; i < 400; ++i) {
            sim.step();
            for (const Particle* p : sim.particles) {
                farthest = std::fmax(farthest, p->pos.x);
                if (!tank) continue;
                ASSERT_LE(std::fabs(p->pos.x), sim.tankHalfWidth()) << "step " << i;
                ASSERT_LE(std::fabs(p->pos.z), sim.tankHalfWidth()) << "step " << i;
            }
        }
        if (tank) {
            EXPECT_EQ(sim.particles.size(), 1024u);
            EXPECT_GT(farthest, 1.0) << "the block never collapsed across the floor";
            for (const Particle* p : sim.particles) EXPECT_GE(p->pos.y, sim.particleRadius - 1e-3);
        } else {
            EXPECT_LT(sim.particles.size(), 1024u);
        }
    }
}

}  // namespace
