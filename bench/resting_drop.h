// The scene the step benchmarks time: a resting drop, a cube of particles
// 0.3 apart (about the spacing the pressure settles at) around the origin,
// without gravity or floor, settled for 300 steps. It uses only what every
// version of the simulation library has, so that bench/compare_step.sh can
// build the step benchmark against an older library too.
#pragma once

#include <cmath>
#include <cstdint>

#include "sim/simulation.h"

// Fills a freshly constructed Simulation with a pool of `count` particles,
// every one poured at once and then placed on the cube's lattice at rest,
// and lets it settle.
inline void settleRestingDrop(Simulation& sim, uint32_t count)
{
    static const float frontCamera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, -5, 1};
    const double spacing = 0.3;
    seedRandom(7);
    sim.maxParticles = count;
    sim.allocateParticles();
    sim.setParameter(12, count);  // rate: every particle in one pour
    sim.setParameter(24, 0.0);
    sim.setParameter(25, 0.0);
    sim.emitParticles(frontCamera, 0.0, 0.0);
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(count))));
    const double middle = (side - 1) * 0.5;
    for (uint32_t i = 0; i < count && i < sim.particles.size(); ++i) {
        Particle* p = sim.particles[i];
        const int layer = static_cast<int>(i) / (side * side), rest = static_cast<int>(i) % (side * side);
        p->pos =
            Vec4{(rest % side - middle) * spacing, (layer - middle) * spacing, (rest / side - middle) * spacing, 1.0};
        p->vel = Vec4{};
    }
    sim.rehash();  // lists each particle under the cell of its place in the drop
    for (int i = 0; i < 300; ++i) sim.step();
}
