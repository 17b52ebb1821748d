// What drawing the liquid costs in the program's window: the settled blob of
// 256 particles as spheres, with and without the obstacle, drawn by
// drawFluid and, alternating with it, by GLUT spheres made one by one (how
// the liquid was drawn before its display lists); then dam breaks of 256,
// 4096 and 16384 particles as faceted spheres and, alternating with them, as
// smooth spheres (impostors). Each draw is timed from a
// finished picture to a finished picture (glFinish on both sides), so the
// figure holds the rasterising too. Needs an X display; run it from
// anywhere, it reads the sky box from the repository.
//
//   build/bench/fps/fluid_draw_bench [ROUNDS]
//
// Limit the cores as run_fps.sh does: taskset -c 0,1 with LP_NUM_THREADS=2.
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/scenes.h"
#include "render/fluid_drawing.h"
#include "render/scene_setup.h"
#include "sim/scenes.h"
#include "tests/support/one_by_one_fluid.h"

namespace {

// Milliseconds of one draw on a cleared frame with the static scene drawn.
double timedDraw(const Simulation& sim, void (*draw)(const Simulation&))
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0.0f, -1.0f, -5.0f);
    glCallList(sceneListBase);
    glCallList(sceneListBase + 1);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    draw(sim);
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    glutSwapBuffers();
    return ms;
}

struct Figures {
    std::vector<double> ms;
    double at(double share)
    {
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, size_t(share * ms.size()))];
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(1024, 768);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("fluid draw bench");
    glutDisplayFunc([] {});
    for (int i = 0; i < 20; ++i) glutMainLoopEvent();

    static Simulation sim;
    if (chdir(REPO_ROOT) != 0) std::perror(REPO_ROOT);
    initGraphics(sim);
    glViewport(0, 0, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1024.0 / 768.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    pourSettledBlob(sim);

    const char* lp = std::getenv("LP_NUM_THREADS");
    std::printf("drawing the liquid, 1024 x 768, %zu particles as spheres, LP_NUM_THREADS=%s; "
                "ms per draw (median, 10%% - 90%%) over %d rounds, the two ways alternating\n",
                sim.particles.size(), lp ? lp : "(all)", rounds);
    for (uint8_t obstacle : {0, 1}) {
        sim.collisionEnabled = obstacle;
        Figures before, now;
        for (int i = 0; i < 10; ++i) {  // warm up both ways (and compile the lists)
            timedDraw(sim, drawFluidOneByOne);
            timedDraw(sim, drawFluid);
        }
        for (int i = 0; i < rounds; ++i) {
            before.ms.push_back(timedDraw(sim, drawFluidOneByOne));
            now.ms.push_back(timedDraw(sim, drawFluid));
        }
        std::printf("%-22s GLUT spheres one by one %6.3f (%.3f - %.3f)   drawFluid %6.3f (%.3f - %.3f)\n",
                    obstacle ? "spheres and obstacle" : "spheres", before.at(0.5), before.at(0.1), before.at(0.9),
                    now.at(0.5), now.at(0.1), now.at(0.9));
    }
    sim.collisionEnabled = 0;
    const FluidLook faceted{}, smooth{true};
    static const FluidLook* look = nullptr;
    auto withLook = [](const Simulation& s) { drawFluid(s, *look); };
    for (const uint32_t pool : {256u, 4096u, 16384u}) {
        sim.resizePool(pool);
        StreamSource stream;
        startScene(sim, SceneKind::DAM_BREAK, stream);
        Figures before, now;
        for (int i = 0; i < 5; ++i) {
            look = &faceted;
            timedDraw(sim, withLook);
            look = &smooth;
            timedDraw(sim, withLook);
        }
        const int n = pool > 4096 ? std::max(1, rounds / 10) : rounds;
        for (int i = 0; i < n; ++i) {
            look = &faceted;
            before.ms.push_back(timedDraw(sim, withLook));
            look = &smooth;
            now.ms.push_back(timedDraw(sim, withLook));
        }
        std::printf("dam break of %5zu      faceted spheres %8.3f (%.3f - %.3f)   smooth spheres %6.3f (%.3f - %.3f)\n",
                    sim.particles.size(), before.at(0.5), before.at(0.1), before.at(0.9), now.at(0.5), now.at(0.1),
                    now.at(0.9));
    }
    releaseFluidDrawing();
    return 0;
}
