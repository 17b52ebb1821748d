// The scene as data for other tools: the particles as a PLY point cloud and
// the extracted surface as a PLY mesh, both binary little-endian. The
// simulation writes no files; these return the file's bytes, and the program
// writes them where and how it writes its other files.
#pragma once

#include <string>
#include <vector>

#include "surface/surface_records.h"

class Simulation;

// One vertex per particle of `particles`, in list order, with float
// properties x, y, z (position) and vx, vy, vz (velocity). The header names
// every parameter with its value in a comment line ("comment gravity 0.01"),
// with 17 significant digits, so that each reads back as the same double.
std::string particlesPly(const Simulation& sim);

// The triangles as a mesh: three vertices per triangle, in drawing order,
// with float x, y, z and the unit normal nx, ny, nz (0, 0, 0 for a normal of
// zero or non-finite length), and one face per triangle as a list of three
// vertex indices (uchar count, int indices), wound as drawn.
std::string surfacePly(const std::vector<SurfaceTriangle>& triangles);
