// Pouring: which records leave the pool, the random draws, and where the
// particles land through the inverted camera transform.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

using Emission = SimFixture;

std::vector<int> ids(const std::vector<Particle*>& v)
{
    std::vector<int> out;
    for (const Particle* p : v) out.push_back(p->id);
    return out;
}

bool listedUnderItsCell(const CellMap& cells, const Particle* p)
{
    const auto range = cells.equal_range(cellKey(p->cell.x, p->cell.y, p->cell.z));
    for (auto it = range.first; it != range.second; ++it) {
        const GridCell& c = it->second;
        if (c.coords.x != p->cell.x || c.coords.y != p->cell.y || c.coords.z != p->cell.z) continue;
        for (const Particle* m : c.members)
            if (m == p) return true;
    }
    return false;
}

// How many values a burst drew since seedRandom(seed): where the next three
// values of the generator first appear in its sequence from that seed.
int drawsSince(uint32_t seed)
{
    const int next[3] = {drawRandom(), drawRandom(), drawRandom()};
    seedRandom(seed);
    std::vector<int> sequence;
    for (int n = 0; n < 4000; ++n) sequence.push_back(drawRandom());
    for (size_t n = 0; n + 2 < sequence.size(); ++n)
        if (sequence[n] == next[0] && sequence[n + 1] == next[1] && sequence[n + 2] == next[2]) return int(n);
    return -1;
}

TEST_F(Emission, FirstClickTakesTheFrontOfThePool)
{
    seedRandom(7);
    sim.emitParticles(frontCameraMatrix(), 0.1, 0.2);
    EXPECT_EQ(ids(sim.particles), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(sim.pool.size(), 244u);
    EXPECT_EQ(sim.pool.front()->id, 12);
    for (const Particle* p : sim.particles) {
        EXPECT_EQ(p->active, 1);
        EXPECT_TRUE(p->springs.empty());
        EXPECT_EQ(p->viscosityDone, 0);
        EXPECT_EQ(p->cell.x, std::floor(p->pos.x / sim.cubeSpacing));
        EXPECT_EQ(p->cell.y, std::floor(p->pos.y / sim.cubeSpacing));
        EXPECT_EQ(p->cell.z, std::floor(p->pos.z / sim.cubeSpacing));
        EXPECT_TRUE(listedUnderItsCell(sim.cells, p));
    }
    EXPECT_EQ(drawsSince(7), 72);
}

TEST_F(Emission, ASmallPoolEmitsWhatItHas)
{
    sim.setParameter(12, 251);
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    sim.setParameter(12, 12);
    seedRandom(3);
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    EXPECT_EQ(sim.particles.size(), 256u);
    EXPECT_TRUE(sim.pool.empty());
    EXPECT_EQ(drawsSince(3), 30);

    // An empty pool draws nothing and changes nothing.
    seedRandom(4);
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    EXPECT_EQ(sim.particles.size(), 256u);
    EXPECT_EQ(drawsSince(4), 0);
}

TEST_F(Emission, RateZeroDrawsNothing)
{
    sim.setParameter(12, 0);
    seedRandom(5);
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    EXPECT_TRUE(sim.particles.empty());
    EXPECT_TRUE(sim.cells.empty());
    EXPECT_EQ(drawsSince(5), 0);
}

// A negative rate reads as a huge count and empties the pool.
TEST_F(Emission, NegativeRateEmptiesThePool)
{
    sim.setParameter(12, -1);
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    EXPECT_EQ(sim.particles.size(), 256u);
    EXPECT_TRUE(sim.pool.empty());
}

// Both camera angles 0, posAmp and velAmp 0: the eye-space centre
// (1.1, -0.55) lands every particle of the burst on (1.1, 0.45, 0), 1 higher
// in the world, with zero velocity.
TEST_F(Emission, CameraCaseLandsOnTheClickedPoint)
{
    sim.posAmp = 0.0;
    sim.velAmp = 0.0;
    sim.emitParticles(frontCameraMatrix(), 1.1, -0.55);
    ASSERT_EQ(sim.particles.size(), 12u);
    for (const Particle* p : sim.particles) {
        EXPECT_EQ(p->pos.x, 1.1);
        EXPECT_EQ(p->pos.y, -0.55 + 1.0);
        EXPECT_EQ(p->pos.z, 0.0);
        EXPECT_EQ(p->pos.w, 1.0);
        EXPECT_DOUBLE_EQ(p->pos.x, 1.1);
        EXPECT_DOUBLE_EQ(p->pos.y, 0.45);
        EXPECT_EQ(p->vel.x, 0.0);
        EXPECT_EQ(p->vel.y, 0.0);
        EXPECT_EQ(p->vel.z, 0.0);
    }
    EXPECT_EQ(sim.cells.size(), 1u);
}

// The camera turned 90 degrees about y: the pivot search must swap rows, and
// the exact inverse maps the clicked point to (0, y, x) of the click.
TEST_F(Emission, TurnedCameraNeedsRowSwaps)
{
    const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, -1, -5, 1};
    sim.posAmp = 0.0;
    sim.emitParticles(turned, 1.1, -0.55);
    ASSERT_EQ(sim.particles.size(), 12u);
    const Particle* p = sim.particles.front();
    EXPECT_EQ(p->pos.x, 0.0);
    EXPECT_EQ(p->pos.y, -0.55 + 1.0);
    EXPECT_EQ(p->pos.z, 1.1);
}

