// The surface extraction: the fast one against the simple reference
// implementation, bit for bit and on any number of threads, over a table of
// clouds and levels; the cases that keep the old
// triangles, with their one-time message; and the properties the drawing
// relies on (triangles face out of the liquid, the field of coincident
// particles).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/scenes.h"
#include "sim/simulation.h"
#include "surface/marching_cubes.h"
#include "surface/surface_grid.h"
#include "tests/surface/reference_marching_cubes.h"

namespace {

// Moves particles from the front of the pool into the simulation at the
// given positions, as emission would.
void place(Simulation& sim, const std::vector<Vec4>& points)
{
    if (sim.pool.empty() && sim.particles.empty()) sim.allocateParticles();
    for (const Vec4& p : points) {
        Particle* q = sim.pool.front();
        sim.pool.erase(sim.pool.begin());
        q->pos = p;
        q->active = 1;
        sim.particles.push_back(q);
    }
}

std::vector<Vec4> uniformCloud(int count, double halfWidth, Vec4 centre, unsigned seed)
{
    std::mt19937 rng(seed);
    const auto u = [&] { return (rng() / 4294967296.0) * 2.0 - 1.0; };
    std::vector<Vec4> out;
    while (int(out.size()) < count) {
        const Vec4 p{u(), u(), u(), 0};
        out.push_back({centre.x + halfWidth * p.x, centre.y + halfWidth * p.y, centre.z + halfWidth * p.z, 0});
    }
    return out;
}

// A dense ball of particles, spaced about as a resting liquid is.
std::vector<Vec4> compactBlob(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    const auto u = [&] { return (rng() / 4294967296.0) * 2.0 - 1.0; };
    std::vector<Vec4> out;
    while (int(out.size()) < count) {
        const double x = u(), y = u(), z = u();
        if (x * x + y * y + z * z > 1.0) continue;
        out.push_back({1.1 * x + 0.05, 0.6 * y + 0.3, 1.1 * z - 0.1, 0});
    }
    return out;
}

// Particles strewn over a wide patch of the plane y = 0.
std::vector<Vec4> flatCloud(int count, unsigned seed)
{
    std::vector<Vec4> out = uniformCloud(count, 1.0, {0, 0, 0, 0}, seed);
    for (Vec4& p : out) {
        p.x *= 2.0;
        p.y = 0.0;
        p.z *= 1.7;
    }
    out.push_back({-2.0, 0.0, -1.7, 0});
    out.push_back({2.0, 0.0, 1.7, 0});
    return out;
}

// Every corner, edge middle and face centre of the box |x|, |y|, |z| <= 5,
// with a partner 0.3 inward so that each spot carries a surface.
std::vector<Vec4> boxFaceCloud()
{
    std::vector<Vec4> out;
    const double v[3] = {-5.0, 0.0, 5.0};
    for (double x : v)
        for (double y : v)
            for (double z : v) {
                if (x == 0.0 && y == 0.0 && z == 0.0) continue;
                out.push_back({x, y, z, 0});
                out.push_back({x * 0.94, y * 0.94, z * 0.94, 0});
            }
    return out;
}

// A block of particles on a jittered lattice, spaced as a resting liquid is.
std::vector<Vec4> latticeBlock(int nx, int ny, int nz, unsigned seed)
{
    std::mt19937 rng(seed);
    const auto jitter = [&] { return (rng() / 4294967296.0 - 0.5) * 0.05; };
    std::vector<Vec4> out;
    for (int j = 0; j < ny; ++j)
        for (int k = 0; k < nz; ++k)
            for (int i = 0; i < nx; ++i)
                out.push_back({-2.3 + 0.3 * i + jitter(), 0.15 + 0.3 * j + jitter(), -2.3 + 0.3 * k + jitter(), 0});
    return out;
}

SurfaceTriangle marker()
{
    SurfaceTriangle t;
    t.vertices[0].value = 42.0;
    return t;
}

::testing::AssertionResult sameTriangles(const std::vector<SurfaceTriangle>& fast,
                                         const std::vector<SurfaceTriangle>& reference)
{
    if (fast.size() != reference.size())
        return ::testing::AssertionFailure() << fast.size() << " triangles, reference " << reference.size();
    for (size_t t = 0; t < fast.size(); ++t)
        for (int v = 0; v < 3; ++v) {
            const FieldSample& a = fast[t].vertices[v];
            const FieldSample& b = reference[t].vertices[v];
            if (std::memcmp(&a, &b, sizeof a) != 0)
                return ::testing::AssertionFailure()
                       << "triangle " << t << " vertex " << v << ": pos (" << a.pos.x << ", " << a.pos.y << ", "
                       << a.pos.z << ") value " << a.value << ", reference (" << b.pos.x << ", " << b.pos.y << ", "
                       << b.pos.z << ") value " << b.value;
        }
    return ::testing::AssertionSuccess();
}

// What a call leaves in the list: new triangles, an empty list, or the old
// content untouched.
enum class Outcome { Triangles, Cleared, Kept };

struct Cloud {
    const char* name;
    std::function<void(Simulation&)> fill;
    double h, resolution, iso;
    Outcome outcome;
};

const double notANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(ExtractSurface, GivesExactlyTheReferenceTrianglesInTheSameOrder)
{
    const auto points = [](std::vector<Vec4> p) {
        return [p](Simulation& s) {
            s.maxParticles = std::max<uint32_t>(s.maxParticles, static_cast<uint32_t>(p.size()));
            s.allocateParticles();
            place(s, p);
        };
    };
    std::vector<Vec4> withNaN = compactBlob(60, 7);
    withNaN[20].y = notANumber;
    const Cloud clouds[] = {
        {"settled blob", pourSettledBlob, 0.8, 0.1, 1.5, Outcome::Triangles},
        {"compact blob", points(compactBlob(256, 1)), 0.8, 0.1, 1.5, Outcome::Triangles},
        // Large enough that layers are cut into parts of their rows.
        {"a block of 4096", points(latticeBlock(16, 16, 16, 15)), 0.8, 0.1, 1.5, Outcome::Triangles},
        {"compact blob, fine grid, short reach", points(compactBlob(256, 2)), 0.5, 0.05, 1.0, Outcome::Triangles},
        {"compact blob, coarse uneven grid", points(compactBlob(256, 3)), 1.1, 0.23, 2.0, Outcome::Triangles},
        {"spread over the whole box", points(uniformCloud(40, 4.99, {0, 0, 0, 0}, 4)), 0.8, 0.1, 0.5,
         Outcome::Triangles},
        {"two coincident particles", points({{0.3, -0.2, 0.1, 0}, {0.3, -0.2, 0.1, 0}}), 0.8, 0.1, 1.2,
         Outcome::Triangles},
        {"touching the box faces", points(boxFaceCloud()), 0.8, 0.1, 1.1, Outcome::Triangles},
        {"a particle whose y is not a number", points(withNaN), 0.8, 0.1, 1.2, Outcome::Triangles},
        // Layers too wide for the cell pass to keep: corners are worked out
        // where they are needed.
        {"flat and wide", points(flatCloud(30, 14)), 0.02, 0.01, 0.5, Outcome::Triangles},
        {"level below 0: every sample inside", points(compactBlob(100, 5)), 0.8, 0.1, -0.5, Outcome::Cleared},
        {"level 0: every empty sample hit exactly", points(compactBlob(30, 6)), 0.8, 0.1, 0.0, Outcome::Triangles},
        // The particle sits exactly on sample (9, 9, 9); sample (13, 9, 9) is
        // 0.4 = h / 2 away and holds exactly 0.5.
        {"level equal to a sample value", points({{0, 0, 0, 0}}), 0.8, 0.1, 0.5, Outcome::Triangles},
        {"single particle below the level", points({{1, 2, 3, 0}}), 0.8, 0.1, 1.5, Outcome::Cleared},
        {"level not a number", points(compactBlob(30, 6)), 0.8, 0.1, notANumber, Outcome::Cleared},
        {"no particles", points({}), 0.8, 0.1, 1.5, Outcome::Kept},
        {"a particle at infinity", points({{0, 0, 0, 0}, {std::numeric_limits<double>::infinity(), 0, 0, 0}}), 0.8, 0.1,
         0.5, Outcome::Kept},
        // Counts of 1: the grid has samples but no cells, so the list empties.
        {"a grid one sample wide", points({{0.5, 0.5, 0.5, 0}}), -0.05, 0.1, 0.5, Outcome::Cleared},
        {"resolution 0", points(compactBlob(10, 8)), 0.8, 0.0, 1.5, Outcome::Kept},
        {"negative resolution", points(compactBlob(10, 8)), 0.8, -0.1, 1.5, Outcome::Kept},
        {"h far below 0", points(compactBlob(10, 8)), -100.0, 0.1, 1.5, Outcome::Kept},
        {"h 0", points(compactBlob(10, 8)), 0.0, 0.1, 0.5, Outcome::Cleared},
        {"grid above the sample limit", points(uniformCloud(10, 4, {0, 0, 0, 0}, 9)), 0.8, 0.002, 1.5, Outcome::Kept},
    };
    testing::internal::CaptureStderr();  // the refusals' messages are checked elsewhere
    for (const Cloud& c : clouds) {
        SCOPED_TRACE(c.name);
        Simulation sim;
        c.fill(sim);
        sim.h = c.h;
        sim.mcResolution = c.resolution;
        sim.mcIsoLevel = c.iso;

        std::vector<SurfaceTriangle> reference = {marker()};
        referenceExtractSurface(sim, MAX_SURFACE_SAMPLES, reference);
        sim.triangles = {marker()};
        sim.extractSurface();
        EXPECT_TRUE(sameTriangles(sim.triangles, reference));
        const Outcome got = sim.triangles.empty()                        ? Outcome::Cleared
                            : sim.triangles[0].vertices[0].value == 42.0 ? Outcome::Kept
                                                                         : Outcome::Triangles;
        EXPECT_EQ(got, c.outcome);

        // A second call on the same workspace gives the same surface again.
        sim.extractSurface();
        EXPECT_TRUE(sameTriangles(sim.triangles, reference));

        // So does every number of threads: the grid is cut differently for
        // each, and one workspace serves them all in turn.
        std::vector<Vec4> positions;
        for (const Particle* p : sim.particles) positions.push_back(p->pos);
        SurfaceWorkspace workspace;
        for (const unsigned threads : {1u, 2u, 5u, 16u, 1u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            workspace.threads = threads;
            std::vector<SurfaceTriangle> triangles = {marker()};
            extractSurface(positions, SurfaceSettings{c.h, c.resolution, c.iso}, workspace, triangles);
            EXPECT_TRUE(sameTriangles(triangles, reference));
            extractSurface(positions, SurfaceSettings{c.h, c.resolution, c.iso}, workspace, triangles);
            EXPECT_TRUE(sameTriangles(triangles, reference));
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST(ExtractSurface, LevelEqualToASampleValueUsesThatSampleItself)
{
    Simulation sim;
    place(sim, {{0, 0, 0, 0}});
    sim.mcIsoLevel = 0.5;
    sim.extractSurface();
    bool found = false;
    for (const SurfaceTriangle& t : sim.triangles)
        for (const FieldSample& v : t.vertices)
            found |= v.pos.x == 0.4 && v.pos.y == 0.0 && v.pos.z == 0.0 && v.value == 0.5;
    EXPECT_TRUE(found);
}

TEST(ExtractSurface, KeepsTheTrianglesAndSaysWhyOncePerCause)
{
    struct Refusal {
        const char* name;
        double h, resolution;
        const char* says;  // nullptr: a cause already reported, so nothing is said
    };
    const Refusal refusals[] = {
        {"resolution 0", 0.8, 0.0, "not a finite number"},
        {"resolution not a number", 0.8, notANumber, nullptr},
        {"negative resolution", 0.8, -0.1, "not a positive number"},
        {"h far below 0", -100.0, 0.1, nullptr},
        {"tiny resolution", 0.8, 1e-4, "above the limit of 33554432"},
    };
    Simulation sim;
    place(sim, compactBlob(60, 11));
    sim.extractSurface();
    const std::vector<SurfaceTriangle> before = sim.triangles;
    ASSERT_FALSE(before.empty());

    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        sim.h = r.h;
        sim.mcResolution = r.resolution;
        testing::internal::CaptureStderr();
        sim.extractSurface();
        sim.extractSurface();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(sameTriangles(sim.triangles, before));
        // The first refusal for a cause says why in one line; repeats are quiet.
        if (r.says) {
            EXPECT_NE(said.find(r.says), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }

    // Emptied of particles, the simulation keeps the last surface too.
    sim.h = 0.8;
    sim.mcResolution = 0.1;
    sim.particles.clear();
    sim.extractSurface();
    EXPECT_TRUE(sameTriangles(sim.triangles, before));
}

TEST(ExtractSurface, APausedStepKeepsTheSurface)
{
    Simulation sim;
    place(sim, compactBlob(50, 12));
    sim.extractSurface();
    const std::vector<SurfaceTriangle> before = sim.triangles;
    ASSERT_FALSE(before.empty());
    for (Particle* p : sim.particles) p->pos.x += 0.5;
    sim.mcEnabled = 1;
    sim.paused = 1;
    sim.step();
    EXPECT_TRUE(sameTriangles(sim.triangles, before));
}

// The winding normal of each triangle points the way its vertex normals do:
// out of the liquid, so that back-face culling shows the outer side.
TEST(ExtractSurface, TrianglesFaceOutOfTheLiquid)
{
    Simulation sim;
    place(sim, compactBlob(256, 13));
    sim.extractSurface();
    ASSERT_GT(sim.triangles.size(), 1000u);
    int checked = 0;
    for (const SurfaceTriangle& t : sim.triangles) {
        const Vec4 &p0 = t.vertices[0].pos, &p1 = t.vertices[1].pos, &p2 = t.vertices[2].pos;
        const double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
        const double bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
        const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        if (std::sqrt(nx * nx + ny * ny + nz * nz) < 1e-9) continue;  // degenerate: a vertex snapped to a corner
        double mx = 0, my = 0, mz = 0;
        for (const FieldSample& v : t.vertices) {
            mx += v.normal.x;
            my += v.normal.y;
            mz += v.normal.z;
        }
        EXPECT_GT(nx * mx + ny * my + nz * mz, 0.0);
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(ExtractSurface, TwoParticlesAtOnePointGiveRootTwoTimesTheField)
{
    const auto fieldAtParticle = [](int copies) {
        const std::vector<Vec4> points(copies, Vec4{0.33, 0.21, -0.07, 0});
        const SurfaceSettings settings;  // h 0.8, resolution 0.1, level 1.5
        SurfaceGrid grid;
        std::string why;
        EXPECT_EQ(surfaceGridFor(points, settings.h, settings.resolution, grid, why), SurfaceRefusal::None);
        SurfaceWorkspace ws;
        EXPECT_TRUE(prepareWorkspace(grid, ws));
        computeField(points, settings.h, settings.isoLevel, grid, ws);
        // The point is h + resolution in from the grid's low corner.
        std::vector<double> values;
        for (int64_t j = 0; j < grid.ny; ++j)
            for (int64_t k = 0; k < grid.nz; ++k)
                for (int64_t i = 0; i < grid.nx; ++i) values.push_back(sampleValue(ws, grid, i, j, k));
        return values;
    };
    const std::vector<double> one = fieldAtParticle(1), two = fieldAtParticle(2);
    ASSERT_EQ(one.size(), two.size());
    double peak = 0;
    for (size_t s = 0; s < one.size(); ++s) {
        EXPECT_NEAR(two[s], std::sqrt(2.0) * one[s], 1e-15);
        peak = std::max(peak, one[s]);
    }
    EXPECT_GT(peak, 0.9);
    EXPECT_LE(peak, 1.0);
}

// The samples are stored only where points reach, not over the whole grid,
// and storage left by a large surface is given back once the surface is
// small again, on one thread and on several.
TEST(ExtractSurface, KeepsStorageForTheOccupiedSamplesOnly)
{
    const SurfaceSettings settings;  // h 0.8, resolution 0.1: a point reaches within 17 samples a side
    const double cube = 17.0 * 17.0 * 17.0;
    for (const unsigned threads : {1u, 6u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        SurfaceWorkspace ws;
        ws.threads = threads;
        std::vector<SurfaceTriangle> triangles;

        // Two points at opposite corners of the box: a grid of about 116^3
        // samples, of which each point reaches fewer than 17^3.
        const std::vector<Vec4> corners = {
            {-4.9, -4.9, -4.9, 0}, {4.9, 4.9, 4.9, 0}, {-4.9, -4.9, -4.9, 0}, {4.9, 4.9, 4.9, 0}};
        extractSurface(corners, SurfaceSettings{0.8, 0.1, 0.5}, ws, triangles);
        EXPECT_FALSE(triangles.empty());
        EXPECT_LE(static_cast<double>(ws.valueCapacity), 1.25 * 2.0 * cube);

        extractSurface(latticeBlock(16, 16, 16, 16), settings, ws, triangles);
        const size_t peakValues = ws.valueCapacity;
        const size_t peakTriangles = triangles.capacity();
        EXPECT_GT(peakValues, size_t{200000});
        EXPECT_GT(triangles.size(), size_t{10000});

        const std::vector<Vec4> small = compactBlob(40, 17);
        extractSurface(small, settings, ws, triangles);
        EXPECT_FALSE(triangles.empty());
        EXPECT_LE(static_cast<double>(ws.valueCapacity), 1.25 * 40.0 * cube);
        EXPECT_LT(ws.valueCapacity, peakValues / 4);
        // The list in the caller's hands, and the one kept for the next call.
        extractSurface(small, settings, ws, triangles);
        EXPECT_LT(triangles.capacity(), peakTriangles / 4);
        EXPECT_LT(ws.ownTriangles.capacity(), peakTriangles / 4);
    }
}
