// The sample grid of one surface extraction and the passes that fill it.
// Internal to surface/: extractSurface is the only user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "surface/marching_cubes.h"

struct SurfaceGrid {
    Vec4 origin;        // position of sample (0, 0, 0)
    double step = 0.0;  // mcResolution: sample (i, j, k) lies at origin + step * (i, j, k)
    int64_t nx = 0, ny = 0, nz = 0;
};

// The grid that encloses every point with a margin of h + resolution on
// each side. Returns None and fills grid, or the reason no grid can be built
// (a step count that is not finite, not positive, or too large) with a
// one-line explanation in why.
SurfaceRefusal surfaceGridFor(const std::vector<Vec4>& points, double h, double resolution,
                              SurfaceGrid& grid, std::string& why);

// Makes room in the workspace for the grid; false when the memory is not there.
bool prepareWorkspace(const SurfaceGrid& grid, SurfaceWorkspace& ws);

// The field pass: afterwards ws.rows hold, for every sample, the square root of
// the sum of (1 - r / h)^2 over the points closer than h, summed in list
// order; rowLo / rowHi bound the samples of each row that are not 0, and
// insideLo / insideHi those above isoLevel.
void computeField(const std::vector<Vec4>& points, double h, double isoLevel, const SurfaceGrid& grid,
                  SurfaceWorkspace& ws);

// The value of sample (i, j, k); 0 for a sample outside the grid by one step.
inline double sampleValue(const SurfaceWorkspace& ws, const SurfaceGrid& grid, int64_t i, int64_t j,
                          int64_t k)
{
    return ws.rows[static_cast<size_t>((j + 1) * (grid.nz + 2) + k + 1)][i + 1];
}
