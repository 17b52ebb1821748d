// The liquid surface: marching cubes over the field of a cloud of points.
//
// extractSurface samples the field of the points on a regular grid that
// encloses them all and replaces a triangle list by the level set of that
// field at the iso level. It knows only points and its own records; the
// simulation hands it its particles' positions. The work storage lives in a
// SurfaceWorkspace that the caller keeps from call to call, so that a frame
// allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/vec4.h"
#include "surface/surface_records.h"

// The largest grid extractSurface builds, in samples (nx * ny * nz).
inline constexpr uint64_t MAX_SURFACE_SAMPLES = uint64_t{1} << 25;

// Why an extraction left the triangles as they were.
enum class SurfaceRefusal { None, NotFinite, NotPositive, TooLarge, OutOfMemory, Count };

// The samples along one axis that a point reaches: lo to hi (none when
// lo > hi), the one nearest it, and where their squared offsets start among
// the point's own (PointReach::squares).
struct AxisRun {
    int64_t lo = 0, hi = -1, nearest = 0;
    size_t first = 0;
};
struct PointReach {
    AxisRun x, y, z;
    const double* squares = nullptr;  // the squared offsets of the three runs
};

// The points of one stretch of the list, in list order, with where each
// reaches and the squared offsets of those samples; and, from them, an
// estimate of the field pass's work in each sample layer and the rows the
// stretch's points reach there.
struct PointChunk {
    size_t begin = 0, end = 0;  // the stretch of the point list
    std::vector<PointReach> reaches;
    std::vector<int64_t> yLo, yHi;  // reaches[n].y.lo and .hi, side by side for quick scans
    std::vector<double> squares;
    std::vector<double> layerCost;
    std::vector<int64_t> layerRowLo, layerRowHi;
};

// One row of samples (j, k): the values of samples lo to hi, at
// values + offset + (i - lo); every other sample of the row is 0 (lo > hi:
// the row is all 0). insideLo to insideHi bound its samples above the level.
struct SampleRow {
    size_t offset = 0;
    int64_t lo = 0, hi = -1;
    int64_t insideLo = 0, insideHi = -1;
};

// A piece of the grid that one thread works on: layers j0 to j1 - 1, and of
// each the rows k0 to k1 - 1. Pieces are whole layers, or parts of one.
struct SurfacePiece {
    int64_t j0 = 0, j1 = 0, k0 = 0, k1 = 0;
};

// What one thread of an extraction needs for itself: one row's x and y parts
// of the squared offsets from a point, summed, and for the rows of the layer
// being worked on, the lowest and highest i a point reaches (lo > hi while
// untouched). Each has cache lines of its own, so that no two threads write
// one line. Every size is bounded by the grid's sides, and set by the
// calling thread before the workers start.
struct alignas(64) SurfaceScratch {
    std::vector<double> squaresXY;
    std::vector<int64_t> rowLo, rowHi;
};

// The storage an extraction keeps from call to call. Nothing in it is as
// large as the grid: the samples are stored only in the stretches of rows
// that points reach, and the rest are (ny + 2) x (nz + 2) row records and
// per-layer or per-point records. Storage whose need has fallen far below
// what is kept is given back.
struct SurfaceWorkspace {
    // How many threads the extraction may use. 0: as many as its work pays
    // for, up to every core this process may run on; small grids go on the
    // calling thread alone. n: the grid is cut into pieces for n threads
    // whatever its size, and they run on at most n threads (fewer on fewer
    // cores). The triangles are the same whatever the count.
    unsigned threads = 0;

    // The points cut into stretches, each worked out on one thread.
    std::vector<PointChunk> chunks;
    // Row (j, k), for j in -1..ny and k in -1..nz, at (j + 1) * (nz + 2) + k + 1;
    // those outside the grid are always all 0.
    std::vector<SampleRow> rows;
    // The stored samples of every row, one stretch after another.
    std::unique_ptr<double[]> values;
    size_t valueCapacity = 0;
    // The smallest double whose square root is at least h.
    double reach = 0.0;
    // Per sample layer: an estimate of the work of summing it, and the rows
    // points reach in it; per sample layer and then per cell layer, an
    // estimate of the cell pass's work. They cut the grid into pieces of
    // about equal work.
    std::vector<double> fieldCost, cellCost;
    std::vector<int64_t> fieldRowLo, fieldRowHi;
    // The pieces of the field pass, with the cell pass's work of those that
    // are parts of a layer; the pieces that count the triangles, with their
    // counts and those of every row of cells; and the pieces that write them,
    // each with the first triangle it writes.
    std::vector<SurfacePiece> fieldPieces, countPieces, writePieces;
    std::vector<double> pieceCellCost;
    std::vector<size_t> pieceTriangles, writeStart;
    std::vector<uint32_t> rowTriangles;
    // The list one thread fills before it trades places with the caller's.
    std::vector<SurfaceTriangle> ownTriangles;
    // Per thread of the extraction, the calling thread first.
    std::vector<SurfaceScratch> scratch;
    bool reported[static_cast<int>(SurfaceRefusal::Count)] = {};
};

// The surface vertex on the edge from sample a to sample b where the field
// crosses isoLevel: a or b itself when the level or the other end is within
// 1e-7, otherwise the linear interpolation of position and normal.
FieldSample interpolateVertex(double isoLevel, const FieldSample& a, const FieldSample& b);

// What shapes the surface: the kernel radius h of each point's field, the
// grid step and the level of the field at which the surface lies.
struct SurfaceSettings {
    double h = 0.8;
    double resolution = 0.1;
    double isoLevel = 1.5;
};

// Replaces `triangles` by the surface of the points' field: each point adds
// (1 - r / h)^2 to the samples closer than h (r the distance), a sample's
// value is the square root of its sum, and every grid cell whose corners lie
// on both sides of isoLevel adds the triangles of its marching-cubes case,
// cell by cell (layers of increasing y, rows of increasing z, cells of
// increasing x). With no points, or a grid that cannot be built (its reason
// is reported once per workspace), `triangles` is left as it was.
void extractSurface(const std::vector<Vec4>& points, const SurfaceSettings& settings, SurfaceWorkspace& workspace,
                    std::vector<SurfaceTriangle>& triangles);
