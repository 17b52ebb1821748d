// The cost of one time step on a settled blob of 256 particles (about 2,000
// springs), the load a user has after pouring the whole pool.
#include <benchmark/benchmark.h>

#include "bench/scenes.h"

static void BM_Step(benchmark::State& state)
{
    Simulation sim;
    pourSettledBlob(sim);
    // The scene as the timing starts; it changes little over the steps timed.
    state.counters["particles"] = static_cast<double>(sim.particles.size());
    state.counters["springs"] = static_cast<double>(sim.springs.size());
    for (auto _ : state) sim.step();
}
BENCHMARK(BM_Step)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
