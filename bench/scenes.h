// Scenes shared by the benchmarks: a settled blob of liquid poured the way a
// user would, with a fixed seed so that every run measures the same state.
#pragma once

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
