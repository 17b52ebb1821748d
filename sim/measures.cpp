// The liquid's measures: totals over the scene and values per particle.
// Every loop runs in list order, so each result is the same double on every
// run and on every machine.
#include "sim/measures.h"

#include <cmath>

double meanDensityError(const Simulation& simulation)
{
    if (simulation.particles.empty()) return 0.0;
    double sum = 0.0;
    for (const Particle* p : simulation.particles) sum = sum + (p->density / simulation.rho0 - 1.0);
    return sum / static_cast<double>(simulation.particles.size());
}

double largestSpeed(const Simulation& simulation)
{
    double largest = 0.0;
    for (const Particle* p : simulation.particles) {
        const double speed = length(p->vel);
        if (speed > largest) largest = speed;  // a NaN never becomes the largest
    }
    return largest;
}

void particleValues(const Simulation& simulation, ParticleQuantity quantity, std::vector<float>& values)
{
    values.resize(simulation.particles.size());
    size_t n = 0;
    for (const Particle* p : simulation.particles) {
        double v = 0.0;
        switch (quantity) {
        case ParticleQuantity::Speed: v = length(p->vel); break;
        case ParticleQuantity::Density: v = p->density / simulation.rho0; break;
        case ParticleQuantity::SpringCount: v = static_cast<double>(p->springs.size()); break;
        }
        values[n++] = static_cast<float>(v);
    }
}
