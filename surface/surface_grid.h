// The sample grid of one surface extraction and the passes over it.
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
SurfaceRefusal surfaceGridFor(const std::vector<Vec4>& points, double h, double resolution, SurfaceGrid& grid,
                              std::string& why);

// Makes room in the workspace for the grid; false when the memory is not
// there. The rows inside the grid are set up by the field pass.
bool prepareWorkspace(const SurfaceGrid& grid, SurfaceWorkspace& ws);

// The field pass, in steps. reachOf: the smallest double whose square root
// is at least h (0 when h is not positive). estimateFieldWork, from the
// points alone: the estimated work of each layer (ws.fieldCost) and the
// rows points reach in it (fieldRowLo, fieldRowHi). findReaches: where each
// point reaches, and the squared offsets, into a thread's scratch. sumField:
// afterwards ws.rows hold, for every sample of the piece, the square root of
// the sum of (1 - r / h)^2 over the points closer than h, summed in list
// order; insideLo / insideHi bound the samples of each row above isoLevel;
// and cellCost[j - piece.j0] is an
// estimate of the cell pass's work on the piece's rows of layer j. The
// first piece a thread sums in a call (ws.calls) works out its reaches.
// Pieces may be summed on different threads at once, each with its own
// scratch.
double reachOf(double h);
void estimateFieldWork(const std::vector<Vec4>& points, double h, const SurfaceGrid& grid, SurfaceWorkspace& ws);
void findReaches(const std::vector<Vec4>& points, double h, const SurfaceGrid& grid, double reach, SurfaceScratch& out);
void sumField(const std::vector<Vec4>& points, double h, double isoLevel, const SurfaceGrid& grid,
              const SurfacePiece& piece, SurfaceWorkspace& ws, SurfaceScratch& scratch, double* cellCost);
// Both steps over the whole grid, on the calling thread.
void computeField(const std::vector<Vec4>& points, double h, double isoLevel, const SurfaceGrid& grid,
                  SurfaceWorkspace& ws);

// The cell pass over a finished field. Here a piece's layers are cell
// layers (layer j has its corners in sample layers j and j + 1) and its rows
// are rows of cells. countTriangles gives the number of triangles of the
// piece, and of each of its rows of cells in rowTriangles[j * (nz - 1) + k];
// writeTriangles writes them, in order, from out on and returns the end
// (`threads` are writing at once); collectTriangles appends those of the
// whole grid to out. Pieces may run on different threads at once, each with
// its own scratch.
size_t countTriangles(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, const SurfacePiece& piece,
                      uint32_t* rowTriangles);
SurfaceTriangle* writeTriangles(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, const SurfacePiece& piece,
                                unsigned threads, SurfaceScratch& scratch, SurfaceTriangle* out);
void collectTriangles(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, SurfaceScratch& scratch,
                      std::vector<SurfaceTriangle>& out);

// The value of sample (i, j, k); 0 for a sample outside the grid by one step.
inline double sampleValue(const SurfaceWorkspace& ws, const SurfaceGrid& grid, int64_t i, int64_t j, int64_t k)
{
    return ws.rows[static_cast<size_t>((j + 1) * (grid.nz + 2) + k + 1)][i + 1];
}
