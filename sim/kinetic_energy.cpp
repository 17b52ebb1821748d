// The liquid's kinetic energy, for a plot of how it settles: every particle
// counts with unit mass, so it is the sum of |vel|^2 / 2 over the particles
// in the scene. Records in the pool keep their last velocity but are not
// part of the liquid. Summed in list order, so it is the same on every run.
#include "sim/simulation.h"

double Simulation::kineticEnergy() const
{
    double energy = 0.0;
    for (const Particle* p : particles) energy = energy + 0.5 * dot(p->vel, p->vel);
    return energy;
}
