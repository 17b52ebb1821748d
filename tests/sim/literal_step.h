// A plain reading of the time step, kept beside the tests as the reference
// the Simulation's own stages must match bit for bit: every pairwise stage
// finds its pairs through getNeighbours, copying each result into a working
// vector, and the pair's spring is searched in the particle's own list.
#pragma once

#include "sim/simulation.h"

void literalViscosity(Simulation& sim);
void literalAdjustSprings(Simulation& sim);
void literalDoubleDensityRelaxation(Simulation& sim);

// step() with the three stages above in place of the Simulation's own.
void literalStep(Simulation& sim);
