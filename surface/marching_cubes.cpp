#include "sim/simulation.h"
#include "surface/marching_cubes.h"

void Simulation::extractSurface() {}
