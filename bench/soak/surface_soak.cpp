// Resident memory of the real program over a long run in surface mode: a
// private X server, the program started in a scratch folder, "Enable" under
// "Marching Cube Rendering" ticked (unless the spheres are asked for), and
// then, until the time is up, pours of a random number of bursts at random
// places in the view, a pause for the liquid to spread and settle, and now
// and then the Lab's "Reset". Every ten seconds one line gives the program's
// resident memory (VmRSS); at the end, the figure at the end of the first
// minute, the highest and the last after it, and how far above the
// first-minute figure they are.
//
//   surface_soak [SECONDS [PROGRAM [surface|spheres [POOL]]]]
//
// SECONDS defaults to 600, PROGRAM to the viscofluid built beside this
// program, the mode to surface, POOL to 256. A larger pool (1024, 4096 or
// 16384, chosen in the Lab's "Pool" list) is filled by the "Dam break" scene
// instead of by pours: "Start", a wait, and now and then "Reset". The pours
// and waits come from a fixed seed, so two builds see the same ones.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "sim/scenes.h"
#include "tests/app/program_fixture.h"
#include "ui/lab_window.h"

namespace fs = std::filesystem;

namespace {

// The program's resident memory in MB, from /proc; -1 once it has gone.
double residentMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return -1.0;
}

void clickAt(const XServer& server, Window window, const GLUI_Rect& r)
{
    click(server, window, r.x + r.w / 2, r.y + r.h / 2, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 600.0;
    const std::string path = argc > 2 ? argv[2] : VISCOFLUID_PATH;
    const std::string mode = argc > 3 ? argv[3] : "surface";
    if (!(seconds >= 60.0)) {
        std::fprintf(stderr, "surface_soak: the run must last at least 60 seconds, not %s\n", argv[1]);
        return 2;
    }
    if (mode != "surface" && mode != "spheres") {
        std::fprintf(stderr, "surface_soak: the mode is surface or spheres, not %s\n", mode.c_str());
        return 2;
    }
    const long pool = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 256;
    int poolItem = -1;
    for (size_t i = 0; i < std::size(LAB_POOL_SIZES); ++i)
        if (static_cast<long>(LAB_POOL_SIZES[i]) == pool) poolItem = static_cast<int>(i);
    if (poolItem < 0) {
        std::fprintf(stderr, "surface_soak: the pool is one of the Lab's sizes (256, 1024, 4096, 16384), not %s\n",
                     argv[4]);
        return 2;
    }

    XServer server;
    std::string error;
    if (!startXServer(server, error)) {
        std::fprintf(stderr, "surface_soak: %s\n", error.c_str());
        return 1;
    }
    char pattern[] = "/tmp/surface_soak.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("surface_soak: a scratch folder");
        return 1;
    }
    const fs::path work = pattern;
    fs::create_directory_symlink(fs::path(REPO_ROOT) / "images", work / "images");
    Program program = startProgram(server, path, work.string());
    const Window window = findWindow(server, PROGRAM_TITLE, 30.0);
    int status = 0;
    if (window == 0) {
        std::fprintf(stderr, "surface_soak: no window appeared; stderr:\n%s", programStderr(program).c_str());
        status = 1;
    } else {
        sleepSeconds(1.0);
        if (mode == "surface") clickAt(server, window, controlRect("Enable"));
        // Picks an item of one of the Lab's lists, as a person does.
        const auto choose = [&](const char* list, int item) {
            clickAt(server, window, controlRect(list));
            sleepSeconds(0.3);
            clickAt(server, window, programLayout().item_rect(list, item, WINDOW_WIDTH, WINDOW_HEIGHT));
            sleepSeconds(0.3);
        };
        if (poolItem > 0) {
            choose("Pool", poolItem);
            choose("Scene", static_cast<int>(SceneKind::DAM_BREAK));  // the list is in SceneKind order
        }
        const GLUI_Rect reset = controlRect("Reset");
        const GLUI_Rect lab = labBox();
        std::mt19937 rng(2027);
        const auto uniform = [&](double a, double b) { return a + (b - a) * (rng() / 4294967296.0); };

        using Clock = std::chrono::steady_clock;
        const Clock::time_point begin = Clock::now();
        const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };
        double nextSample = 10.0, firstMinute = -1.0, highest = -1.0, last = -1.0;
        std::printf("%s, pool of %ld; seconds  resident MB\n", mode.c_str(), pool);
        std::fflush(stdout);
        const auto sample = [&] {
            while (elapsed() >= nextSample) {
                last = residentMegabytes(program.pid);
                std::printf("%7.0f  %8.1f\n", nextSample, last);
                std::fflush(stdout);
                if (nextSample == 60.0) firstMinute = last;
                if (nextSample > 60.0) highest = std::max(highest, last);
                nextSample += 10.0;
            }
        };
        while (elapsed() < seconds && programRunning(program)) {
            // A pour of 1 to 24 bursts, each somewhere in the view outside
            // the Lab; with a larger pool, the scene started.
            const int bursts = poolItem > 0 ? 0 : 1 + static_cast<int>(rng() % 24);
            if (poolItem > 0) clickAt(server, window, controlRect("Start"));
            for (int b = 0; b < bursts && elapsed() < seconds; ++b) {
                int x = 0, y = 0;
                do {
                    x = static_cast<int>(uniform(20, viewRight() - 20));
                    y = static_cast<int>(uniform(20, WINDOW_HEIGHT - 20));
                } while (lab.contains(x, y));
                click(server, window, x, y, 1, 0.1);
                sleepSeconds(0.1);
                sample();
            }
            const double until = elapsed() + (poolItem > 0 ? uniform(10.0, 20.0) : uniform(2.0, 10.0));
            while (elapsed() < until && elapsed() < seconds) {
                sleepSeconds(0.2);
                sample();
            }
            if (rng() % 3 == 0) clickAt(server, window, reset);
        }
        sample();
        if (!programRunning(program)) {
            std::fprintf(stderr, "surface_soak: the program ended early; stderr:\n%s", programStderr(program).c_str());
            status = 1;
        } else if (firstMinute > 0.0) {
            std::printf("first minute %.1f MB; after it, highest %.1f MB (%+.1f %%), last %.1f MB (%+.1f %%)\n",
                        firstMinute, highest, 100.0 * (highest / firstMinute - 1.0), last,
                        100.0 * (last / firstMinute - 1.0));
        }
    }
    if (program.pid > 0) stopProgram(program);
    stopXServer(server);
    fs::remove_all(work);
    return status;
}
