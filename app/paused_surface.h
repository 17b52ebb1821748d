// Keeping the shown surface current while the simulation is paused.
#pragma once

#include "sim/simulation.h"

// After the frame's step: `stepped` says whether the step ran (a step that
// ran with the surface on extracted it). When it did not and the surface is
// on, extracts the surface again if the particles or the surface's settings
// changed since it was made.
void keepSurfaceCurrent(Simulation& simulation, bool stepped);
