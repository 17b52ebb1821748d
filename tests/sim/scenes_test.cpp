// The scenes that fill the pool: the lattice spacing of the rest density
// (against a density summed here point by point), what each scene puts where,
// that a scene is the same every time, the stream's bursts, and how the
// dropped ball and the released block behave; and changing the pool's size.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sim/scenes.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/bodies.h"

namespace {

// The density at the centre of a cubic lattice of spacing s, as the
// density stage sums it: (1 - r / h)^2 over every other point with r^2 < h.
double densityAtLatticePoint(double s, double h)
{
    const int reach = static_cast<int>(std::sqrt(h) / s) + 2;
    double rho = 0.0;
    for (int i = -reach; i <= reach; ++i)
        for (int j = -reach; j <= reach; ++j)
            for (int k = -reach; k <= reach; ++k) {
                const double dx = i * s, dy = j * s, dz = k * s;
                const double r2 = dx * dx + dy * dy + dz * dz;
                if ((i || j || k) && r2 < h) rho += (1.0 - std::sqrt(r2) / h) * (1.0 - std::sqrt(r2) / h);
            }
    return rho;
}

TEST(Scenes, RestSpacingGivesTheRestDensity)
{
    const struct {
        double h, rho0;
    } cases[] = {{0.8, 10.0}, {0.8, 40.0}, {0.5, 10.0}, {1.0, 10.0}, {2.0, 5.0}, {0.8, 2.0}};
    for (const auto& c : cases) {
        const double s = restSpacing(c.h, c.rho0);
        ASSERT_GT(s, 0.0) << "h " << c.h << " rho0 " << c.rho0;
        // The density crosses rho0 at s (it jumps where a shell of points
        // reaches sqrt(h), so it need not equal it there).
        EXPECT_GE(densityAtLatticePoint(s * (1 - 1e-9), c.h), c.rho0) << "h " << c.h << " rho0 " << c.rho0;
        EXPECT_LT(densityAtLatticePoint(s * (1 + 1e-6), c.h), c.rho0) << "h " << c.h << " rho0 " << c.rho0;
    }
    // At the start values the points that reach sqrt(h) weigh little, so the
    // density there is close to rho0 itself.
    EXPECT_NEAR(densityAtLatticePoint(restSpacing(0.8, 10.0) * (1 - 1e-9), 0.8), 10.0, 0.2);
    for (const double bad : {0.0, -1.0, double(NAN), HUGE_VAL}) {
        EXPECT_EQ(restSpacing(bad, 10.0), 0.0) << bad;
        EXPECT_EQ(restSpacing(0.8, bad), 0.0) << bad;
    }
}

struct Extent {
    Vec4 low{HUGE_VAL, HUGE_VAL, HUGE_VAL, 0}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL, 0};
};

Extent extentOf(const Simulation& sim)
{
    Extent e;
    for (const Particle* p : sim.particles) {
        e.low = Vec4{std::min(e.low.x, p->pos.x), std::min(e.low.y, p->pos.y), std::min(e.low.z, p->pos.z), 0};
        e.high = Vec4{std::max(e.high.x, p->pos.x), std::max(e.high.y, p->pos.y), std::max(e.high.z, p->pos.z), 0};
    }
    return e;
}

double closestPair(const Simulation& sim)
{
    double closest = HUGE_VAL;
    for (size_t a = 0; a < sim.particles.size(); ++a)
        for (size_t b = a + 1; b < sim.particles.size(); ++b)
            closest = std::min(closest, length(sim.particles[a]->pos - sim.particles[b]->pos));
    return closest;
}

struct SceneFixture : ::testing::Test {
    Simulation sim;
    StreamSource stream;
    SceneFixture()
    {
        sim.maxParticles = 1000;
        sim.allocateParticles();
        seedRandom(5);
        sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);  // a pour before the scene, emptied by it
        sim.step();
    }
};

using SceneStart = SceneFixture;

