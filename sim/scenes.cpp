// The scenes that fill the pool at once, and the lattice spacing that puts a
// block of liquid at rest density.
//
// A block or a ball is a set of points of a cubic lattice inside the room
// the liquid has: above the floor (particle centres at y >= particleRadius)
// and inside the tank's walls and the box's top (5 - particleRadius). The
// dam break takes the lattice points nearest one corner of the floor in
// cube-shaped shells, so its block is a cube until it reaches the top and
// then widens; the drop takes the points nearest the ball's centre, so a
// ball too big for the box is cut flat where the box ends. Every point gets
// a small jitter from the generator, which breaks the lattice's symmetry as
// a real liquid would; the generator is seeded by the scene, so that a scene
// is the same every time it starts.
#include "sim/scenes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/report.h"

namespace {

const double PI = 3.14159265358979323846;
// The seed of the generator for scene kind k is SCENE_SEED + k.
const uint32_t SCENE_SEED = 1700;
// The jitter of a lattice point, each coordinate within +-JITTER * spacing.
const double JITTER = 0.02;
// The gap between the dropped ball and the floor.
const double DROP_HEIGHT = 1.0;
// The stream's source above the floor, and the widest its column starts.
const double STREAM_HEIGHT = 3.5;
const double STREAM_MAX_RADIUS = 1.5;

// The density at a point of a cubic lattice of spacing s: the kernel
// (1 - r / h)^2 summed over the other lattice points closer than sqrt(h), as
// the density stage sums it over its neighbours.
double latticeDensity(double s, double h)
{
    const double radius2 = h;
    const int n = static_cast<int>(std::floor(std::sqrt(h) / s));
    double rho = 0.0;
    for (int i = -n; i <= n; ++i) {
        for (int j = -n; j <= n; ++j) {
            for (int k = -n; k <= n; ++k) {
                if (i == 0 && j == 0 && k == 0) continue;
                const double r2 = s * s * (i * i + j * j + k * k);
                if (!(r2 < radius2)) continue;
                const double q = 1.0 - std::sqrt(r2) / h;
                rho += q * q;
            }
        }
    }
    return rho;
}

struct LatticePoint {
    int i, j, k;     // lattice indices (j upward)
    double order;    // taken in increasing order
};

// The points sorted by order, then from the bottom up, then by z and x.
void sortPoints(std::vector<LatticePoint>& points)
{
    std::sort(points.begin(), points.end(), [](const LatticePoint& a, const LatticePoint& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.j != b.j) return a.j < b.j;
        if (a.k != b.k) return a.k < b.k;
        return a.i < b.i;
    });
}

double jitter(double s) { return (drawRandom() / 32767.0 - 0.5) * 2.0 * JITTER * s; }

// The room for particle centres: |x|, |z| <= side, bottom <= y <= top.
struct Room {
    double side, bottom, top;
};

Room roomOf(const Simulation& sim)
{
    const double r = sim.particleRadius;
    return Room{5.0 - r, r, 5.0 - r};
}

// Lattice points along one axis from `from` while at most `to`, a spacing apart.
int pointsAlong(double from, double to, double s)
{
    if (!(to >= from)) return 0;
    return static_cast<int>(std::floor((to - from) / s)) + 1;
}

// Adds the points to the scene, each at origin + s * (i, j, k) and jittered,
// at rest, until the pool is empty.
void placePoints(Simulation& sim, const std::vector<LatticePoint>& points, const Vec4& origin, double s)
{
    for (const LatticePoint& p : points) {
        if (sim.pool.empty()) break;
        const double x = origin.x + s * p.i + jitter(s);
        const double y = origin.y + s * p.j + jitter(s);
        const double z = origin.z + s * p.k + jitter(s);
        sim.addParticle(Vec4{x, y, z, 1.0}, Vec4{});
    }
}

