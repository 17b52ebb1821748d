// Keeping the shown surface current while the simulation is paused.
#pragma once

#include <vector>

#include "sim/simulation.h"

// What the surface on show was extracted from, kept in the program's context.
struct ShownSurface {
    bool valid = false;  // false: none, or the surface display was off since
    double h = 0.0, resolution = 0.0, isoLevel = 0.0;
    std::vector<Vec4> positions;
};

// After the frame's step: `stepped` says whether the step ran (a step that
// ran with the surface on extracted it). When it did not and the surface is
// on, extracts the surface again if the particles or the surface's settings
// changed since it was made.
void keepSurfaceCurrent(ShownSurface& shown, Simulation& simulation, bool stepped);
