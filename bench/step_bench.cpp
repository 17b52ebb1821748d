// The cost of one time step at 256, 1,024, 4,096 and 16,384 particles, on
// one thread and on every core, with each stage's share of it.
//
// Each scene is a resting drop: a cube of particles 0.3 apart (about the
// spacing the pressure settles at) around the origin, without gravity or
// floor, left to settle for 300 steps before it is timed. The same spacing at
// every size gives the same density, so the sizes differ in count alone. A
// puddle on the floor under gravity would be the natural scene, but at
// 16,384 particles it spreads past the box's walls (|x| <= 5) and loses
// particles while timed; a drop without gravity keeps its shape, does not
// drift (every pairwise push is equal and opposite) and loses at most one
// particle while it settles.
//
// The program uses only what every version of the simulation library has
// (and `threads` where there is one), and so does the drop it places
// (bench/resting_drop.h), so bench/compare_step.sh builds this very file
// against an older library and runs both side by side. Each line
// ends with a checksum of the positions: equal checksums from two libraries
// say that they computed the same steps.
//
// Usage: step_bench [ROUNDS] [SIZE...]   (default: 3 rounds of every size)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/resting_drop.h"
#include "sim/simulation.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class S, class = void>
struct HasThreads : std::false_type {
};
template <class S>
struct HasThreads<S, std::void_t<decltype(std::declval<S&>().threads)>> : std::true_type {
};

// Sets the threads of the step where the library has the setting; says whether it does.
template <class S>
bool setThreads(S& sim, unsigned threads)
{
    if constexpr (HasThreads<S>::value) {
        sim.threads = threads;
        return true;
    } else {
        (void)sim;
        (void)threads;
        return false;
    }
}

size_t heapInUse() { return mallinfo2().uordblks; }

// The drop of `count` particles, settled; returns the heap it holds.
size_t settleDrop(Simulation& sim, uint32_t count)
{
    const size_t before = heapInUse();
    settleRestingDrop(sim, count);
    return heapInUse() - before;
}

// A checksum of every position, to tell whether two runs computed the same.
unsigned long long checksum(const Simulation& sim)
{
    unsigned long long sum = 1469598103934665603ull;
    for (const Particle* p : sim.particles) {
        for (double v : {p->pos.x, p->pos.y, p->pos.z}) {
            unsigned long long bits;
            std::memcpy(&bits, &v, sizeof bits);
            sum = (sum ^ bits) * 1099511628211ull;
        }
    }
    return sum;
}

struct Stage {
    const char* name;
    void (Simulation::*run)();
};
const Stage STAGES[] = {
    {"gravity", &Simulation::applyGravity},
    {"viscosity", &Simulation::applyViscosity},
    {"advance", &Simulation::advance},
    {"rehash", &Simulation::rehash},
    {"springs", &Simulation::adjustSprings},
    {"spring moves", &Simulation::applySpringDisplacements},
    {"rehash", &Simulation::rehash},
    {"density", &Simulation::doubleDensityRelaxation},
    {"velocities", &Simulation::updateVelocities},
    {"rehash", &Simulation::rehash},
    {"removal", &Simulation::removeEscapedParticles},
};
constexpr size_t STAGE_COUNT = sizeof STAGES / sizeof STAGES[0];

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Steps timed per measurement: about 50 ms of one thread's work, at least 5.
int stepsFor(uint32_t count) { return std::max(5, static_cast<int>(20000 / count)); }

void measure(Simulation& sim, uint32_t count, const char* label)
{
    const int steps = stepsFor(count);
    const size_t particlesBefore = sim.particles.size();
    // The whole step, as the program calls it: the best of three runs.
    double best = 1e300, worst = 0.0;
    for (int run = 0; run < 3; ++run) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < steps; ++i) sim.step();
        const double each = millisecondsSince(start) / steps;
        best = std::min(best, each);
        worst = std::max(worst, each);
    }
    // Each stage on its own, in the step's order (obstacle, floor and surface are off).
    double stage[STAGE_COUNT] = {};
    for (int i = 0; i < steps; ++i) {
        for (size_t s = 0; s < STAGE_COUNT; ++s) {
            const Clock::time_point start = Clock::now();
            (sim.*STAGES[s].run)();
            stage[s] += millisecondsSince(start);
        }
    }
    double total = 0.0;
    for (double t : stage) total += t;
    std::printf("%6u particles, %-8s step %8.3f ms (to %.3f)  [%zu particles, %zu springs after; %016llx]\n", count,
                label, best, worst, sim.particles.size(), sim.springs.size(), checksum(sim));
    std::printf("        shares:");
    for (size_t s = 0; s < STAGE_COUNT; ++s) {
        double t = stage[s];
        if (std::strcmp(STAGES[s].name, "rehash") == 0) {
            if (s != 3) continue;  // the three rehashes as one
            t = stage[3] + stage[6] + stage[9];
        }
        std::printf(" %s %.0f%%", STAGES[s].name, 100.0 * t / total);
    }
    std::printf("\n");
    if (sim.particles.size() != particlesBefore)
        std::printf("        (%zu particles left the box while timed)\n", particlesBefore - sim.particles.size());
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<uint32_t> sizes;
    for (int a = 2; a < argc; ++a) sizes.push_back(static_cast<uint32_t>(std::strtoul(argv[a], nullptr, 10)));
    if (sizes.empty()) sizes = {256, 1024, 4096, 16384};
    for (const uint32_t count : sizes) {
        auto sim = std::make_unique<Simulation>();
        const size_t heap = settleDrop(*sim, count);
        std::printf("drop of %u: %zu particles, %zu springs, step's data %.1f MB\n", count, sim->particles.size(),
                    sim->springs.size(), heap / 1048576.0);
        for (int round = 0; round < rounds; ++round) {
            setThreads(*sim, 1);
            measure(*sim, count, HasThreads<Simulation>::value ? "1 thread" : "");
            if (setThreads(*sim, 0)) measure(*sim, count, "all");
        }
        std::fflush(stdout);
    }
}
