// The cost of the Lab's "Export" at 16,384 particles with the surface shown
// (a dam break 30 steps after its start),
// piece by piece: the particles' PLY bytes, the surface's PLY bytes, the
// series' table (a full one of 100,000 steps), and writing the files whole
// (temporary name, flush to the disk, rename) into a scratch folder. Each
// figure is the median and the range over ROUNDS rounds, in milliseconds.
// Then "Export" as the program runs it: what the click costs the frame, and
// the time until its files are written. Built with OLDER_EXPORT, it uses only
// what older libraries have (the pieces), to be built against one of them.
//
// Usage: export_bench [ROUNDS] [FOLDER]   (default 9 rounds in /tmp)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef OLDER_EXPORT
#include "app/export.h"
#endif
#include "platform/atomic_file.h"
#include "platform/image.h"
#include "sim/ply_export.h"
#include "sim/scenes.h"
#include "sim/series.h"

namespace {

using Clock = std::chrono::steady_clock;

void measure(const char* what, int rounds, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s median %7.2f ms  (%.2f - %.2f)\n", what, ms[ms.size() / 2], ms.front(), ms.back());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::string folder = argc > 2 ? argv[2] : "/tmp";
    folder += "/export_bench." + std::to_string(getpid());
    std::string reason;
    if (!makeFolder(folder, reason)) {
        std::fprintf(stderr, "export_bench: %s\n", reason.c_str());
        return 1;
    }

    Simulation sim;
    sim.resizePool(16384);
    StreamSource stream;
    startScene(sim, SceneKind::DAM_BREAK, stream);
    for (int i = 0; i < 30; ++i) sim.step();
    sim.mcEnabled = 1;
    sim.extractSurface();
    Series series;
    for (size_t i = 0; i < SERIES_MAX_STEPS; ++i) recordStep(series, sim);
    std::printf("%zu particles, %zu surface triangles, %zu series rows\n", sim.particles.size(),
                sim.triangles.size(), series.rows.size());

    std::string particles, surface, csv;
    measure("particles' PLY bytes", rounds, [&] { particles = particlesPly(sim); });
    measure("surface's PLY bytes", rounds, [&] { surface = surfacePly(sim.triangles); });
    measure("series' table (100,000 steps)", rounds, [&] { csv = seriesCsv(series); });
    std::printf("sizes: particles %zu, surface %zu, series %zu bytes\n", particles.size(), surface.size(), csv.size());
    const std::string path = folder + "/file";
    for (bool sync : {false, true}) {
        measure(sync ? "the three written, flushed to the disk" : "the three written, not flushed", rounds, [&] {
            writeFileAtomically((path + "1").c_str(), particles.data(), particles.size(), sync);
            writeFileAtomically((path + "2").c_str(), surface.data(), surface.size(), sync);
            writeFileAtomically((path + "3").c_str(), csv.data(), csv.size(), sync);
        });
    }
    measure("a recorded frame's particles, written", rounds, [&] {
        const std::string bytes = particlesPly(sim);
        writeFileAtomically((path + "4").c_str(), bytes.data(), bytes.size(), false);
    });
    for (const char* n : {"1", "2", "3", "4"}) unlink((path + n).c_str());

#ifndef OLDER_EXPORT
    // The Lab's "Export" as the program runs it: what the click costs the
    // frame, and the time until the three files are on the disk.
    if (chdir(folder.c_str()) != 0) return 1;
    uint32_t clicks = 0;
    const int stdoutCopy = dup(1);
    if (!freopen("/dev/null", "w", stdout)) return 1;
    std::vector<std::string> lines;
    for (bool whole : {false, true}) {
        std::vector<double> ms;
        for (int r = 0; r < rounds; ++r) {
            finishExports();
            const Clock::time_point start = Clock::now();
            exportScene(clicks, sim, true, &series);
            if (whole) finishExports();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        finishExports();
        std::sort(ms.begin(), ms.end());
        char line[160];
        std::snprintf(line, sizeof line, "%-40s median %7.2f ms  (%.2f - %.2f)\n",
                      whole ? "\"Export\", until the files are written" : "\"Export\", the click", ms[ms.size() / 2],
                      ms.front(), ms.back());
        lines.push_back(line);
    }
    std::fflush(stdout);
    dup2(stdoutCopy, 1);
    for (const std::string& line : lines) {
        if (write(1, line.data(), line.size()) < 0) return 1;
    }
    if (chdir("..") != 0) return 1;
    std::filesystem::remove_all(folder);
#else
    rmdir(folder.c_str());
#endif
    return 0;
}
