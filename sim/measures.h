// Measures of the liquid for watching it: the scene's totals a plot follows
// step by step, and one value per particle for colouring the liquid by.
// They read the simulation and change nothing of it.
#pragma once

#include <vector>

#include "sim/simulation.h"

// The mean, over the particles in the scene, of rho / rho0 - 1, where rho
// is the density the last density relaxation measured around each one: 0
// for a liquid at its rest density, negative where it is thinner. 0 for an
// empty scene. Summed in list order, so it is the same on every run.
double meanDensityError(const Simulation& simulation);

// The largest |vel| among the particles in the scene; 0 for an empty scene.
double largestSpeed(const Simulation& simulation);

// What a particle can be coloured by.
enum class ParticleQuantity {
    Speed,         // |vel|
    Density,       // rho / rho0 of the last density relaxation (1 at rest density)
    SpringCount,   // the springs attached to it
};

// One value per particle of `particles`, in list order, into `values`
// (resized to fit; its storage is kept from call to call).
void particleValues(const Simulation& simulation, ParticleQuantity quantity, std::vector<float>& values);
