// The kinetic energy: |vel|^2 / 2 summed over the particles in the scene,
// w not counted, the pool not counted.
#include "tests/sim/sim_fixture.h"

namespace {

using KineticEnergy = SimFixture;

TEST_F(KineticEnergy, SumsHalfTheSquaredSpeedsOfTheParticlesInTheScene)
{
    EXPECT_EQ(sim.kineticEnergy(), 0.0);
    placeParticle(sim, 0.0, 0.0, 0.0, Vec4{3, 4, 0, 100});                    // 12.5; w is not a component
    placeParticle(sim, 1.0, 0.0, 0.0, Vec4{0, 0, -1, 0});                     // 0.5
    Particle* leaving = placeParticle(sim, 6.0, 0.0, 0.0, Vec4{1, 1, 1, 0});  // 1.5
    EXPECT_EQ(sim.kineticEnergy(), 14.5);

    // Back in the pool it keeps its velocity but is no longer liquid.
    sim.removeEscapedParticles();
    ASSERT_EQ(sim.pool.back(), leaving);
    EXPECT_EQ(leaving->vel.x, 1.0);
    EXPECT_EQ(sim.kineticEnergy(), 13.0);
}

}  // namespace