void reportShortfall(const char* scene, size_t placed, uint32_t pool)
{
    if (placed >= pool) return;
    report(std::string("scene \"") + scene + "\"",
           "only " + std::to_string(placed) + " of the pool's " + std::to_string(pool) +
               " particles fit inside the box at the lattice spacing of the current H and Rho0");
}

// A block growing from the floor's corner at (-side, -side) in cube-shaped
// shells, the lowest layers of a shell first.
void buildDamBreak(Simulation& sim, double s)
{
    const Room room = roomOf(sim);
    const double half = 0.5 * s;
    const Vec4 origin{-room.side + half, room.bottom + half, -room.side + half, 1.0};
    const int nx = pointsAlong(origin.x, room.side - half, s);
    const int ny = pointsAlong(origin.y, room.top - half, s);
    const int nz = nx;
    const uint64_t wanted = sim.pool.size();
    // The smallest shell that holds the pool, or the whole room.
    int m = 0;
    auto within = [&](int shell) {
        const uint64_t e = static_cast<uint64_t>(shell) + 1;
        return std::min<uint64_t>(e, nx) * std::min<uint64_t>(e, ny) * std::min<uint64_t>(e, nz);
    };
    while (within(m) < wanted && (m + 1 < nx || m + 1 < ny)) ++m;
    std::vector<LatticePoint> points;
    for (int j = 0; j < std::min(m + 1, ny); ++j)
        for (int k = 0; k < std::min(m + 1, nz); ++k)
            for (int i = 0; i < std::min(m + 1, nx); ++i)
                points.push_back(LatticePoint{i, j, k, static_cast<double>(std::max({i, j, k}))});
    sortPoints(points);
    placePoints(sim, points, origin, s);
    reportShortfall("Dam break", points.size(), static_cast<uint32_t>(wanted));
}

// A ball of the pool's volume, DROP_HEIGHT above the floor where the box has
// room for it, the lattice points nearest its centre.
void buildDrop(Simulation& sim, double s)
{
    const Room room = roomOf(sim);
    const uint64_t wanted = sim.pool.size();
    const double radius = s * std::cbrt(3.0 * static_cast<double>(wanted) / (4.0 * PI));
    double centreY = std::min(room.bottom + radius + DROP_HEIGHT, room.top - radius);
    centreY = std::max(centreY, room.bottom + radius);
    const Vec4 origin{0.0, centreY, 0.0, 1.0};
    // Lattice indices inside the room, about the centre.
    const int lowX = -static_cast<int>(std::floor(room.side / s));
    const int highX = -lowX;
    const int lowY = -static_cast<int>(std::floor((centreY - room.bottom) / s));
    const int highY = static_cast<int>(std::floor((room.top - centreY) / s));
    // Points within a little more than the ball's radius; all of the room
    // when the box cuts the ball.
    int reach = static_cast<int>(std::ceil(radius / s)) + 2;
    std::vector<LatticePoint> points;
    for (;;) {
        points.clear();
        for (int j = std::max(lowY, -reach); j <= std::min(highY, reach); ++j)
            for (int k = std::max(lowX, -reach); k <= std::min(highX, reach); ++k)
                for (int i = std::max(lowX, -reach); i <= std::min(highX, reach); ++i)
                    points.push_back(LatticePoint{i, j, k, static_cast<double>(i * i + j * j + k * k)});
        const bool wholeRoom = reach >= highX && reach >= -lowY && reach >= highY;
        if (points.size() >= wanted || wholeRoom) break;
        reach *= 2;
    }
    sortPoints(points);
    placePoints(sim, points, origin, s);
    reportShortfall("Drop", points.size(), static_cast<uint32_t>(wanted));
}

