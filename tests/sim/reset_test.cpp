// Resetting the scene: after pours, steps, springs, escapes and a surface,
// reset() leaves what a freshly allocated Simulation has, keeps every
// parameter, leaves the random generator alone, and pours afterwards exactly
// as after start-up.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

// The first difference in what the two scenes hold, or an empty string:
// particles and pool (ids, fields bit for bit, markers, spring lists),
// springs, cells and triangles.
std::string sceneDifference(const Simulation& a, const Simulation& b)
{
    auto sameRecord = [](const Particle& p, const Particle& q) {
        if (p.id != q.id || p.active != q.active || p.viscosityDone != q.viscosityDone ||
            p.springDone != q.springDone || p.springs.size() != q.springs.size())
            return false;
        if (!sameBits(p.pos, q.pos) || !sameBits(p.prevPos, q.prevPos) || !sameBits(p.vel, q.vel) ||
            !sameBits(p.cell, q.cell))
            return false;
        for (auto s = p.springs.begin(), t = q.springs.begin(); s != p.springs.end(); ++s, ++t)
            if ((*s)->a->id != (*t)->a->id || (*s)->b->id != (*t)->b->id) return false;
        return true;
    };
    std::ostringstream out;
    if (a.particles.size() != b.particles.size()) return "particle count";
    for (size_t i = 0; i < a.particles.size(); ++i)
        if (!sameRecord(*a.particles[i], *b.particles[i])) return (out << "particle " << i, out.str());
    if (a.pool.size() != b.pool.size()) return "pool size";
    for (size_t i = 0; i < a.pool.size(); ++i)
        if (!sameRecord(*a.pool[i], *b.pool[i])) return (out << "pool record " << i, out.str());
    if (a.springs.size() != b.springs.size()) return "spring count";
    for (auto s = a.springs.begin(), t = b.springs.begin(); s != a.springs.end(); ++s, ++t)
        if ((*s)->a->id != (*t)->a->id || (*s)->b->id != (*t)->b->id || (*s)->restLength != (*t)->restLength)
            return "springs";
    if (a.cells.size() != b.cells.size()) return "cell count";
    for (auto c = a.cells.begin(), d = b.cells.begin(); c != a.cells.end(); ++c, ++d) {
        if (c->first != d->first || !sameBits(c->second.coords, d->second.coords)) return "cell map";
        if (c->second.members.size() != d->second.members.size()) return "cell members";
        for (auto m = c->second.members.begin(), n = d->second.members.begin(); m != c->second.members.end(); ++m, ++n)
            if ((*m)->id != (*n)->id) return "cell member order";
    }
    if (a.triangles.size() != b.triangles.size()) return "triangle count";
    if (!a.triangles.empty() &&
        std::memcmp(a.triangles.data(), b.triangles.data(), a.triangles.size() * sizeof(SurfaceTriangle)) != 0)
        return "triangles";
    return "";
}

// Constants a user might have changed, set on both simulations alike.
void changeConstants(Simulation& s)
{
    s.setParameter(CONTROL_GRAVITY, 0.02);
    s.setParameter(CONTROL_VEL_AMP, 0.4);  // fast enough for some to leave the box
    s.setParameter(CONTROL_MC_ENABLED, 1);
    s.setParameter(CONTROL_K_SPRING, 0.35);
}

TEST(Reset, LeavesAFreshlyAllocatedSceneAndKeepsTheConstants)
{
    Simulation used;
    used.allocateParticles();
    changeConstants(used);
    for (int burst = 0; burst < 8; ++burst) {
        seedRandom(40u + burst);
        // Every other burst at the edge of the box, so that some leave it.
        used.emitParticles(frontCameraMatrix(), burst % 2 == 0 ? -4.9 : 0.2 * burst, 0.3);
        for (int i = 0; i < 15; ++i) used.step();
    }
    // What reset has to undo: springs, escaped records back in the pool out
    // of id order, a surface, a cell map, markers set by the last step.
    ASSERT_FALSE(used.springs.empty());
    ASSERT_LT(used.particles.size(), 96u) << "nobody escaped";
    ASSERT_FALSE(used.triangles.empty());
    ASSERT_FALSE(used.cells.empty());
    used.setParameter(CONTROL_PAUSED, 1);
    const std::vector<double> constants = parameters(used);

    used.reset();

    Simulation fresh;
    fresh.allocateParticles();
    EXPECT_EQ(sceneDifference(used, fresh), "");
    ASSERT_EQ(used.pool.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(used.pool[i]->id, i);
    EXPECT_EQ(parameters(used), constants);
    EXPECT_EQ(used.paused, 1);
}

TEST(Reset, LeavesTheRandomGeneratorWhereItWas)
{
    Simulation sim;
    sim.allocateParticles();
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    seedRandom(77);
    sim.reset();
    const int afterReset = drawRandom();
    seedRandom(77);
    EXPECT_EQ(afterReset, drawRandom());
}

// A reset scene pours and runs exactly as one just started with the same
// constants, down to the last bit.
TEST(Reset, PouringAfterwardsWorksAsAfterStartUp)
{
    Simulation used;
    used.allocateParticles();
    changeConstants(used);
    seedRandom(3);
    for (int burst = 0; burst < 5; ++burst) {
        used.emitParticles(frontCameraMatrix(), 0.2, 0.0);
        for (int i = 0; i < 20; ++i) used.step();
    }
    used.reset();

    Simulation fresh;
    fresh.allocateParticles();
    changeConstants(fresh);
    for (int burst = 0; burst < 4; ++burst) {
        for (Simulation* s : {&used, &fresh}) {
            seedRandom(500u + burst);
            s->emitParticles(frontCameraMatrix(), -0.3, 0.4);
            for (int i = 0; i < 10; ++i) s->step();
        }
        ASSERT_EQ(sceneDifference(used, fresh), "") << "burst " << burst;
    }
    EXPECT_FALSE(used.springs.empty());
    EXPECT_FALSE(used.triangles.empty());
}

}  // namespace
