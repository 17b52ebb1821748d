// A second, independent surface extraction that the tests and the benchmark
// hold the fast one up against. It is deliberately simple and slow: every
// particle near a row of samples is visited for every sample of the row, a
// full grid of samples with values, normals and positions is built, and
// every cell is visited. It shares nothing with the code it checks but the
// records and the two published tables (edgeTable, triangleTable), which the
// table tests check on their own: the corner and edge numbering and the edge
// interpolation are written out again here.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/simulation.h"
#include "surface/marching_cubes_tables.h"
#include "surface/surface_records.h"

// Corner n of cell (i, j, k) lies at (i, j, k) + REFERENCE_CORNER[n]; edge e
// joins corners REFERENCE_EDGE[e][0] and REFERENCE_EDGE[e][1].
inline constexpr int REFERENCE_CORNER[8][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1},
};
inline constexpr int REFERENCE_EDGE[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

// The vertex where the level crosses the edge from a to b: a or b itself when
// the level or the other end is within 1e-7, otherwise position and normal
// interpolated linearly. An interpolated vertex's value, which nothing reads,
// is the level, and its w components are 0, so that vertices compare whole.
inline FieldSample referenceEdgeVertex(double iso, const FieldSample& a, const FieldSample& b)
{
    if (std::fabs(iso - a.value) < 0.0000001) return a;
    if (std::fabs(iso - b.value) < 0.0000001) return b;
    if (std::fabs(a.value - b.value) < 0.0000001) return a;
    const double mu = (iso - a.value) / (b.value - a.value);
    FieldSample v;
    v.value = iso;
    v.pos.x = a.pos.x + mu * (b.pos.x - a.pos.x);
    v.pos.y = a.pos.y + mu * (b.pos.y - a.pos.y);
    v.pos.z = a.pos.z + mu * (b.pos.z - a.pos.z);
    v.normal.x = a.normal.x + mu * (b.normal.x - a.normal.x);
    v.normal.y = a.normal.y + mu * (b.normal.y - a.normal.y);
    v.normal.z = a.normal.z + mu * (b.normal.z - a.normal.z);
    return v;
}

// Writes the surface of sim's particles into out and returns true, or returns
// false and leaves out alone when the old surface is kept (no particles, a
// step count that is zero, or a grid above maxSamples samples).
inline bool referenceExtractSurface(const Simulation& sim, uint64_t maxSamples, std::vector<SurfaceTriangle>& out)
{
    if (sim.particles.empty()) return false;

    double lo[3] = {999999.0, 999999.0, 999999.0};
    double hi[3] = {-999999.0, -999999.0, -999999.0};
    for (const Particle* p : sim.particles) {
        const double c[3] = {p->pos.x, p->pos.y, p->pos.z};
        for (int a = 0; a < 3; ++a) {
            if (c[a] < lo[a]) lo[a] = c[a];
            if (c[a] > hi[a]) hi[a] = c[a];
        }
    }
    const double res = sim.mcResolution;
    const double m = sim.h + res;
    double o[3];
    uint64_t n[3];
    for (int a = 0; a < 3; ++a) {
        o[a] = lo[a] - m;
        const double q = ((hi[a] + m) - o[a]) / res;
        // Not finite or not positive: the count is 0; above the limit: refused.
        if (!std::isfinite(q) || !(q > 0.0)) return false;
        if (std::ceil(q) > static_cast<double>(maxSamples)) return false;
        n[a] = static_cast<uint64_t>(std::ceil(q));
    }
    if (n[0] * n[1] > maxSamples || n[0] * n[1] * n[2] > maxSamples) return false;
    const uint64_t nx = n[0], ny = n[1], nz = n[2];

    std::vector<FieldSample> grid(nx * ny * nz);
    const auto at = [&](uint64_t i, uint64_t j, uint64_t k) -> FieldSample& { return grid[(j * nz + k) * nx + i]; };

    // A particle at least h from a row of samples along y or z is at least h
    // from each of its samples (in floating point too: short of underflow,
    // sqrt(d * d) is |d|, and adding squares never lowers a sum), so it adds
    // nothing there. Each row visits the others only, still in list order;
    // with h at or below 0 nothing is ever added, and every particle is
    // visited.
    const double h = sim.h;
    std::vector<const Particle*> near;
    for (uint64_t j = 0; j < ny; ++j)
        for (uint64_t k = 0; k < nz; ++k) {
            const double y = o[1] + j * res, z = o[2] + k * res;
            near.clear();
            for (const Particle* p : sim.particles)
                if (!(h > 0.0) || (std::fabs(y - p->pos.y) < h && std::fabs(z - p->pos.z) < h)) near.push_back(p);
            for (uint64_t i = 0; i < nx; ++i) {
                FieldSample& s = at(i, j, k);
                s.pos.x = o[0] + i * res;
                s.pos.y = y;
                s.pos.z = z;
                double sum = 0.0;
                for (const Particle* p : near) {
                    const double dx = s.pos.x - p->pos.x;
                    const double dy = s.pos.y - p->pos.y;
                    const double dz = s.pos.z - p->pos.z;
                    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                    if (r < sim.h) {
                        const double t = 1.0 - r / sim.h;
                        sum += t * t;
                    }
                }
                s.value = std::sqrt(sum);
            }
        }

    const auto v = [&](int64_t i, int64_t j, int64_t k) {
        if (i < 0 || j < 0 || k < 0 || i >= int64_t(nx) || j >= int64_t(ny) || k >= int64_t(nz)) return 0.0;
        return at(uint64_t(i), uint64_t(j), uint64_t(k)).value;
    };
    for (int64_t j = 0; j < int64_t(ny); ++j)
        for (int64_t k = 0; k < int64_t(nz); ++k)
            for (int64_t i = 0; i < int64_t(nx); ++i) {
                FieldSample& s = at(uint64_t(i), uint64_t(j), uint64_t(k));
                s.normal.x = (v(i - 1, j, k) - v(i + 1, j, k)) / res;
                s.normal.y = (v(i, j - 1, k) - v(i, j + 1, k)) / res;
                s.normal.z = (v(i, j, k - 1) - v(i, j, k + 1)) / res;
            }

    out.clear();
    const double iso = sim.mcIsoLevel;
    for (uint64_t j = 0; j + 1 < ny; ++j)
        for (uint64_t k = 0; k + 1 < nz; ++k)
            for (uint64_t i = 0; i + 1 < nx; ++i) {
                const FieldSample* corner[8];
                int c = 0;
                for (int q = 0; q < 8; ++q) {
                    const int* d = REFERENCE_CORNER[q];
                    corner[q] = &at(i + d[0], j + d[1], k + d[2]);
                    if (corner[q]->value > iso) c |= 1 << q;
                }
                if (edgeTable[c] == 0) continue;
                FieldSample vertex[12];
                for (int e = 0; e < 12; ++e)
                    if (edgeTable[c] & (1 << e))
                        vertex[e] =
                            referenceEdgeVertex(iso, *corner[REFERENCE_EDGE[e][0]], *corner[REFERENCE_EDGE[e][1]]);
                for (int t = 0; triangleTable[c][t] != -1; t += 3)
                    out.push_back(SurfaceTriangle{{vertex[triangleTable[c][t]], vertex[triangleTable[c][t + 1]],
                                                   vertex[triangleTable[c][t + 2]]}});
            }
    return true;
}
