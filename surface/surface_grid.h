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

// Sets up the row records for the grid (those outside it all 0); false when
// the memory is not there. The rows inside the grid are set by the field
// pass.
bool prepareWorkspace(const SurfaceGrid& grid, SurfaceWorkspace& ws);

// The field pass, in steps; pieces and chunks may run on different threads
// at once, each with its own scratch.
// - reachOf: the smallest double whose square root is at least h (0 when h
//   is not positive).
// - cutIntoChunks: the point list cut into `count` stretches, their storage
//   sized for the grid.
// - findReaches: where each point of a chunk reaches and the squared offsets
//   of those samples, and the estimated work of each layer and the rows the
//   chunk's points reach in it; gatherFieldWork adds up the chunks' estimates
//   into ws.fieldCost, fieldRowLo and fieldRowHi.
// - measureRows: for every row of the piece, the stretch of samples points
//   reach (SampleRow lo, hi); placeRows then gives each stretch its place in
//   ws.values, which it makes room for (false when the memory is not there).
// - sumField: afterwards every sample of the piece holds the square root of
//   the sum of (1 - r / h)^2 over the points closer than h, summed in list
//   order; insideLo / insideHi bound the samples of each row above isoLevel;
//   and cellCost[j - piece.j0] is an estimate of the cell pass's work on the
//   piece's rows of layer j.
double reachOf(double h);
void cutIntoChunks(size_t points, size_t count, const SurfaceGrid& grid, double h, SurfaceWorkspace& ws);
void findReaches(const std::vector<Vec4>& points, double h, const SurfaceGrid& grid, double reach, PointChunk& chunk);
void gatherFieldWork(const SurfaceGrid& grid, SurfaceWorkspace& ws);
void measureRows(const SurfaceGrid& grid, const SurfacePiece& piece, SurfaceWorkspace& ws, SurfaceScratch& scratch);
bool placeRows(const SurfaceGrid& grid, SurfaceWorkspace& ws);
void sumField(double h, double isoLevel, const SurfaceGrid& grid, const SurfacePiece& piece, SurfaceWorkspace& ws,
              SurfaceScratch& scratch, double* cellCost);
// Makes each thread's scratch the size the grid needs.
void prepareScratch(const SurfaceGrid& grid, size_t threads, SurfaceWorkspace& ws);
// Every step over the whole grid, on the calling thread; false when the
// memory is not there.
bool computeField(const std::vector<Vec4>& points, double h, double isoLevel, const SurfaceGrid& grid,
                  SurfaceWorkspace& ws);

// The cell pass over a finished field. Here a piece's layers are cell
// layers (layer j has its corners in sample layers j and j + 1) and its rows
// are rows of cells. countTriangles gives the number of triangles of the
// piece, and of each of its rows of cells in rowTriangles[j * (nz - 1) + k];
// writeTriangles writes them, in order, from out on and returns the end;
// collectTriangles appends those of the whole grid to out. Pieces may run on
// different threads at once.
size_t countTriangles(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, const SurfacePiece& piece,
                      uint32_t* rowTriangles);
SurfaceTriangle* writeTriangles(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, const SurfacePiece& piece,
                                SurfaceTriangle* out);
void collectTriangles(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, std::vector<SurfaceTriangle>& out);

// The record of row (j, k); j and k may lie one step outside the grid.
inline const SampleRow& sampleRow(const SurfaceWorkspace& ws, const SurfaceGrid& grid, int64_t j, int64_t k)
{
    return ws.rows[static_cast<size_t>((j + 1) * (grid.nz + 2) + k + 1)];
}
// The value of sample i of a row; 0 outside its stored stretch.
inline double rowValue(const SurfaceWorkspace& ws, const SampleRow& row, int64_t i)
{
    return i >= row.lo && i <= row.hi ? ws.values[row.offset + static_cast<size_t>(i - row.lo)] : 0.0;
}
// The value of sample (i, j, k); 0 for a sample outside the grid by one step.
inline double sampleValue(const SurfaceWorkspace& ws, const SurfaceGrid& grid, int64_t i, int64_t j, int64_t k)
{
    return rowValue(ws, sampleRow(ws, grid, j, k), i);
}
