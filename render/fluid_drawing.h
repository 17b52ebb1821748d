// The drawing of the liquid (spheres or surface) and of the obstacle sphere.
#pragma once

#include <cstdint>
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

// What drawFluid draws of a simulation, taken out of it: the frame draws a
// picture while the simulation runs its next step on another thread.
struct FluidPicture {
    std::vector<Vec4> positions;  // per particle of `particles`, in list order
    std::vector<uint8_t> active;  // 1 where that particle is active
    // The surface drawn: the simulation's own triangles, or keptTriangles
    // when the picture was taken with a copy of them.
    const std::vector<SurfaceTriangle>* triangles = nullptr;
    std::vector<SurfaceTriangle> keptTriangles;
    double particleRadius = 0.0;
    bool surface = false;   // "Enable": the surface in place of the spheres
    bool mirrored = false;  // "Cube Mapping"
    bool obstacle = false;  // "Enable Collision": the obstacle is drawn, spheres with the surface too
    Vec4 sphereCenter{};
    double sphereRadius = 0.0;
};

// Takes the picture of `simulation`, reusing the picture's storage. With
// keepSurface the triangles are copied, so that the simulation may change
// its own before the picture is drawn; without, the picture refers to them.
void takeFluidPicture(const Simulation& simulation, bool keepSurface, FluidPicture& picture);

void drawFluid(const FluidPicture& picture, const FluidLook& look);

// Deletes the display lists of the two spheres and the impostors' program; the next drawFluid compiles
// them again. Needs the context they were drawn in to be current.
void releaseFluidDrawing();
