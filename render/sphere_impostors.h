// Spheres drawn as impostors: one point sprite per sphere, shaded by a
// fragment program as a lit sphere and given the depth of the sphere's own
// surface, so that thousands of spheres cost little more than their pixels.
#pragma once

#include <cstddef>

// Draws `count` spheres of `radius` around the centres (x, y, z after each
// other) under the current modelview and projection, in the current colour
// or, when `colours` is given, in colour (r, g, b) each, lit by light 0 with
// the front material as fixed-function lighting would light them per pixel.
// Returns false, drawing nothing, when this OpenGL has no usable shader: the
// caller then draws the spheres another way. The first refusal is reported
// on stderr. Needs a current context; the program is made at the first call
// in a context and kept until releaseSphereImpostors.
bool drawSphereImpostors(const float* centres, const float* colours, size_t count, double radius);

// Which spheres a sprite can cover under the current matrices and viewport:
// not one that would need a larger point than this OpenGL draws (a sphere
// just in front of the eye), nor one the eye is in or that lies behind it.
// The caller draws those another way.
struct ImpostorReach {
    float modelview[16];
    float pixelScale = 0.0f;  // pixels per unit at eye distance 1, the larger of x and y
    float largest = 0.0f;     // the largest point, in pixels
};
ImpostorReach impostorReach();
bool spriteCovers(const ImpostorReach& reach, const float centre[3], double radius);

// Whether this context can draw impostors (makes the program if needed).
bool sphereImpostorsAvailable();

// Deletes the shader program; the next call makes it again. Needs the
// context it was made in to be current.
void releaseSphereImpostors();
