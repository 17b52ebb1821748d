// The time step: pausing, gravity, advance and the velocity update, and the
// removal of particles that left the box.
#include <cmath>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

using Step = SimFixture;

// Turns a particle list into its ids in the same order, so one vector comparison checks who is
// there and in what order.
std::vector<int> ids(const std::vector<Particle*>& v)
{
    std::vector<int> out;
    for (const Particle* p : v) out.push_back(p->id);
    return out;
}

// Searches the members of every cell, not just the cell that matches p's position, so an entry
// left behind under an old cell is found too. It compares pointers, which also works for a
// particle already back in the pool.
bool listedAnywhere(const CellMap& cells, const Particle* p)
{
    for (const auto& entry : cells)
        for (const Particle* m : entry.second.members)
            if (m == p) return true;
    return false;
}

TEST_F(Step, PausedChangesNothing)
{
    // Gravity, two approaching particles and a spring give the step something to change, so
    // unchanged values show that the pause held it back.
    sim.gravity = 0.01;
    Particle* a = placeParticle(sim, 0.1, 2.0, 0.1, Vec4{0.01, 0.02, 0.03, 0});
    Particle* b = placeParticle(sim, 0.3, 2.0, 0.1, Vec4{-0.01, 0, 0, 0});
    linkParticles(sim, a, b, 0.5);
    sim.triangles.resize(3);
    sim.setParameter(13, 1.0);
    // A copy by value, because a points at the live particle that step() would change.
    const Particle beforeA = *a;
    sim.step();
    EXPECT_EQ(a->pos.x, beforeA.pos.x);
    EXPECT_EQ(a->pos.y, beforeA.pos.y);
    EXPECT_EQ(a->vel.y, beforeA.vel.y);
    EXPECT_EQ(a->viscosityDone, beforeA.viscosityDone);
    EXPECT_EQ(sim.springs.front()->restLength, 0.5);
    EXPECT_EQ(sim.triangles.size(), 3u);
    // The same setup has to move once parameter 13 is back at 0; otherwise a step that never does
    // anything would pass the checks above.
    sim.setParameter(13, 0.0);
    sim.step();
    EXPECT_NE(a->pos.x, beforeA.pos.x);
}

