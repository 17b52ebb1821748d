// The Simulation's start (its parameters from the table), setParameter by
// ControlId, the allocation of the particle records, and the reset to an
// empty scene.
#include "sim/simulation.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/report.h"

#include "sim/parameter_table.h"
#include "surface/marching_cubes.h"  // SurfaceWorkspace, destroyed here

namespace {

// The fewest digits that read back as the same double: 0.7, not 0.69999999999999996.
std::string shortestText(double value)
{
    char text[32];
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value || value != value) break;
    }
    return text;
}

}  // namespace

Simulation::Simulation()
{
    applyStartValues(*this);
    seedRandom(static_cast<uint32_t>(std::time(nullptr)));
}

Simulation::~Simulation()
{
    for (Spring* s : springs) delete s;
}

void Simulation::setParameter(int id, double value)
{
    if (id < 0 || id >= CONTROL_COUNT) return;  // not a parameter: nothing changes
    const ParameterInfo& row = PARAMETERS[id];
    std::string reason;
    if (!parameterAccepts(row, value, reason)) {
        report(std::string(row.name) + " " + shortestText(value),
               reason + "; it stays " + shortestText(parameterValue(*this, row)));
        return;
    }
    applyParameter(*this, id, value);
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