// A general camera: the emitted point, taken back through the modelview
// matrix, is the eye-space click point at depth -5, to float precision.
TEST_F(Emission, InverseUndoesAGeneralCamera)
{
    const double ay = 30.0 * M_PI / 180.0;
    const double ax = 20.0 * M_PI / 180.0;
    // Translate(0, -1, -5) * RotateY(ay) * RotateX(ax), column-major.
    const double cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
    const double rows[3][3] = {{cy, sy * sx, sy * cx}, {0, cx, -sx}, {-sy, cy * sx, cy * cx}};
    float m[16] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[4 * c + r] = static_cast<float>(rows[r][c]);
    m[13] = -1;
    m[14] = -5;
    m[15] = 1;
    sim.posAmp = 0.0;
    sim.emitParticles(m, 1.1, -0.55);
    ASSERT_EQ(sim.particles.size(), 12u);
    const Vec4 w = sim.particles.front()->pos;
    const double eye[3] = {m[0] * w.x + m[4] * w.y + m[8] * w.z + m[12], m[1] * w.x + m[5] * w.y + m[9] * w.z + m[13],
                           m[2] * w.x + m[6] * w.y + m[10] * w.z + m[14]};
    EXPECT_NEAR(eye[0], 1.1, 1e-5);
    EXPECT_NEAR(eye[1], -0.55, 1e-5);
    EXPECT_NEAR(eye[2], -5.0, 1e-5);
}

// A matrix without an inverse pours nothing and draws nothing.
TEST_F(Emission, SingularMatrixPoursNothing)
{
    const float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, -1, -5, 1};
    seedRandom(9);
    testing::internal::CaptureStderr();
    sim.emitParticles(flat, 0.0, 0.0);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("cannot be inverted"), std::string::npos);
    EXPECT_TRUE(sim.particles.empty());
    EXPECT_EQ(sim.pool.size(), 256u);
    EXPECT_TRUE(sim.cells.empty());
    EXPECT_EQ(drawsSince(9), 0);
}

// Every velocity component lies within velAmp / 2; every position within
// posAmp * sqrt(2) of the clicked point (the offset is rho sqrt(1 + cos^2)).
TEST_F(Emission, SpreadStaysWithinItsBounds)
{
    sim.velAmp = 0.5;
    sim.posAmp = 0.3;
    sim.setParameter(12, 256);
    seedRandom(11);
    sim.emitParticles(frontCameraMatrix(), 1.1, -0.55);
    ASSERT_EQ(sim.particles.size(), 256u);
    double widest = 0.0;
    for (const Particle* p : sim.particles) {
        for (double v : {p->vel.x, p->vel.y, p->vel.z}) {
            EXPECT_GE(v, -0.25);
            EXPECT_LE(v, 0.25);
        }
        const double dx = p->pos.x - 1.1, dy = p->pos.y - 0.45, dz = p->pos.z;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_LE(r, 0.3 * std::sqrt(2.0) + 1e-9);
        widest = std::max(widest, r);
    }
    EXPECT_GT(widest, 0.3);  // reaches beyond a ball of radius posAmp
}

// Emission divides by the spacing; rehash multiplies by its reciprocal. At
// x = 3.3 with spacing 0.1 they differ: 3.3 / 0.1 lies just below 33.
TEST_F(Emission, CellIsFoundByDivision)
{
    sim.cubeSpacing = 0.1;
    sim.posAmp = 0.0;
    sim.setParameter(12, 1);
    sim.emitParticles(frontCameraMatrix(), 3.3, 0.0);
    Particle* p = sim.particles.front();
    ASSERT_EQ(p->pos.x, 3.3);
    EXPECT_EQ(p->cell.x, 32.0);
    sim.rehash();
    EXPECT_EQ(p->cell.x, 33.0);
    EXPECT_TRUE(listedUnderItsCell(sim.cells, p));
    EXPECT_EQ(sim.cells.size(), 1u);
}

// Records that came back from removal are poured in the order they came back.
TEST_F(Emission, ReturnedRecordsArePouredInReturnOrder)
{
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    sim.particles[3]->pos.x = 6.0;
    sim.particles[1]->pos.x = -6.0;
    sim.particles[3]->pos.y = 6.0;
    sim.removeEscapedParticles();
    ASSERT_EQ(ids(std::vector<Particle*>(sim.pool.end() - 2, sim.pool.end())), (std::vector<int>{1, 3}));
    sim.setParameter(12, 246);
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    ASSERT_EQ(sim.particles.size(), 256u);
    EXPECT_EQ(sim.particles[254]->id, 1);
    EXPECT_EQ(sim.particles[255]->id, 3);
    EXPECT_EQ(sim.particles[253]->id, 255);
}

}  // namespace
