// Scenes shared by the benchmarks: a settled blob of liquid poured the way a
// user would, with a fixed seed so that every run measures the same state.
#pragma once

#include <random>

#include "sim/simulation.h"

// The camera transform with both angles 0 (moved 1 down and 5 away), as
// OpenGL's modelview matrix in column-major order.
inline const float* frontCamera()
{
    static const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, -5, 1};
    return m;
}

// Fills a freshly constructed Simulation: all 256 particles poured in bursts
// of 12 near the middle of the view, 1.55 above the origin (22 clicks five
// steps apart; the last one empties the pool), gravity 0.01 toward y = 0,
// obstacle off, then 600 settling steps. Leaves a flat blob around the
// origin with about 2,000 springs (1,965).
inline void pourSettledBlob(Simulation& sim)
{
    seedRandom(12345);
    sim.allocateParticles();
    sim.setParameter(0, 0.01);  // gravity
    for (int burst = 0; burst < 22; ++burst) {
        sim.emitParticles(frontCamera(), 0.0, 0.55);
        for (int i = 0; i < 5; ++i) sim.step();
    }
    for (int i = 0; i < 600; ++i) sim.step();
}

// Fills a freshly constructed Simulation with a pool of 16,384 particles, all
// in the scene: a puddle of 32 x 16 x 32 particles covering the floor of the
// box, on a lattice 0.3 apart (about the spacing at which the starting H and
// Rho0 are at rest), each moved off its lattice point by up to 0.025 along
// each axis by a generator with a fixed seed, at rest, floor on.
inline void placeLatticePuddle(Simulation& sim)
{
    sim.maxParticles = 16384;
    sim.allocateParticles();
    sim.floorEnabled = 1;
    std::mt19937 rng(16384);
    const auto jitter = [&] { return (rng() / 4294967296.0 - 0.5) * 0.05; };
    for (int j = 0; j < 16; ++j)
        for (int k = 0; k < 32; ++k)
            for (int i = 0; i < 32; ++i) {
                const double x = -4.65 + 0.3 * i + jitter();
                const double y = 0.15 + 0.3 * j + jitter();
                const double z = -4.65 + 0.3 * k + jitter();
                sim.addParticle(Vec4{x, y, z, 0.0}, Vec4{});
            }
}
