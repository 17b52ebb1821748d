// The liquid surface: marching cubes over the particle field.
//
// Simulation::extractSurface samples the field of the particles on a regular
// grid and stores the triangles of its level set at mcIsoLevel in
// Simulation::triangles. The work storage lives here, in SurfaceWorkspace,
// and is reused from call to call so that a frame allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/records.h"

// The largest grid extractSurface builds, in samples (nx * ny * nz).
inline constexpr uint64_t MAX_SURFACE_SAMPLES = uint64_t{1} << 25;

// The most corner samples the cell pass keeps (two layers of nx * nz, 19 MB).
// Every grid of roughly equal sides below MAX_SURFACE_SAMPLES fits; a flatter,
// wider one works each corner out where it is needed.
inline constexpr uint64_t MAX_KEPT_CORNERS = uint64_t{1} << 18;

// Why an extraction left the triangles as they were.
enum class SurfaceRefusal { None, NotFinite, NotPositive, TooLarge, OutOfMemory, Count };

// The samples along one axis that a particle reaches: lo to hi (none when
// lo > hi), the one nearest it, and where their squared offsets start in
// SurfaceWorkspace::squares.
struct AxisRun {
    int64_t lo = 0, hi = -1, nearest = 0;
    size_t first = 0;
};
struct ParticleReach {
    AxisRun x, y, z;
};

struct SurfaceWorkspace {
    // Field values, one padded row of nx + 2 doubles per (j, k): element 0
    // stands for i = -1 and element nx + 1 for i = nx, both always 0. A row is
    // zeroed the first time a particle reaches it in a call.
    std::unique_ptr<double[]> values;
    size_t valueCapacity = 0;
    std::vector<double> zeroRow;  // stands for every row no particle reaches
    // Row (j, k), for j in -1..ny and k in -1..nz, at (j + 1) * (nz + 2) + k + 1:
    // its storage, or zeroRow when untouched (always so outside the grid).
    std::vector<const double*> rows;
    // Per row j * nz + k: the lowest and highest i a particle changed (lo > hi
    // while untouched).
    std::vector<int64_t> rowLo, rowHi;
    // Per row: the lowest and highest i whose value is above the level.
    std::vector<int64_t> insideLo, insideHi;
    // Where each particle reaches along each axis, and the squared offsets of
    // those samples from it; squaresXY is one row's x and y parts summed.
    std::vector<ParticleReach> reaches;
    std::vector<double> squares, squaresXY;
    // Two layers of corner samples for the cell pass, and which call and
    // layer each slot holds (calls counts the extractions).
    std::vector<FieldSample> cornerSamples;
    std::vector<uint64_t> cornerStamps;
    uint64_t calls = 0;
    bool reported[static_cast<int>(SurfaceRefusal::Count)] = {};
};

// The surface vertex on the edge from sample a to sample b where the field
// crosses isoLevel: a or b itself when the level or the other end is within
// 1e-7, otherwise the linear interpolation of position and normal.
FieldSample interpolateVertex(double isoLevel, const FieldSample& a, const FieldSample& b);
