// The drawing of the liquid (spheres or surface) and of the obstacle sphere.
#pragma once

#include "sim/simulation.h"

// Draws the simulation's liquid and, while collisions are on, the obstacle,
// in world coordinates under the current modelview matrix. Leaves the matrix
// as it found it and the cube-map texturing off. The spheres are display
// lists of the context current at the first draw, kept until
// releaseFluidDrawing.
void drawFluid(const Simulation& simulation);

// Deletes the display lists of the two spheres; the next drawFluid compiles
// them again. Needs the context they were drawn in to be current.
void releaseFluidDrawing();
