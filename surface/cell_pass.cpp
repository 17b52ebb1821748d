// The cell pass of the surface extraction: every grid cell whose corners lie
// on both sides of the level adds the triangles of its marching-cubes case,
// with vertices interpolated along the crossed edges, cell by cell (layers
// of increasing y, rows of increasing z, cells of increasing x), each cell
// in the order of its triangleTable row.
//
// Positions are recomputed from origin + i * step, and normals are worked
// out only at the corners of cells the surface crosses; the corners a cell
// shares with the one before it in its row are taken over from it. Cells
// with no corner above the level are skipped, found from the run of such
// samples in each row. The pass reads the finished field and writes only its
// own output, so pieces of the grid can run on different threads at once:
// each first counts its triangles, then writes them straight into its place
// in the list.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "surface/marching_cubes.h"
#include "surface/marching_cubes_tables.h"
#include "surface/surface_grid.h"

namespace {

// interpolateVertex, writing its result into v.
inline void interpolateInto(FieldSample& v, double isoLevel, const FieldSample& a, const FieldSample& b)
{
    const double tolerance = 0.0000001;
    if (std::fabs(isoLevel - a.value) < tolerance) {
        v = a;
    } else if (std::fabs(isoLevel - b.value) < tolerance) {
        v = b;
    } else if (std::fabs(a.value - b.value) < tolerance) {
        v = a;
    } else {
        const double mu = (isoLevel - a.value) / (b.value - a.value);
        v.value = isoLevel;  // not read by anyone; the level the vertex lies on
        v.pos.x = a.pos.x + mu * (b.pos.x - a.pos.x);
        v.pos.y = a.pos.y + mu * (b.pos.y - a.pos.y);
        v.pos.z = a.pos.z + mu * (b.pos.z - a.pos.z);
        v.pos.w = 0.0;
        v.normal.x = a.normal.x + mu * (b.normal.x - a.normal.x);
        v.normal.y = a.normal.y + mu * (b.normal.y - a.normal.y);
        v.normal.z = a.normal.z + mu * (b.normal.z - a.normal.z);
        v.normal.w = 0.0;
    }
}

// A sample with its value, its normal (the negated central difference without
// the factor one half, 0 standing for samples outside the grid) and position.
FieldSample gridSample(const SurfaceWorkspace& ws, const SurfaceGrid& g, int64_t i, int64_t j, int64_t k)
{
    const SampleRow& row = sampleRow(ws, g, j, k);
    FieldSample s;
    s.value = rowValue(ws, row, i);
    s.normal.x = (rowValue(ws, row, i - 1) - rowValue(ws, row, i + 1)) / g.step;
    s.normal.y = (sampleValue(ws, g, i, j - 1, k) - sampleValue(ws, g, i, j + 1, k)) / g.step;
    s.normal.z = (sampleValue(ws, g, i, j, k - 1) - sampleValue(ws, g, i, j, k + 1)) / g.step;
    s.pos.x = g.origin.x + static_cast<double>(i) * g.step;
    s.pos.y = g.origin.y + static_cast<double>(j) * g.step;
    s.pos.z = g.origin.z + static_cast<double>(k) * g.step;
    return s;
}

// The corner samples of the cell being polygonised, each worked out when
// first needed. Moving on to the next cell of the same row, its corners 0, 3,
// 4 and 7 are the old cell's 1, 2, 5 and 6.
struct CellCorners {
    const SurfaceWorkspace& ws;
    const SurfaceGrid& g;
    int64_t i = -2, j = -2, k = -2;
    FieldSample sample[8];
    bool have[8] = {};

    CellCorners(const SurfaceWorkspace& w, const SurfaceGrid& grid) : ws(w), g(grid) {}

    void moveTo(int64_t ci, int64_t cj, int64_t ck)
    {
        const bool next = cj == j && ck == k && ci == i + 1;
        i = ci;
        j = cj;
        k = ck;
        if (!next) {
            for (bool& h : have) h = false;
            return;
        }
        static constexpr int from[4] = {1, 2, 5, 6}, to[4] = {0, 3, 4, 7};
        for (int q = 0; q < 4; ++q) {
            have[to[q]] = have[from[q]];
            if (have[from[q]]) sample[to[q]] = sample[from[q]];
            have[from[q]] = false;
        }
    }