TEST_F(Step, GravityPullsTowardThePlaneOrOnlyFromAboveWithTheObstacle)
{
    struct Case {
        uint8_t obstacle;
        double y;
        double velY;
    };
    // Without the obstacle the pull is toward y = 0 from both sides: y = 2 gives -0.01, y = -2
    // gives +0.01 and y = 0 gives nothing. With it, only y above 0 is pulled, so y = -2 stays at
    // 0.
    const Case cases[] = {
        {0, 2.0, -0.01}, {0, -2.0, 0.01}, {0, 0.0, 0.0}, {1, 2.0, -0.01}, {1, -2.0, 0.0}, {1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        Simulation s;
        s.allocateParticles();
        s.gravity = 0.01;
        s.collisionEnabled = c.obstacle;
        Particle* p = placeParticle(s, 3.0, c.y, 3.0);
        // Both markers start at 1 so that the zeros expected below show applyGravity clearing
        // them.
        p->viscosityDone = 1;
        p->springDone = 1;
        s.applyGravity();
        EXPECT_EQ(p->vel.y, c.velY) << "obstacle " << int(c.obstacle) << " y " << c.y;
        EXPECT_EQ(p->vel.x, 0.0);
        EXPECT_EQ(p->viscosityDone, 0);
        EXPECT_EQ(p->springDone, 0);
    }
}

// A lone particle is displaced by nothing after advance, so the velocity
// update gives back the velocity advance used, up to rounding.
TEST_F(Step, UpdateVelocitiesRecoversAnUndisturbedVelocity)
{
    // A step of 0.5 tells a displacement from a velocity: x moves by 0.5 * 0.01 = 0.005, which
    // must be divided by dt to give 0.01 again. At dt = 1 the two are equal.
    for (double dt : {1.0, 0.5}) {
        Simulation s;
        s.allocateParticles();
        s.dt = dt;
        // At y = 0 gravity adds nothing, with or without the obstacle, so the y velocity of 0.02
        // can be recovered as well.
        Particle* p = placeParticle(s, 1.0, 0.0, -1.0, Vec4{0.01, 0.02, -0.03, 0});
        s.step();
        EXPECT_EQ(p->prevPos.x, 1.0);
        EXPECT_EQ(p->pos.x, 1.0 + dt * 0.01);
        EXPECT_EQ(p->pos.z, -1.0 + dt * -0.03);
        // Only near, because subtracting 1.0 from the rounded sum 1.0 + dt * 0.01 loses low bits
        // of the small move.
        EXPECT_NEAR(p->vel.x, 0.01, 1e-15);
        EXPECT_NEAR(p->vel.y, 0.02, 1e-15);
        EXPECT_NEAR(p->vel.z, -0.03, 1e-15);
    }
}

TEST_F(Step, ABoundaryCoordinateStaysAndOneBeyondLeaves)
{
    // All three coordinates lie on the limit, with both signs, so the limit itself counts as
    // inside.
    Particle* stays = placeParticle(sim, 5.0, -5.0, 5.0);
    Particle* leaves = placeParticle(sim, 5.01, 0.0, 0.0);
    sim.step();
    EXPECT_EQ(ids(sim.particles), (std::vector<int>{stays->id}));
    EXPECT_EQ(sim.pool.back(), leaves);
    EXPECT_EQ(leaves->active, 0);
    EXPECT_FALSE(listedAnywhere(sim.cells, leaves));
    EXPECT_TRUE(listedAnywhere(sim.cells, stays));
}

TEST_F(Step, EscapedParticlesReturnInOrderWithTheirSprings)
{
    // The escaped particles stand between the ones that stay, and each leaves along a different
    // axis.
    Particle* a = placeParticle(sim, 0.0, 0.0, 0.0);
    Particle* out1 = placeParticle(sim, 6.0, 0.0, 0.0);
    Particle* b = placeParticle(sim, 0.3, 0.0, 0.0);
    Particle* out2 = placeParticle(sim, 0.0, -7.0, 0.0);
    Particle* out3 = placeParticle(sim, 0.0, 0.0, 5.5);
    Spring* kept = linkParticles(sim, a, b, 0.8);
    // These three springs have their escaped end second, first and at both ends; the last one is
    // reached from two removed particles.
    linkParticles(sim, a, out1, 0.8);
    linkParticles(sim, out2, b, 0.8);
    linkParticles(sim, out1, out3, 0.8);
    const size_t poolBefore = sim.pool.size();

    sim.removeEscapedParticles();
    EXPECT_EQ(ids(sim.particles), (std::vector<int>{a->id, b->id}));
    ASSERT_EQ(sim.pool.size(), poolBefore + 3);
    // The pool receives the escaped particles at its end, in the order they had in the particle
    // list.
    EXPECT_EQ(std::vector<Particle*>(sim.pool.end() - 3, sim.pool.end()), (std::vector<Particle*>{out1, out2, out3}));
    EXPECT_EQ(sim.springs, (std::list<Spring*>{kept}));
    EXPECT_EQ(a->springs, (std::list<Spring*>{kept}));
    EXPECT_EQ(b->springs, (std::list<Spring*>{kept}));
    for (Particle* p : {out1, out2, out3}) {
        EXPECT_EQ(p->active, 0);
        EXPECT_TRUE(p->springs.empty());
        EXPECT_FALSE(listedAnywhere(sim.cells, p));
    }
}

// A pour with posAmp 0 makes twelve coincident particles. Their pressure,
// viscosity and springs have no direction to act along, so they fall
// together and nothing turns into NaN.
TEST_F(Step, CoincidentPourStaysFinite)
{
    sim.posAmp = 0.0;
    sim.velAmp = 0.0;
    sim.gravity = 0.01;
    sim.emitParticles(frontCameraMatrix(), 0.1, 0.1);
    for (int i = 0; i < 30; ++i) sim.step();
    ASSERT_EQ(sim.particles.size(), 12u);
    // Springs must exist here, or the zero-length case would not have been tried on them.
    EXPECT_FALSE(sim.springs.empty());
    const Vec4 first = sim.particles.front()->pos;
    for (const Particle* p : sim.particles) {
        EXPECT_TRUE(std::isfinite(p->pos.x) && std::isfinite(p->pos.y) && std::isfinite(p->pos.z));
        EXPECT_EQ(p->pos.x, first.x);
        EXPECT_EQ(p->pos.y, first.y);
        EXPECT_TRUE(std::isfinite(p->vel.y));
    }
    EXPECT_LT(first.y, 0.1 + 1.0);  // poured at y = 1.1, fallen since
}

// A zero time step, or one whose reciprocal overflows, moves nothing: the
// liquid stays, with the velocities it had, and goes on once the step is
// normal again.
TEST_F(Step, AZeroOrSubnormalTimeStepKeepsTheParticlesAndTheirVelocities)
{
    // The reciprocal of 0.0 or -0.0 is infinite, and 1 / 1e-310 = 1e310 lies beyond the largest
    // double, about 1.8e308. Multiplying a zero displacement by infinity would give NaN
    // velocities.
    for (double dt : {0.0, -0.0, 1e-310, 4.9e-324}) {
        Simulation s;
        s.allocateParticles();
        s.gravity = 0.01;
        // The fixed seed gives each dt the same liquid.
        seedRandom(21);
        s.emitParticles(frontCameraMatrix(), 0.0, 0.0);
        for (int i = 0; i < 5; ++i) s.step();
        ASSERT_FALSE(s.springs.empty());
        const std::vector<int> before = ids(s.particles);
        std::vector<Vec4> pos, vel;
        for (const Particle* p : s.particles) {
            pos.push_back(p->pos);
            vel.push_back(p->vel);
        }

        s.setParameter(2, dt);
        for (int i = 0; i < 3; ++i) s.step();
        // Stops the test on a mismatch, since the loop below indexes s.particles by the old count.
        ASSERT_EQ(ids(s.particles), before) << "dt " << dt;
        for (size_t i = 0; i < before.size(); ++i) {
            const Particle* p = s.particles[i];
            EXPECT_TRUE(sameXyz(p->vel, vel[i])) << "dt " << dt << ", particle " << i;
            EXPECT_TRUE(sameXyz(p->pos, pos[i])) << "dt " << dt << ", particle " << i;
        }

        s.setParameter(2, 1.0);
        s.step();
        EXPECT_EQ(ids(s.particles), before) << "dt " << dt;
        EXPECT_FALSE(sameXyz(s.particles.front()->pos, pos.front())) << "dt " << dt;
    }
}

// A particle whose position is not finite leaves like an escaped one, so
// that it cannot spread NaN through its springs.
TEST_F(Step, NonFinitePositionsCountAsEscaped)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // NaN compares false with everything, so a check of the form "x > limit" would keep it;
    // infinity does not have that problem.
    for (Vec4 bad : {Vec4{nan, 0, 0, 0}, Vec4{0, nan, 0, 0}, Vec4{0, 0, -inf, 0}}) {
        Simulation s;
        s.allocateParticles();
        Particle* a = placeParticle(s, 0.0, 0.0, 0.0);
        Particle* p = placeParticle(s, 0.3, 0.0, 0.0);
        linkParticles(s, a, p, 0.8);
        p->pos = bad;
        // The position was overwritten after placement, so the cells are rebuilt first; this also
        // takes the non-finite coordinates through the cell lookup.
        s.rehash();
        s.removeEscapedParticles();
        EXPECT_EQ(ids(s.particles), (std::vector<int>{a->id}));
        EXPECT_EQ(s.pool.back(), p);
        EXPECT_TRUE(s.springs.empty());
        EXPECT_TRUE(a->springs.empty());
        EXPECT_FALSE(listedAnywhere(s.cells, p));
        // Only the cell of a is left; one emptied by the removal must not stay in the map.
        EXPECT_EQ(s.cells.size(), 1u);
    }
}

}  // namespace