TEST_F(SceneStart, DamBreakIsACubeInTheCornerOfTheTank)
{
    startScene(sim, SceneKind::DAM_BREAK, stream);
    EXPECT_EQ(sim.tankEnabled, 1);
    EXPECT_EQ(sim.floorEnabled, 1);
    EXPECT_EQ(sim.gravity, SCENE_GRAVITY) << "a gravity where there was none";
    EXPECT_FALSE(stream.running);
    ASSERT_EQ(sim.particles.size(), 1000u);
    EXPECT_TRUE(sim.pool.empty());
    EXPECT_TRUE(sim.springs.empty());
    const double s = restSpacing(sim.h, sim.rho0);
    const double L = sim.tankHalfWidth();
    const Extent e = extentOf(sim);
    const double slack = 0.05 * s;  // the jitter
    // 10 x 10 x 10 points from half a spacing inside the corner.
    EXPECT_NEAR(e.low.x, -L + 0.5 * s, slack);
    EXPECT_NEAR(e.low.z, -L + 0.5 * s, slack);
    EXPECT_NEAR(e.low.y, sim.particleRadius + 0.5 * s, slack);
    EXPECT_NEAR(e.high.x - e.low.x, 9 * s, 2 * slack);
    EXPECT_NEAR(e.high.y - e.low.y, 9 * s, 2 * slack);
    EXPECT_NEAR(e.high.z - e.low.z, 9 * s, 2 * slack);
    EXPECT_GT(closestPair(sim), 0.9 * s);
    for (const Particle* p : sim.particles) {
        EXPECT_EQ(p->active, 1);
        EXPECT_EQ(p->vel.x, 0.0);
        EXPECT_EQ(p->vel.y, 0.0);
        EXPECT_EQ(p->vel.z, 0.0);
        EXPECT_EQ(p->cell.y, std::floor(p->pos.y / sim.cubeSpacing));
    }
}

TEST_F(SceneStart, DropIsABallAboveTheFloor)
{
    sim.gravity = 0.02;
    startScene(sim, SceneKind::DROP, stream);
    EXPECT_EQ(sim.gravity, 0.02) << "the user's gravity stays";
    EXPECT_EQ(sim.floorEnabled, 1);
    EXPECT_EQ(sim.tankEnabled, 0);
    ASSERT_EQ(sim.particles.size(), 1000u);
    const double s = restSpacing(sim.h, sim.rho0);
    Vec4 centre;
    for (const Particle* p : sim.particles) centre += p->pos * (1.0 / 1000);
    const double radius = s * std::cbrt(3 * 1000 / (4 * M_PI));
    double farthest = 0.0;
    for (const Particle* p : sim.particles) farthest = std::max(farthest, length(p->pos - centre));
    EXPECT_NEAR(farthest, radius, s);
    EXPECT_NEAR(centre.x, 0.0, 0.05);
    EXPECT_NEAR(centre.z, 0.0, 0.05);
    EXPECT_GT(extentOf(sim).low.y, sim.particleRadius + 0.5) << "not above the floor";
    EXPECT_GT(closestPair(sim), 0.9 * s);
}

TEST_F(SceneStart, PourLeavesTheSceneEmpty)
{
    sim.floorEnabled = 0;
    startScene(sim, SceneKind::POUR, stream);
    EXPECT_TRUE(sim.particles.empty());
    EXPECT_EQ(sim.pool.size(), 1000u);
    EXPECT_TRUE(sim.cells.empty());
    EXPECT_EQ(sim.floorEnabled, 0);
    EXPECT_EQ(sim.gravity, 0.0);
    EXPECT_FALSE(stream.running);
}

// Whatever the generator did before, the same scene gives the same
// particles, bit for bit.
TEST(Scenes, AreTheSameEveryTime)
{
    for (const SceneKind kind : {SceneKind::DROP, SceneKind::DAM_BREAK, SceneKind::STREAM}) {
        Simulation a, b;
        StreamSource sa, sb;
        for (Simulation* s : {&a, &b}) {
            s->maxParticles = 300;
            s->allocateParticles();
        }
        // One after the other: the generator is the program's one.
        seedRandom(1);
        startScene(a, kind, sa);
        for (int i = 0; i < 30; ++i) {
            advanceStream(a, sa);
            a.step();
        }
        seedRandom(99);
        drawRandom();
        startScene(b, kind, sb);
        for (int i = 0; i < 30; ++i) {
            advanceStream(b, sb);
            b.step();
        }
        ASSERT_EQ(a.particles.size(), b.particles.size());
        ASSERT_FALSE(a.particles.empty());
        for (size_t i = 0; i < a.particles.size(); ++i)
            ASSERT_EQ(std::memcmp(&a.particles[i]->pos, &b.particles[i]->pos, sizeof(Vec4)), 0)
                << SCENE_NAMES[int(kind)] << " particle " << i;
    }
}