// One burst of the stream: `rate` particles (as a pour reads it) in a disc
// under the source, spread over the length the stream moves between two
// bursts, all moving down at STREAM_SPEED. The disc is wide enough for the
// column to start at rest density.
void pourBurst(Simulation& sim)
{
    const uint32_t count = static_cast<uint32_t>(sim.rate);
    const double s = restSpacing(sim.h, sim.rho0);
    const double length = STREAM_SPEED * std::fabs(sim.dt) * STREAM_BURST_STEPS;
    double radius = STREAM_MAX_RADIUS;
    if (s > 0.0 && length > 0.0) {
        const double area = static_cast<double>(count) * s * s * s / length;
        radius = std::min(std::sqrt(area / PI), STREAM_MAX_RADIUS);
    }
    if (!std::isfinite(radius)) radius = STREAM_MAX_RADIUS;
    const double top = roomOf(sim).bottom + STREAM_HEIGHT;
    for (uint32_t n = 0; n < count && !sim.pool.empty(); ++n) {
        const double angle = drawRandom() / 32767.0 * 2.0 * PI;
        const double rho = radius * std::sqrt(drawRandom() / 32767.0);
        const double along = drawRandom() / 32767.0 * length;
        sim.addParticle(Vec4{rho * std::cos(angle), top + along, rho * std::sin(angle), 1.0},
                        Vec4{0.0, -STREAM_SPEED, 0.0, 0.0});
    }
}

}  // namespace

double restSpacing(double h, double rho0)
{
    if (!(h > 0.0) || !(rho0 > 0.0) || !std::isfinite(h) || !std::isfinite(rho0)) return 0.0;
    // The continuum's estimate, rho0 = 4 pi h^3 / (30 s^3) for the part
    // within h, brackets the answer; the density falls as the spacing grows
    // (but for the small share of points between h and sqrt(h)), and there is
    // no neighbour at all beyond sqrt(h).
    const double estimate = std::cbrt(4.0 * PI * h * h * h / (30.0 * rho0));
    // The search looks at most MAX_REACH points along each axis from a
    // point: finer lattices than that are not searched (while h is small,
    // the points between h and sqrt(h) weigh ever more).
    const double MAX_REACH = 40.0;
    double high = std::sqrt(h) * 1.0000001;
    double low = std::max(0.25 * estimate, std::sqrt(h) / MAX_REACH);
    if (!(low < high)) return 0.0;
    if (latticeDensity(low, h) < rho0) return 0.0;
    for (int n = 0; n < 60; ++n) {
        const double mid = 0.5 * (low + high);
        if (latticeDensity(mid, h) >= rho0)
            low = mid;
        else
            high = mid;
    }
    return low;
}

void startScene(Simulation& sim, SceneKind kind, StreamSource& stream)
{
    sim.reset();
    stream = StreamSource{};
    if (kind == SceneKind::POUR) return;
    seedRandom(SCENE_SEED + static_cast<uint32_t>(kind));
    sim.floorEnabled = 1;
    // Without gravity nothing would fall, break or pour down: the scenes
    // bring their own where there is none, and keep the user's otherwise.
    if (sim.gravity == 0.0) sim.gravity = SCENE_GRAVITY;
    if (kind == SceneKind::STREAM) {
        stream.running = true;
        return;
    }
    const double s = restSpacing(sim.h, sim.rho0);
    if (!(s > 0.0)) {
        report(std::string("scene \"") + SCENE_NAMES[static_cast<int>(kind)] + "\"",
               "no lattice spacing gives the rest density " + std::to_string(sim.rho0) + " at H " +
                   std::to_string(sim.h) + "; the scene stays empty");
        return;
    }
    if (kind == SceneKind::DAM_BREAK) {
        sim.tankEnabled = 1;
        buildDamBreak(sim, s);
    } else {
        buildDrop(sim, s);
    }
}

void advanceStream(Simulation& sim, StreamSource& stream)
{
    if (!stream.running) return;
    if (sim.pool.empty()) {
        stream.running = false;
        return;
    }
    if (stream.stepsToNextBurst > 0) {
        --stream.stepsToNextBurst;
        return;
    }
    pourBurst(sim);
    stream.stepsToNextBurst = STREAM_BURST_STEPS - 1;
    if (sim.pool.empty()) stream.running = false;
}
