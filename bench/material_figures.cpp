// What tells the materials apart, in figures: each material's drop ("Drop"
// in the Lab, a ball of the whole pool falling onto the floor) run for a
// fixed number of steps, with the footprint's width (twice the distance
// from the middle, across the floor, within which 95 % of the particles
// lie), the height below which 95 % lie (above the floor at the particles'
// radius), the springs and the kinetic energy at chosen steps, and whether
// every particle stayed in the box and above the floor. The figures are the
// same on every machine: the README's table of the materials comes from a
// run of this program.
//
// Usage: material_figures [POOL [SCENE [STEP...]]]   (default: 1024, 1 (Drop), steps 40 60 120)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sim/materials.h"
#include "sim/scenes.h"
#include "sim/simulation.h"

namespace {

struct Figures {
    double width = 0.0, height = 0.0;
};

Figures figuresOf(const Simulation& sim)
{
    Figures f;
    const size_t n = sim.particles.size();
    if (n == 0) return f;
    double cx = 0.0, cz = 0.0;
    for (const Particle* p : sim.particles) {
        cx += p->pos.x;
        cz += p->pos.z;
    }
    cx /= static_cast<double>(n);
    cz /= static_cast<double>(n);
    std::vector<double> across, up;
    for (const Particle* p : sim.particles) {
        across.push_back(std::hypot(p->pos.x - cx, p->pos.z - cz));
        up.push_back(p->pos.y);
    }
    std::sort(across.begin(), across.end());
    std::sort(up.begin(), up.end());
    const size_t at = static_cast<size_t>(0.95 * static_cast<double>(n - 1));
    f.width = 2.0 * across[at];
    f.height = up[at] - sim.particleRadius;
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    const uint32_t pool = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1024;
    const int scene = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(SceneKind::DROP);
    std::vector<int> marks;
    for (int i = 3; i < argc; ++i) marks.push_back(std::atoi(argv[i]));
    if (marks.empty()) marks = {40, 60, 120};
    if (pool == 0 || scene < 0 || scene >= SCENE_COUNT) {
        std::fprintf(stderr, "usage: material_figures [POOL [SCENE 0-%d [STEP...]]]\n", SCENE_COUNT - 1);
        return 2;
    }
    const int last = *std::max_element(marks.begin(), marks.end());
    std::printf("%s of %u; width and height at each step, then springs and kinetic energy\n", SCENE_NAMES[scene], pool);
    for (int material = 0; material < MATERIAL_COUNT; ++material) {
        Simulation sim;
        sim.resizePool(pool);
        applyMaterial(sim, material);
        StreamSource stream;
        startScene(sim, static_cast<SceneKind>(scene), stream);
        size_t poured = sim.particles.size();
        bool lost = false, below = false;
        std::printf("%-8s", MATERIALS[material].name);
        for (int step = 1; step <= last; ++step) {
            advanceStream(sim, stream);
            sim.step();
            poured = std::max(poured, sim.particles.size());
            lost = lost || sim.particles.size() < poured;
            for (const Particle* p : sim.particles) below = below || p->pos.y < 0.5 * sim.particleRadius;
            if (std::find(marks.begin(), marks.end(), step) == marks.end()) continue;
            const Figures f = figuresOf(sim);
            std::printf("  %d: %.2f %.2f %zu %.3g", step, f.width, f.height, sim.springs.size(), sim.kineticEnergy());
        }
        std::printf("%s%s\n", lost ? "  (particles left the box)" : "", below ? "  (below the floor)" : "");
    }
    return 0;
}
