// The springs drawn as lines between their particles, coloured by strain: a
// look for seeing where the liquid is squeezed and where it is pulled.
#pragma once

#include "sim/simulation.h"

// Draws every spring of the simulation as one line from its particle a to
// its particle b, in world coordinates under the current modelview matrix,
// unlit and over everything drawn before it. Blue when shorter than its rest
// length, white at rest, red when longer. Leaves the OpenGL state as it was.
void drawSprings(const Simulation& simulation);
