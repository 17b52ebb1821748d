// The liquid and the obstacle drawn as they were before the spheres' display
// lists: a GLUT sphere made and sent for every particle, the surface in
// immediate mode. The pixel test draws the same scene with this and with the
// program's drawing and compares; the drawing benchmark times both.
#pragma once

#include "sim/simulation.h"

void drawFluidOneByOne(const Simulation& sim);