// A burst of `rate` particles every STREAM_BURST_STEPS steps from above the
// floor, moving down, until the pool runs dry; a rate as large as the pool
// pours it all at once.
TEST_F(SceneStart, StreamPoursBurstsUntilThePoolIsEmpty)
{
    sim.setParameter(CONTROL_RATE, 30);
    startScene(sim, SceneKind::STREAM, stream);
    EXPECT_EQ(sim.floorEnabled, 1);
    EXPECT_TRUE(sim.particles.empty());
    EXPECT_TRUE(stream.running);
    std::vector<size_t> counts;
    for (int i = 0; i < 9; ++i) {
        advanceStream(sim, stream);
        counts.push_back(sim.particles.size());
    }
    std::vector<size_t> expected;  // a burst in the first step, then every STREAM_BURST_STEPS
    for (size_t i = 0; i < 9; ++i) expected.push_back(30 * (i / STREAM_BURST_STEPS + 1));
    EXPECT_EQ(counts, expected);
    EXPECT_GT(STREAM_BURST_STEPS, 1u);
    for (const Particle* p : sim.particles) {
        EXPECT_GT(p->pos.y, 2.0);
        EXPECT_LT(p->pos.y, 5.0);
        EXPECT_LT(std::hypot(p->pos.x, p->pos.z), 1.6);
        EXPECT_EQ(p->vel.y, -STREAM_SPEED);
    }
    int steps = 0;
    while (stream.running && steps < 1000) {
        advanceStream(sim, stream);
        ++steps;
    }
    EXPECT_FALSE(stream.running);
    EXPECT_EQ(sim.particles.size(), 1000u);

    sim.setParameter(CONTROL_RATE, 1000);
    startScene(sim, SceneKind::STREAM, stream);
    advanceStream(sim, stream);
    EXPECT_EQ(sim.particles.size(), 1000u);
    EXPECT_FALSE(stream.running);
    // Another scene stops a stream.
    startScene(sim, SceneKind::STREAM, stream);
    startScene(sim, SceneKind::POUR, stream);
    advanceStream(sim, stream);
    EXPECT_TRUE(sim.particles.empty());
}

// Connected components of particles closer than sqrt(h).
int bodies(const Simulation& sim)
{
    return countBodies(sim.particles.size(), [&](size_t a, size_t b) {
        const Vec4 d = sim.particles[a]->pos - sim.particles[b]->pos;
        return dot(d, d) < sim.h;
    });
}

// Under gravity the ball falls onto the floor and lands as one body; the
// block starts at rest: without gravity it hardly moves in its first steps.
TEST_F(SceneStart, TheBallLandsAsOneBodyAndTheBlockStartsAtRest)
{
    startScene(sim, SceneKind::DROP, stream);
    sim.gravity = 0.01;
    for (int i = 0; i < 150; ++i) sim.step();
    EXPECT_EQ(sim.particles.size(), 1000u);
    EXPECT_LT(extentOf(sim).high.y, 1.5) << "it has not landed";
    EXPECT_GE(extentOf(sim).low.y, sim.particleRadius - 1e-3);
    EXPECT_EQ(bodies(sim), 1);

    startScene(sim, SceneKind::DAM_BREAK, stream);
    sim.gravity = 0.0;
    for (int i = 0; i < 10; ++i) sim.step();
    double fastest = 0.0;
    for (const Particle* p : sim.particles) fastest = std::max(fastest, length(p->vel));
    EXPECT_LT(fastest, 0.1);
    EXPECT_EQ(sim.particles.size(), 1000u);
}

TEST_F(SceneStart, ResizingThePoolEmptiesTheScene)
{
    sim.resizePool(4096);
    EXPECT_EQ(sim.maxParticles, 4096u);
    EXPECT_TRUE(sim.particles.empty());
    EXPECT_TRUE(sim.springs.empty());
    EXPECT_TRUE(sim.cells.empty());
    ASSERT_EQ(sim.pool.size(), 4096u);
    for (size_t i = 0; i < sim.pool.size(); ++i) EXPECT_EQ(sim.pool[i]->id, int(i));
    startScene(sim, SceneKind::DAM_BREAK, stream);
    EXPECT_EQ(sim.particles.size(), 4096u);
    sim.step();
    sim.resizePool(256);
    EXPECT_EQ(sim.pool.size(), 256u);
    EXPECT_TRUE(sim.particles.empty());
    EXPECT_TRUE(sim.springs.empty());
}

}  // namespace
