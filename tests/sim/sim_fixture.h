// Small helpers for the simulation tests: a Simulation with its records
// allocated, and particles placed by hand, listed in their cells as a rehash
// would list them.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sim/simulation.h"

// Whether two numbers, or two points, are the same to the last bit (0 and
// -0 differ; a NaN equals itself).
inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool sameBits(const Vec4& a, const Vec4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Takes the front record of the pool and places it at (x, y, z).
inline Particle* placeParticle(Simulation& sim, double x, double y, double z, Vec4 vel = {})
{
    Particle* p = sim.pool.front();
    sim.pool.erase(sim.pool.begin());
    p->active = 1;
    p->pos = Vec4{x, y, z, 1.0};
    p->prevPos = p->pos;
    p->vel = vel;
    const double invS = 1.0 / sim.cubeSpacing;
    p->cell = Vec4{std::floor(x * invS), std::floor(y * invS), std::floor(z * invS), 0.0};
    listParticle(sim.cells, p, p->cell);
    sim.particles.push_back(p);
    return p;
}

// A particle that is listed in its cell and active, so that queries find
// it, but left out of `particles`: it takes no turn of its own, which lets a
// test watch one particle's turn alone.
inline Particle* placeBystander(Simulation& sim, double x, double y, double z, Vec4 vel = {})
{
    Particle* p = placeParticle(sim, x, y, z, vel);
    sim.particles.pop_back();
    return p;
}

// Links a and b by a spring in all three lists, as adjustSprings would.
inline Spring* linkParticles(Simulation& sim, Particle* a, Particle* b, double restLength)
{
    Spring* s = new Spring{a, b, restLength};
    sim.springs.push_back(s);
    a->springs.push_back(s);
    b->springs.push_back(s);
    return s;
}

// A Simulation with its 256 records in the pool.
struct SimFixture : ::testing::Test {
    Simulation sim;
    SimFixture() { sim.allocateParticles(); }
};

// The camera transform with both angles 0: moved 1 down and 5 away.
inline const float* frontCameraMatrix()
{
    static const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, -5, 1};
    return m;
}

// Every parameter, read as a double, in ControlId order.
inline std::vector<double> parameters(const Simulation& s)
{
    return {s.gravity,
            s.h,
            s.dt,
            s.gamma,
            s.sigma,
            s.beta,
            s.alpha,
            s.kSpring,
            s.k,
            s.kNear,
            s.rho0,
            s.cubeSpacing,
            double(s.rate),
            double(s.paused),
            s.mcResolution,
            s.mcIsoLevel,
            double(s.mcEnabled),
            double(s.cubeMapping),
            s.particleRadius,
            s.sphereRadius,
            s.mu,
            s.dStick,
            double(s.collisionEnabled),
            s.kStick,
            s.posAmp,
            s.velAmp};
}
