// Cost of one surface extraction, the fast one beside the simple reference
// implementation on the same particles: a settled blob of 256 particles, and
// 256 particles spread uniformly over the whole box |x|, |y|, |z| < 5; and the
// fast one alone on a puddle of 16,384 particles covering the box's floor
// (the reference would take minutes a call there). After
// the usual table, one line per scene gives both times and their ratio; with
// --benchmark_repetitions the times are the medians of the repetitions, and
// the fastest and slowest fast run are shown beside them.
//
// Colours go to a terminal only (--benchmark_color=true or false overrides),
// so that a pipe or a file gets plain text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The scenes, each as "fast/<scene>" and "reference/<scene>".
const char* const SCENES[] = {"settled_blob", "spread_uniformly"};

// The console table, then "scene: fast x ms, reference y ms, z times faster".
class ComparingReporter : public benchmark::ConsoleReporter {
public:
    explicit ComparingReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // The name without "/iterations:10", "/repeats:5" or an
            // aggregate's "_mean": "fast/settled_blob".
            Times& t = times_[r.run_name.function_name];
            const double ms = r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Iteration)
                t.runs.push_back(ms);
            else if (r.aggregate_name == "median")
                t.median = ms;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* scene : SCENES) {
            const std::string s = scene;
            const auto f = times_.find("fast/" + s), l = times_.find("reference/" + s);
            if (f == times_.end() || l == times_.end()) continue;
            const double fastMs = f->second.typical(), referenceMs = l->second.typical();
            if (!(fastMs > 0.0) || !(referenceMs > 0.0)) continue;
            std::printf("%-17s fast %8.3f ms   reference %9.3f ms   %6.1f times faster", scene, fastMs, referenceMs,
                        referenceMs / fastMs);
            const std::vector<double>& runs = f->second.runs;
            if (runs.size() > 1)
                std::printf("   (medians; fast %.3f to %.3f ms over %zu runs)",
                            *std::min_element(runs.begin(), runs.end()), *std::max_element(runs.begin(), runs.end()),
                            runs.size());
            std::printf("\n");
        }
    }

private:
    struct Times {
        std::vector<double> runs;  // one per repetition
        double median = -1.0;      // given by the library when there are repetitions
        double typical() const
        {
            if (median >= 0.0) return median;
            return runs.size() == 1 ? runs[0] : -1.0;
        }
    };
    std::map<std::string, Times> times_;
};

// Colour when --benchmark_color says so, or by default when standard output
// is a terminal.
bool wantColour(int argc, char** argv)
{
    for (int a = 1; a < argc; ++a) {
        const char* flag = "--benchmark_color=";
        if (std::strncmp(argv[a], flag, std::strlen(flag)) != 0) continue;
        const std::string v = argv[a] + std::strlen(flag);
        if (v == "true" || v == "yes" || v == "1") return true;
        if (v == "false" || v == "no" || v == "0") return false;
    }
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && term && std::strcmp(term, "dumb") != 0;
}

}  // namespace

BENCHMARK_CAPTURE(fast, settled_blob, pourSettledBlob)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reference, settled_blob, pourSettledBlob)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(fast, spread_uniformly, pourSpreadCloud)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reference, spread_uniformly, pourSpreadCloud)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(fast, puddle_16384, placeLatticePuddle)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    const bool colour = wantColour(argc, argv);
    benchmark::Initialize(&argc, argv);
    ComparingReporter reporter(colour ? benchmark::ConsoleReporter::OO_ColorTabular
                                      : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
