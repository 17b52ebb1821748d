// The Simulation's start, its parameters by ControlId, the allocation of
// the particle records, and the reset to an empty scene.
#include "sim/simulation.h"

#include <algorithm>
#include <cassert>
#include <ctime>

#include "sim/saturating.h"
#include "surface/marching_cubes.h"  // SurfaceWorkspace, destroyed here

Simulation::Simulation() { seedRandom(static_cast<uint32_t>(std::time(nullptr))); }

Simulation::~Simulation()
{
    for (Spring* s : springs) delete s;
}

void Simulation::setParameter(int id, double value)
{
    // Integers take the low 32 bits of the truncated value, flags its low 8.
    const auto asInteger = [value] {
        return static_cast<int32_t>(static_cast<uint32_t>(truncateSaturating<int64_t>(value)));
    };
    const auto asFlag = [&] { return static_cast<uint8_t>(asInteger() & 0xFF); };
    switch (id) {
    case CONTROL_GRAVITY: gravity = value; break;
    case CONTROL_H: h = value; break;
    case CONTROL_DT: dt = value; break;
    case CONTROL_GAMMA: gamma = value; break;
    case CONTROL_SIGMA: sigma = value; break;
    case CONTROL_BETA: beta = value; break;
    case CONTROL_ALPHA: alpha = value; break;
    case CONTROL_K_SPRING: kSpring = value; break;
    case CONTROL_K: k = value; break;
    case CONTROL_K_NEAR: kNear = value; break;
    case CONTROL_RHO0: rho0 = value; break;
    case CONTROL_CUBE_SPACING: cubeSpacing = value; break;
    case CONTROL_RATE: rate = asInteger(); break;
    case CONTROL_PAUSED: paused = asFlag(); break;
    case CONTROL_MC_RESOLUTION: mcResolution = value; break;
    case CONTROL_MC_ISO_LEVEL: mcIsoLevel = value; break;
    case CONTROL_MC_ENABLED: mcEnabled = asFlag(); break;
    case CONTROL_CUBE_MAPPING: cubeMapping = asFlag(); break;
    case CONTROL_PARTICLE_RADIUS: particleRadius = value; break;
    case CONTROL_SPHERE_RADIUS: sphereRadius = value; break;
    case CONTROL_MU: mu = value; break;
    case CONTROL_D_STICK: dStick = value; break;
    case CONTROL_COLLISION_ENABLED: collisionEnabled = asFlag(); break;
    case CONTROL_K_STICK: kStick = value; break;
    case CONTROL_POS_AMP: posAmp = value; break;
    case CONTROL_VEL_AMP: velAmp = value; break;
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

void Simulation::resizePool(uint32_t count)
{
    reset();
    // Nothing refers to a record now: no spring, no cell, no particle.
    pool.clear();
    records_.clear();
    maxParticles = count;
    allocateParticles();
}

void Simulation::reset()
{
    // The records in use are those of the last allocation, each in exactly
    // one of particles and pool.
    std::vector<Particle*> all = pool;
    all.insert(all.end(), particles.begin(), particles.end());
    std::sort(all.begin(), all.end(), [](const Particle* a, const Particle* b) { return a->id < b->id; });
    assert((all.empty() || all.size() == maxParticles) && "reset: particle records missing from particles and pool");
    for (Particle* p : all) {
        const int32_t id = p->id;
        *p = Particle{};
        p->id = id;
    }
    for (Spring* s : springs) delete s;
    springs.clear();
    particles.clear();
    pool = std::move(all);
    cells.clear();
    triangles.clear();
    surfacePoints_.clear();
}
