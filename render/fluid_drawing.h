// The drawing of the liquid (spheres or surface) and of the obstacle sphere.
#pragma once

#include <vector>

#include "sim/simulation.h"

// Draws the simulation's liquid and, while collisions are on, the obstacle,
// in world coordinates under the current modelview matrix. Leaves the matrix
// as it found it and the cube-map texturing off. The spheres are display
// lists of the context current at the first draw, kept until
// releaseFluidDrawing.
void drawFluid(const Simulation& simulation);

// How the liquid's particles are drawn.
struct FluidLook {
    // Impostors (render/sphere_impostors.h) instead of faceted spheres; where
    // OpenGL refuses their shader, the faceted spheres all the same.
    bool smoothSpheres = false;
    // Colour by quantity: r, g, b per particle of `particles` in list order,
    // and per surface vertex (three per triangle, in order). Null, or not
    // one colour per particle or vertex: the plain blue (or white, mirrored).
    const std::vector<float>* particleColours = nullptr;
    const std::vector<float>* vertexColours = nullptr;
};

void drawFluid(const Simulation& simulation, const FluidLook& look);

// Deletes the display lists of the two spheres and the impostors' program; the next drawFluid compiles
// them again. Needs the context they were drawn in to be current.
void releaseFluidDrawing();
