// The Simulation's start, its parameters by ControlId, and the allocation of
// the particle records.
#include "sim/simulation.h"

#include <cmath>
#include <ctime>

#include "surface/marching_cubes.h"

Simulation::Simulation()
{
    seedRandom(static_cast<uint32_t>(std::time(nullptr)));
}

Simulation::~Simulation()
{
    for (Spring* s : springs) delete s;
}

namespace {
// Truncation toward zero to a 64-bit integer, kept well defined for values
// that do not fit (they saturate; NaN gives 0).
int64_t truncate64(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}
}  // namespace

void Simulation::setParameter(int id, double value)
{
    // Integers take the low 32 bits of the truncated value, flags its low 8.
    const auto asInteger = [value] { return static_cast<int32_t>(static_cast<uint32_t>(truncate64(value))); };
    const auto asFlag = [&] { return static_cast<uint8_t>(asInteger() & 0xFF); };
    switch (id) {
    case 0: gravity = value; break;
    case 1: h = value; break;
    case 2: dt = value; break;
    case 3: gamma = value; break;
    case 4: sigma = value; break;
    case 5: beta = value; break;
    case 6: alpha = value; break;
    case 7: kSpring = value; break;
    case 8: k = value; break;
    case 9: kNear = value; break;
    case 10: rho0 = value; break;
    case 11: cubeSpacing = value; break;
    case 12: rate = asInteger(); break;
    case 13: paused = asFlag(); break;
    case 14: mcResolution = value; break;
    case 15: mcIsoLevel = value; break;
    case 16: mcEnabled = asFlag(); break;
    case 17: cubeMapping = asFlag(); break;
    case 18: particleRadius = value; break;
    case 19: sphereRadius = value; break;
    case 20: mu = value; break;
    case 21: dStick = value; break;
    case 22: collisionEnabled = asFlag(); break;
    case 23: kStick = value; break;
    case 24: posAmp = value; break;
    case 25: velAmp = value; break;
    default: break;  // not a parameter: nothing changes
    }
}

void Simulation::allocateParticles()
{
    // At start-up the containers are empty. Should they not be, the springs
    // they drop are deleted and unlinked rather than leaked; the old
    // particle records stay owned by records_.
    for (Particle* p : particles) p->springs.clear();
    for (Particle* p : pool) p->springs.clear();
    for (Spring* s : springs) delete s;
    particles.clear();
    pool.clear();
    springs.clear();
    for (uint32_t i = 0; i < maxParticles; ++i) {
        records_.push_back(std::make_unique<Particle>());
        Particle* p = records_.back().get();
        p->id = static_cast<int32_t>(i);
        pool.push_back(p);
    }
}
