// The drawing of the liquid (spheres or surface) and of the obstacle sphere.
#pragma once

#include "sim/simulation.h"

// Draws the simulation's liquid and, while collisions are on, the obstacle,
// in world coordinates under the current modelview matrix. Leaves the matrix
// as it found it and the cube-map texturing off.
void drawFluid(const Simulation& simulation);
