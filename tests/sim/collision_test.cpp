// The spherical obstacle: friction and push-out inside, stickiness in the
// shell just outside, nothing beyond.
#include <cmath>

#include "tests/sim/sim_fixture.h"

namespace {

// With the start values the widened radius R is 0.1 + 0.8 = 0.9 around
// (0, 1.2, 0). Each case places one particle at centre + (x, 0, z) with a
// velocity and expects where resolveCollisions leaves it.
TEST(Collision, Cases)
{
    const double R = 0.1 + 0.8;
    // Pushed out from distance e: e (2 - e / R).
    auto pushed = [R](double e) { return e * (2.0 - e / R); };
    struct Case {
        const char* what;
        double x, z;
        Vec4 vel;
        double dt;
        double endX, endZ;
    };
    const Case cases[] = {
        {"exactly at R: shell with d = 0, no move", R, 0, {}, 1, R, 0},
        {"beyond the shell: untouched", R + 0.03, 0, {0.1, 0, 0, 0}, 1, R + 0.03, 0},
        {"d = 0.013: pulled 0.0078 toward the centre", R + 0.013, 0, {}, 1, R + 0.013 - 0.0078, 0},
        {"at rest inside: pushed from 0.45 to 0.675", 0.45, 0, {}, 1, 0.675, 0},
        {"straight in at 0.1: moved 0.1 out, then pushed", 0.45, 0, {-0.1, 0, 0, 0}, 1, pushed(0.55), 0},
        {"dt 2: the inward motion counts dt squared", 0.45, 0, {-0.1, 0, 0, 0}, 2, pushed(0.85), 0},
        {"at rest exactly at the centre: stays", 0, 0, {}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Simulation sim;
        sim.allocateParticles();
        sim.dt = c.dt;
        Particle* p = placeParticle(sim, c.x, 1.2, c.z, c.vel);
        sim.resolveCollisions();
        EXPECT_NEAR(p->pos.x, c.endX, 1e-12) << c.what;
        EXPECT_NEAR(p->pos.y, 1.2, 1e-12) << c.what;
        EXPECT_NEAR(p->pos.z, c.endZ, 1e-12) << c.what;
        EXPECT_EQ(p->vel.x, c.vel.x) << c.what;  // velocities are not touched
    }
}

// Moving along the surface inside: the friction move carries mu of the
// tangential motion along, then the push-out acts along the new ray.
TEST(Collision, FrictionKeepsAShareOfTheTangentialMotion)
{
    Simulation sim;
    sim.allocateParticles();
    Particle* p = placeParticle(sim, 0.45, 1.2, 0.0, Vec4{0, 0, 0.2, 0});
    sim.resolveCollisions();
    const double z = 0.05 * 0.2;
    const double e = std::sqrt(0.45 * 0.45 + z * z);
    const double grow = 2.0 - e / 0.9;
    EXPECT_NEAR(p->pos.x, 0.45 * grow, 1e-12);
    EXPECT_NEAR(p->pos.z, z * grow, 1e-12);
}

}  // namespace