    const FieldSample& at(int n)
    {
        if (!have[n]) {
            sample[n] = gridSample(ws, g, i + cornerOffsets[n][0], j + cornerOffsets[n][1], k + cornerOffsets[n][2]);
            have[n] = true;
        }
        return sample[n];
    }
};

// The triangles of cell (i, j, k), whose case number is c. Each vertex is
// worked out straight into its place: next() gives the triangle to fill.
template <class Next>
void polygoniseCell(CellCorners& corners, double iso, int64_t i, int64_t j, int64_t k, int c, Next& next)
{
    corners.moveTo(i, j, k);
    const int* row = triangleTable[c];
    for (int t = 0; row[t] != -1; t += 3) {
        SurfaceTriangle& triangle = next();
        for (int v = 0; v < 3; ++v) {
            const int e = row[t + v];
            interpolateInto(triangle.vertices[v], iso, corners.at(edgeCorners[e][0]), corners.at(edgeCorners[e][1]));
        }
    }
}

// For the four samples (i, j, k), (i, j, k+1), (i, j+1, k), (i, j+1, k+1) of a
// column, bits 0 to 3 say which are inside. These tables turn the column bits
// of a cell's lower-x side into corners 0, 3, 4, 7 and of its upper-x side
// into corners 1, 2, 5, 6.
struct ColumnCorners {
    int lower[16];
    int upper[16];
    constexpr ColumnCorners() : lower(), upper()
    {
        for (int b = 0; b < 16; ++b) {
            lower[b] = (b & 1) << 0 | (b >> 1 & 1) << 3 | (b >> 2 & 1) << 4 | (b >> 3 & 1) << 7;
            upper[b] = (b & 1) << 1 | (b >> 1 & 1) << 2 | (b >> 2 & 1) << 5 | (b >> 3 & 1) << 6;
        }
    }
};
constexpr ColumnCorners columnCorners;

// The number of triangles of each case (triangleTable is a constant, in
// place before any code runs).
struct TriangleCounts {
    int of[256];
    TriangleCounts() : of()
    {
        for (int c = 0; c < 256; ++c)
            while (triangleTable[c][3 * of[c]] != -1) ++of[c];
    }
};
const TriangleCounts triangleCounts;

// Calls visit(i, j, k, c) for every cell of the piece the level crosses, c
// its case number, in the order of the cell pass. Values are never below 0,
// so a level below 0 (or not a number) puts every corner on one side;
// otherwise only cells next to a sample above the level need a look.
template <class Visit>
void forEachCrossedCell(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, const SurfacePiece& piece,
                        Visit&& visit)
{
    if (!(iso >= 0.0)) return;
    const int64_t k1 = std::min(piece.k1, g.nz - 1);
    for (int64_t j = piece.j0; j < piece.j1; ++j) {
        for (int64_t k = piece.k0; k < k1; ++k) {
            const SampleRow* r[4] = {&sampleRow(ws, g, j, k), &sampleRow(ws, g, j, k + 1), &sampleRow(ws, g, j + 1, k),
                                     &sampleRow(ws, g, j + 1, k + 1)};
            int64_t lo = g.nx, hi = -1;
            for (const SampleRow* q : r) {
                lo = std::min(lo, q->insideLo);
                hi = std::max(hi, q->insideHi);
            }
            if (lo > hi) continue;  // every corner at or below the level
            const int64_t first = std::max<int64_t>(lo - 1, 0);
            const int64_t last = std::min(hi, g.nx - 2);

            const auto column = [&](int64_t i) {
                return (rowValue(ws, *r[0], i) > iso ? 1 : 0) | (rowValue(ws, *r[1], i) > iso ? 2 : 0) |
                       (rowValue(ws, *r[2], i) > iso ? 4 : 0) | (rowValue(ws, *r[3], i) > iso ? 8 : 0);
            };
            int below = column(first);
            for (int64_t i = first; i <= last; ++i) {
                const int above = column(i + 1);
                const int c = columnCorners.lower[below] | columnCorners.upper[above];
                below = above;
                if (edgeTable[c] == 0) continue;
                visit(i, j, k, c);
            }
        }
    }
}

}  // namespace

size_t countTriangles(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, const SurfacePiece& piece,
                      uint32_t* rowTriangles)
{
    // Each row's count is written once: a neighbouring piece's thread may
    // hold the next entries in its cache.
    const int64_t rows = std::max<int64_t>(g.nz - 1, 0);
    for (int64_t j = piece.j0; j < piece.j1; ++j)
        for (int64_t k = piece.k0; k < std::min(piece.k1, rows); ++k) rowTriangles[j * rows + k] = 0;
    size_t count = 0;
    int64_t row = -1;
    uint32_t inRow = 0;
    forEachCrossedCell(ws, g, iso, piece, [&](int64_t, int64_t j, int64_t k, int c) {
        if (j * rows + k != row) {
            if (row >= 0) rowTriangles[row] = inRow;
            row = j * rows + k;
            inRow = 0;
        }
        inRow += static_cast<uint32_t>(triangleCounts.of[c]);
        count += static_cast<size_t>(triangleCounts.of[c]);
    });
    if (row >= 0) rowTriangles[row] = inRow;
    return count;
}

SurfaceTriangle* writeTriangles(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, const SurfacePiece& piece,
                                SurfaceTriangle* out)
{
    CellCorners corners(ws, g);
    const auto next = [&]() -> SurfaceTriangle& { return *out++; };
    forEachCrossedCell(ws, g, iso, piece,
                       [&](int64_t i, int64_t j, int64_t k, int c) { polygoniseCell(corners, iso, i, j, k, c, next); });
    return out;
}

void collectTriangles(const SurfaceWorkspace& ws, const SurfaceGrid& g, double iso, std::vector<SurfaceTriangle>& out)
{
    CellCorners corners(ws, g);
    const auto next = [&]() -> SurfaceTriangle& { return out.emplace_back(); };
    const SurfacePiece all{0, std::max<int64_t>(g.ny - 1, 0), 0, g.nz};
    forEachCrossedCell(ws, g, iso, all,
                       [&](int64_t i, int64_t j, int64_t k, int c) { polygoniseCell(corners, iso, i, j, k, c, next); });
}

// The vertex where the surface crosses one cell edge. Near-equal values are
// snapped to an end sample (tolerance 1e-7) so that a crossing at a corner,
// or along an edge whose ends barely differ, divides by nothing small.
FieldSample interpolateVertex(double isoLevel, const FieldSample& a, const FieldSample& b)
{
    FieldSample v;
    interpolateInto(v, isoLevel, a, b);
    return v;
}
