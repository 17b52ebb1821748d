// The springs drawn as lines between their particles, coloured by strain: a
// look for seeing where the liquid is squeezed and where it is pulled.
#pragma once

#include "sim/simulation.h"

// Draws every spring of the simulation as one line from its particle a to
// its particle b, in world coordinates under the current modelview matrix,
// unlit and over everything drawn before it. Blue when shorter than its rest
// length, white at rest, red when longer. Leaves the OpenGL state as it was.
void drawSprings(const Simulation& simulation);

// The same with the full colours at a strain of `strainScale` (in place of
// gamma): blue at -strainScale and below, red at +strainScale and above.
void drawSprings(const Simulation& simulation, double strainScale);

// A scale that shows the strains the springs have now: the strain 95 in a
// hundred springs stay within (|r - L| / L), so that only the most strained
// twentieth is in full colour; gamma when no spring is strained (or there
// are none), 1 when gamma is not above 0 either.
double springStrainScale(const Simulation& simulation);

// The colour of a strain that is `share` of the scale (-1 blue, 0 white,
// 1 red, clamped), as the springs are drawn; for the legend.
void strainColour(double share, float rgb[3]);
