// The tank's walls drawn as a thin outline: the edges of the box they make
// from the floor's plane up to the top of the simulation's box.
#pragma once

// Draws the edges of the box |x|, |z| <= halfWidth, 0 <= y <= 5 as light grey
// lines, unlit like the floor grid, in world coordinates under the current
// modelview matrix and with the depth test as the scene has it. Leaves the
// OpenGL state as it was.
void drawTankOutline(double halfWidth);
