// Cost of one surface extraction, the fast one beside the simple reference
// implementation on the same particles: a settled blob of 256 particles, and
// 256 particles spread uniformly over the whole box |x|, |y|, |z| < 5. After
// the usual table, one line per scene gives both times and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/scenes.h"
#include "sim/simulation.h"
#include "surface/marching_cubes.h"
#include "tests/surface/reference_marching_cubes.h"

namespace {

// 256 particles spread uniformly over the box, with a fixed seed.
void pourSpreadCloud(Simulation& sim)
{
    sim.allocateParticles();
    std::mt19937 rng(2024);
    const auto u = [&] { return (rng() / 4294967296.0) * 10.0 - 5.0; };
    while (!sim.pool.empty()) {
        Particle* p = sim.pool.front();
        sim.pool.erase(sim.pool.begin());
        p->pos = Vec4{u(), u(), u(), 0.0};
        p->active = 1;
        sim.particles.push_back(p);
    }
}

using Scene = void (*)(Simulation&);

void fast(benchmark::State& state, Scene scene)
{
    Simulation sim;
    scene(sim);
    for (auto _ : state) {
        sim.extractSurface();
        benchmark::DoNotOptimize(sim.triangles.data());
    }
    state.counters["triangles"] = double(sim.triangles.size());
}

void reference(benchmark::State& state, Scene scene)
{
    Simulation sim;
    scene(sim);
    std::vector<SurfaceTriangle> out;
    for (auto _ : state) {
        referenceExtractSurface(sim, MAX_SURFACE_SAMPLES, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = double(out.size());
}

// The console table, then "scene: fast x ms, reference y ms, z times faster".
class ComparingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // "fast/settled_blob" or "reference/settled_blob/iterations:10"
            std::string name = r.benchmark_name();
            const size_t second = name.find('/', name.find('/') + 1);
            if (second != std::string::npos) name.resize(second);
            times_[name] = r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* scene : {"settled_blob", "spread_uniformly"}) {
            const std::string s = scene;
            const auto f = times_.find("fast/" + s), l = times_.find("reference/" + s);
            if (f == times_.end() || l == times_.end()) continue;
            std::printf("%-17s fast %8.3f ms   reference %9.3f ms   %6.1f times faster\n", scene, f->second,
                        l->second, l->second / f->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK_CAPTURE(fast, settled_blob, pourSettledBlob)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reference, settled_blob, pourSettledBlob)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(fast, spread_uniformly, pourSpreadCloud)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reference, spread_uniformly, pourSpreadCloud)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
