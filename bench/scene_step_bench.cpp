// The time step of the Lab's scenes as they run: a "Drop", "Dam break" or
// "Stream" started as "Start" starts it, stepped with every core (or the
// threads given), and timed in windows of steps, since the work of a step
// changes as the liquid falls, is squeezed and spreads (a dam break of
// 16,384 holds 190,000 springs after 100 steps and 250,000 and more once it
// has hit the far wall). Each window prints the particles and springs at
// its end and the fastest, the median and the slowest of its steps.
//
// Usage: scene_step_bench [drop|dam|stream] [POOL] [STEPS] [WINDOW] [THREADS]
//        (defaults: dam 16384 600 100 0)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/scenes.h"
#include "sim/simulation.h"

namespace {

using Clock = std::chrono::steady_clock;

bool sceneNamed(const char* name, SceneKind& kind)
{
    if (std::strcmp(name, "drop") == 0) {
        kind = SceneKind::DROP;
    } else if (std::strcmp(name, "dam") == 0) {
        kind = SceneKind::DAM_BREAK;
    } else if (std::strcmp(name, "stream") == 0) {
        kind = SceneKind::STREAM;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* const name = argc > 1 ? argv[1] : "dam";
    SceneKind kind = SceneKind::DAM_BREAK;
    if (!sceneNamed(name, kind)) {
        std::fprintf(stderr, "scene_step_bench: no scene \"%s\" (drop, dam or stream)\n", name);
        return 2;
    }
    const long pool = argc > 2 ? std::atol(argv[2]) : 16384;
    const long steps = argc > 3 ? std::atol(argv[3]) : 600;
    const long window = argc > 4 ? std::atol(argv[4]) : 100;
    const long threads = argc > 5 ? std::atol(argv[5]) : 0;
    if (pool < 1 || pool > (1L << 24) || steps < 1 || window < 1 || threads < 0) {
        std::fprintf(stderr, "usage: scene_step_bench [drop|dam|stream] [POOL] [STEPS] [WINDOW] [THREADS]\n");
        return 2;
    }
    Simulation sim;
    sim.resizePool(static_cast<uint32_t>(pool));
    sim.threads = static_cast<uint32_t>(threads);
    StreamSource stream;
    startScene(sim, kind, stream);
    std::printf("%s of %ld on %s: %zu particles and %zu springs at the start\n", name, pool,
                threads == 0 ? "every core" : threads == 1 ? "1 thread" : "the threads given", sim.particles.size(),
                sim.springs.size());
    std::vector<double> times;
    for (long first = 0; first < steps; first += window) {
        times.clear();
        const long last = std::min(steps, first + window);
        for (long s = first; s < last; ++s) {
            const Clock::time_point start = Clock::now();
            advanceStream(sim, stream);
            sim.step();
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("  steps %5ld-%-5ld %6zu particles %7zu springs  step %7.2f ms, median %7.2f, slowest %7.2f\n",
                    first + 1, last, sim.particles.size(), sim.springs.size(), times.front(), times[times.size() / 2],
                    times.back());
    }
    return 0;
}
