// Saving and loading a scene: the state file's bytes made from a scene and
// read back into one, for the settled blob of 256 particles and for a dam
// break of 16,384 after a few steps have given it its springs. Reading
// includes every check of the file and rebuilding the cell map.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/scenes.h"
#include "sim/scenes.h"
#include "sim/state_file.h"

namespace {

std::unique_ptr<Simulation> scene(int particles)
{
    auto sim = std::make_unique<Simulation>();
    if (particles == 256) {
        pourSettledBlob(*sim);
    } else {
        StreamSource stream;
        sim->resizePool(static_cast<uint32_t>(particles));
        startScene(*sim, SceneKind::DAM_BREAK, stream);
        for (int i = 0; i < 5; ++i) sim->step();
    }
    return sim;
}

void Save(benchmark::State& state)
{
    const auto sim = scene(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string file = encodeState(*sim, {});
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_kB"] = static_cast<double>(bytes) / 1000.0;
    state.counters["springs"] = static_cast<double>(sim->springs.size());
}

void Load(benchmark::State& state)
{
    const auto sim = scene(static_cast<int>(state.range(0)));
    const std::string file = encodeState(*sim, {});
    Simulation target;
    std::vector<StateSetting> settings;
    std::string reason;
    for (auto _ : state) {
        if (!decodeState(file, target, settings, reason)) state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(target.particles.data());
    }
}

}  // namespace

BENCHMARK(Save)->Arg(256)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Arg(256)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
