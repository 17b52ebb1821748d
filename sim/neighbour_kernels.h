// The arithmetic of the density stage's turns and the gathering of a run of
// candidates, as wide as the processor allows. Internal to sim/.
//
// Chosen once when first used: eight doubles at a time where AVX-512 is
// there, two with SSE2, one otherwise. Square root, division, subtraction,
// multiplication and addition round the same way in every width (IEEE 754,
// nothing fused), each entry is worked out on its own and the entries kept
// stay in their order, so every width gives the same doubles in the same
// places. The sums over the entries are not here: they are made one entry
// after the other by the stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/neighbour_index.h"

// The query's tests on runs of slots of the copies, for a particle standing
// at (px, py, pz) with id self: run k is the slots runs[2k] to runs[2k + 1]
// - 1. Each slot, run after run, that is closer than the square root of
// squaredRadius, of another id and active is written at out's entry kept
// and the next, with its squared distance and difference. Returns the new
// count. out's columns have room for every slot of the runs and 8 entries
// more past kept (a wide kernel writes whole groups).
using GatherRunsFunction = size_t (*)(const NeighbourIndex::Columns& copies, const int32_t* runs, size_t runCount,
                                      double px, double py, double pz, double squaredRadius, int32_t self,
                                      NeighbourColumns& out, size_t kept);

// For e from 0 to n - 1: r = sqrt(d2), q = 1 - r * invH, q2 = q * q and
// q3 = q2 * q.
using DensityTermsFunction = void (*)(const double* d2, size_t n, double invH, double* r, double* q, double* q2,
                                      double* q3);

// The moves of the entries that are pushed, those with q > 0 (closer than
// h), in their order: for each, its slot and the move d = (pressure * q +
// pressureNear * (q * q)) * dt * dt * 0.5 along the difference (ex, ey, ez)
// over its length r, or (0, 0, 0) where r is 0: v = d * (e * (1 / r)). The
// m-th pushed entry goes to movedSlot[m], vx[m], vy[m] and vz[m]; returns
// how many there are. The outputs have room for n + 8 entries (a wide
// kernel writes whole groups).
using DensityMovesFunction = size_t (*)(size_t n, const double* q, const double* r, const double* ex,
                                        const double* ey, const double* ez, const int32_t* slot, double pressure,
                                        double pressureNear, double dt, int32_t* movedSlot, double* vx, double* vy,
                                        double* vz);

struct NeighbourKernel {
    int width;  // doubles at a time
    GatherRunsFunction gatherRuns;
    DensityTermsFunction densityTerms;
    DensityMovesFunction densityMoves;
};

// The widest kernel this machine runs, chosen at the first call.
const NeighbourKernel& neighbourKernel();
// Every kernel this machine runs, widest first.
std::vector<NeighbourKernel> availableNeighbourKernels();
