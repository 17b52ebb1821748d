// The field pass of the surface extraction: every sample gets the square root
// of the sum of (1 - r / h)^2 over the points closer than h.
//
// Instead of visiting every point for every sample, each point, in list
// order, adds its term to the samples within h of it. A sample therefore
// receives the same terms in the same order as a sum over the whole point
// list would give it, so its value is the same double. The work goes layer by
// layer (constant j), every point in list order within a layer, so that the
// layer being summed stays in the cache.
//
// Only the samples some point reaches are stored: in each row, the stretch
// from the lowest to the highest sample reached, found by a first walk over
// the points (measureRows, which takes each point's runs along x and z as
// bounds) before the stretches are laid out one after
// another (placeRows) and summed (sumField). Every other sample is 0 and
// reads as 0, so the storage follows the occupied part of the grid, not the
// grid.
//
// Where each point reaches (its runs of samples along each axis, and their
// squared offsets) is worked out once per call, for stretches of the point
// list on different threads (findReaches). A row of samples depends on
// nothing but the points, so pieces of the grid (runs of layers, or parts of
// a layer's rows) can be measured and summed on different threads at once:
// each writes only its own rows, and each sample still gets its terms in list
// order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "surface/field_kernel.h"
#include "surface/surface_grid.h"

namespace {

// The smallest double T with sqrt(T) >= h. sqrt is correctly rounded and
// monotone, so sqrt(d2) < h holds exactly when d2 < T: the distance test
// needs no square root, and gives the same answer as comparing r with h.
double squaredReach(double h)
{
    const double inf = std::numeric_limits<double>::infinity();
    double t = h * h;
    while (std::sqrt(t) < h) t = std::nextafter(t, inf);
    while (t > 0.0 && std::sqrt(std::nextafter(t, 0.0)) >= h) t = std::nextafter(t, 0.0);
    return t;
}

// The squared offset, along one axis, of sample i from coordinate c, computed
// exactly as the distance is: sample position first, then the difference.
inline double squaredOffset(double origin, double step, int64_t i, double c)
{
    const double d = (origin + static_cast<double>(i) * step) - c;
    return d * d;
}

// The samples along one axis whose squared offset from c is below reach. The
// offsets grow monotonically away from c, so these samples form one run; it
// is found from an estimate (w is about h in steps), widened and narrowed by
// the exact test, and its squared offsets are appended to squares. An empty
// run has lo > hi.
AxisRun axisRun(double origin, double step, int64_t n, double c, double reach, double w, std::vector<double>& squares)
{
    const double t = (c - origin) / step;
    const double last = static_cast<double>(n - 1);
    AxisRun run;
    int64_t& lo = run.lo;
    int64_t& hi = run.hi;
    lo = static_cast<int64_t>(std::min(std::max(std::floor(t - w) - 1.0, 0.0), last));
    hi = static_cast<int64_t>(std::min(std::max(std::ceil(t + w) + 1.0, 0.0), last));
    while (lo > 0 && squaredOffset(origin, step, lo - 1, c) < reach) --lo;
    while (hi < n - 1 && squaredOffset(origin, step, hi + 1, c) < reach) ++hi;
    while (lo <= hi && !(squaredOffset(origin, step, lo, c) < reach)) ++lo;
    while (hi >= lo && !(squaredOffset(origin, step, hi, c) < reach)) --hi;
    run.first = squares.size();
    run.nearest = lo;
    if (lo > hi) return run;
    squares.resize(run.first + static_cast<size_t>(hi - lo + 1));
    double* out = squares.data() + run.first - lo;  // indexed by i
    double nearest = squaredOffset(origin, step, lo, c);
    for (int64_t i = lo; i <= hi; ++i) {
        out[i] = squaredOffset(origin, step, i, c);
        if (out[i] < nearest) {
            nearest = out[i];
            run.nearest = i;
        }
    }
    return run;
}

// Room for n elements, with some headroom, in a vector that is refilled
// from empty: storage far larger than the need is given back, so that a
// peak does not stay held.
template <class T>
void roomFor(std::vector<T>& v, size_t n)
{
    if (v.capacity() >= n && v.capacity() / 4 <= n + 256) return;
    std::vector<T> fresh;
    fresh.reserve(n + n / 4);
    v.swap(fresh);
}

// Calls visit(k, a, b, z, sxy) for every row k of layer j, from k0 to
// k1 - 1, in which point p reaches samples: a to b, with z the row's squared
// offset along z from the point and sxy[i] the sum of its squared offsets
// along x and y at sample i.
template <class Visit>
inline void forEachReachedRow(const PointReach& p, int64_t j, int64_t k0, int64_t k1, double reach,
                              SurfaceScratch& scratch, Visit&& visit)
{
    const int64_t x0 = p.x.lo, x1 = p.x.hi, mid = p.x.nearest;
    const double* sx = p.squares + p.x.first - x0;  // indexed by i
    const double sy = p.squares[p.y.first + static_cast<size_t>(j - p.y.lo)];
    const double* sz = p.squares + p.z.first - p.z.lo;  // indexed by k
    double* sxy = scratch.squaresXY.data() - x0;        // indexed by i
    for (int64_t i = x0; i <= x1; ++i) sxy[i] = sx[i] + sy;

    // The squared distances grow monotonically away from the samples nearest
    // the point, so in every row the samples within h form one run around
    // mid. The row nearest along z has the widest run; going away from it
    // either way the runs only shrink, and they end for good at the first row
    // the point misses. Only rows k0 to k1 - 1 are visited; the runs come out
    // the same from wherever the walk starts.
    const int64_t zmid = p.z.nearest;
    if (!(sxy[mid] + sz[zmid] < reach)) return;
    int64_t widestA = x0, widestB = x1;
    while (!(sxy[widestA] + sz[zmid] < reach)) ++widestA;
    while (!(sxy[widestB] + sz[zmid] < reach)) --widestB;
    const int64_t zlo = std::max(p.z.lo, k0), zhi = std::min(p.z.hi, k1 - 1);
    for (const int64_t dir : {int64_t{1}, int64_t{-1}}) {
        int64_t a = widestA, b = widestB;
        for (int64_t k = dir > 0 ? std::max(zmid, zlo) : std::min(zmid - 1, zhi); k >= zlo && k <= zhi; k += dir) {
            const double z = sz[k];
            if (!(sxy[mid] + z < reach)) break;
            while (!(sxy[a] + z < reach)) ++a;
            while (!(sxy[b] + z < reach)) --b;
            visit(k, a, b, z, sxy);
        }
    }
}

// Calls visit(p) for every point, in list order, that reaches layer j
// somewhere in rows k0 to k1 - 1.
template <class Visit>
inline void forEachPointInLayer(const SurfaceWorkspace& ws, int64_t j, int64_t k0, int64_t k1, Visit&& visit)
{
    for (const PointChunk& chunk : ws.chunks) {
        const size_t n = chunk.reaches.size();
        const int64_t* lo = chunk.yLo.data();
        const int64_t* hi = chunk.yHi.data();
        for (size_t q = 0; q < n; ++q) {
            if (j < lo[q] || j > hi[q]) continue;
            const PointReach& p = chunk.reaches[q];
            if (p.z.lo < k1 && p.z.hi >= k0) visit(p);
        }
    }
}

}  // namespace

bool prepareWorkspace(const SurfaceGrid& grid, SurfaceWorkspace& ws)
{
    try {
        // The rows outside the grid always read as zeros; those inside are
        // set by the field pass, each by the thread that works on it.
        const int64_t across = grid.nz + 2;
        const size_t count = static_cast<size_t>((grid.ny + 2) * across);
        roomFor(ws.rows, count);
        ws.rows.assign(count, SampleRow{});
        roomFor(ws.cellCost, static_cast<size_t>(grid.ny));
        ws.cellCost.resize(static_cast<size_t>(grid.ny));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void prepareScratch(const SurfaceGrid& grid, size_t threads, SurfaceWorkspace& ws)
{
    ws.scratch.resize(std::max<size_t>(threads, 1));
    for (SurfaceScratch& s : ws.scratch) {
        roomFor(s.squaresXY, static_cast<size_t>(grid.nx));
        s.squaresXY.resize(static_cast<size_t>(grid.nx));
        roomFor(s.rowLo, static_cast<size_t>(grid.nz));
        roomFor(s.rowHi, static_cast<size_t>(grid.nz));
        s.rowLo.resize(static_cast<size_t>(grid.nz));
        s.rowHi.resize(static_cast<size_t>(grid.nz));
    }
}

double reachOf(double h) { return h > 0.0 ? squaredReach(h) : 0.0; }

void cutIntoChunks(size_t points, size_t count, const SurfaceGrid& grid, double h, SurfaceWorkspace& ws)
{
    count = std::max<size_t>(std::min(count, points), 1);
    ws.chunks.resize(count);
    const double w = h > 0.0 ? h / grid.step : 0.0;
    // About 2 w + 1 samples along each axis, never more than the grid has.
    const double perPoint = std::min(3.0 * (2.0 * w + 3.0), static_cast<double>(grid.nx + grid.ny + grid.nz));
    for (size_t c = 0; c < count; ++c) {
        PointChunk& chunk = ws.chunks[c];
        chunk.begin = points * c / count;
        chunk.end = points * (c + 1) / count;
        const size_t n = chunk.end - chunk.begin;
        roomFor(chunk.reaches, n);
        roomFor(chunk.yLo, n);
        roomFor(chunk.yHi, n);
        roomFor(chunk.squares, n * static_cast<size_t>(perPoint));
        roomFor(chunk.layerCost, static_cast<size_t>(grid.ny));
        roomFor(chunk.layerRowLo, static_cast<size_t>(grid.ny));
        roomFor(chunk.layerRowHi, static_cast<size_t>(grid.ny));
    }
}

void findReaches(const std::vector<Vec4>& points, double h, const SurfaceGrid& grid, double reach, PointChunk& chunk)
{
    chunk.reaches.clear();
    chunk.yLo.clear();
    chunk.yHi.clear();
    chunk.squares.clear();
    const size_t layers = static_cast<size_t>(grid.ny);
    chunk.layerCost.assign(layers, 0.0);
    chunk.layerRowLo.assign(layers, grid.nz);
    chunk.layerRowHi.assign(layers, -1);
    // With h at or below 0 no distance is below h, and every sample stays 0.
    if (!(h > 0.0)) return;
    const double w = std::sqrt(reach) / grid.step;
    const double wh = h / grid.step;
    for (size_t q = chunk.begin; q < chunk.end; ++q) {
        const Vec4& c = points[q];
        // A coordinate that is not a number makes every distance not a
        // number, which is never below h.
        if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z)) continue;
        PointReach r;
        const size_t mark = chunk.squares.size();
        r.x = axisRun(grid.origin.x, grid.step, grid.nx, c.x, reach, w, chunk.squares);
        r.y = axisRun(grid.origin.y, grid.step, grid.ny, c.y, reach, w, chunk.squares);
        r.z = axisRun(grid.origin.z, grid.step, grid.nz, c.z, reach, w, chunk.squares);
        if (r.x.lo > r.x.hi || r.y.lo > r.y.hi || r.z.lo > r.z.hi) {
            chunk.squares.resize(mark);
            continue;
        }
        chunk.reaches.push_back(r);
        chunk.yLo.push_back(r.y.lo);
        chunk.yHi.push_back(r.y.hi);
        // A point's work in a layer: about the samples of its disc there, and
        // a little for the point itself.
        const double y = (c.y - grid.origin.y) / grid.step;
        for (int64_t j = r.y.lo; j <= r.y.hi; ++j) {
            const size_t layer = static_cast<size_t>(j);
            const double dy = static_cast<double>(j) - y;
            chunk.layerCost[layer] += 8.0 + 3.2 * std::max(wh * wh - dy * dy, 0.0);
            chunk.layerRowLo[layer] = std::min(chunk.layerRowLo[layer], r.z.lo);
            chunk.layerRowHi[layer] = std::max(chunk.layerRowHi[layer], r.z.hi);
        }
    }
    // The squares no longer move: each point's record can point at them.
    for (PointReach& r : chunk.reaches) r.squares = chunk.squares.data();
}

void gatherFieldWork(const SurfaceGrid& grid, SurfaceWorkspace& ws)
{
    const size_t layers = static_cast<size_t>(grid.ny);
    // Every layer's rows are looked at once when the layer is finished.
    ws.fieldCost.assign(layers, 2.0 * static_cast<double>(grid.nz));
    ws.fieldRowLo.assign(layers, grid.nz);
    ws.fieldRowHi.assign(layers, -1);
    for (const PointChunk& chunk : ws.chunks) {
        for (size_t j = 0; j < layers; ++j) {
            ws.fieldCost[j] += chunk.layerCost[j];
            ws.fieldRowLo[j] = std::min(ws.fieldRowLo[j], chunk.layerRowLo[j]);
            ws.fieldRowHi[j] = std::max(ws.fieldRowHi[j], chunk.layerRowHi[j]);
        }
    }
}

void measureRows(const SurfaceGrid& grid, const SurfacePiece& piece, SurfaceWorkspace& ws, SurfaceScratch& scratch)
{
    // A point's runs in a layer lie within its runs along x and z, so the
    // stretch of a row is taken as the union of the x runs of the points
    // whose z run holds the row: a little wider than the samples reached at
    // the cloud's rim, and far quicker to find than those.
    const int64_t k0 = piece.k0, k1 = piece.k1;
    int64_t* rowLo = scratch.rowLo.data() - k0;  // indexed by k
    int64_t* rowHi = scratch.rowHi.data() - k0;
    for (int64_t j = piece.j0; j < piece.j1; ++j) {
        std::fill(rowLo + k0, rowLo + k1, grid.nx);
        std::fill(rowHi + k0, rowHi + k1, -1);
        forEachPointInLayer(ws, j, k0, k1, [&](const PointReach& p) {
            const int64_t a = p.x.lo, b = p.x.hi;
            const int64_t zlo = std::max(p.z.lo, k0), zhi = std::min(p.z.hi, k1 - 1);
            for (int64_t k = zlo; k <= zhi; ++k) {
                rowLo[k] = std::min(rowLo[k], a);
                rowHi[k] = std::max(rowHi[k], b);
            }
        });
        for (int64_t k = k0; k < k1; ++k) {
            SampleRow& row = ws.rows[static_cast<size_t>((j + 1) * (grid.nz + 2) + k + 1)];
            row.lo = rowLo[k];
            row.hi = rowHi[k];
        }
    }
}

bool placeRows(const SurfaceGrid& grid, SurfaceWorkspace& ws)
{
    size_t total = 0;
    for (int64_t j = 0; j < grid.ny; ++j) {
        SampleRow* row = &ws.rows[static_cast<size_t>((j + 1) * (grid.nz + 2) + 1)];
        for (int64_t k = 0; k < grid.nz; ++k, ++row) {
            row->offset = total;
            if (row->lo <= row->hi) total += static_cast<size_t>(row->hi - row->lo + 1);
        }
    }
    // The need changes a little from frame to frame: keep some headroom, and
    // give memory back once it has become much smaller.
    if (total > ws.valueCapacity || total + 4096 < ws.valueCapacity / 4) {
        ws.values.reset();
        ws.valueCapacity = 0;
        size_t capacity = total + total / 4;
        ws.values.reset(new (std::nothrow) double[capacity]);
        if (!ws.values) {
            capacity = total;
            ws.values.reset(new (std::nothrow) double[capacity]);
        }
        if (!ws.values) return false;
        ws.valueCapacity = capacity;
    }
    return true;
}

void sumField(double h, double isoLevel, const SurfaceGrid& grid, const SurfacePiece& piece, SurfaceWorkspace& ws,
              SurfaceScratch& scratch, double* cellCost)
{
    const int64_t k0 = piece.k0, k1 = piece.k1;
    double* values = ws.values.get();
    const FieldKernel& kernel = fieldKernel();
    SampleRow* layerRows = nullptr;  // indexed by k
    for (int64_t j = piece.j0; j < piece.j1; ++j) {
        layerRows = &ws.rows[static_cast<size_t>((j + 1) * (grid.nz + 2) + 1)];
        for (int64_t k = k0; k < k1; ++k) {
            const SampleRow& row = layerRows[k];
            if (row.lo <= row.hi)
                std::memset(values + row.offset, 0, static_cast<size_t>(row.hi - row.lo + 1) * sizeof(double));
        }
        forEachPointInLayer(ws, j, k0, k1, [&](const PointReach& p) {
            forEachReachedRow(
                p, j, k0, k1, ws.reach, scratch, [&](int64_t k, int64_t a, int64_t b, double z, const double* sxy) {
                    const SampleRow& row = layerRows[k];
                    kernel.addTerms(values + row.offset + static_cast<size_t>(a - row.lo), sxy + a, b - a + 1, z, h);
                });
        });

        // The piece's rows of the layer are complete: their sums become
        // values, and each row's samples above the level are bounded. The
        // cell pass's work on them is about the samples it looks at and the
        // rows it starts.
        double cost = static_cast<double>(k1 - k0);
        for (int64_t k = k0; k < k1; ++k) {
            SampleRow& row = layerRows[k];
            row.insideLo = grid.nx;
            row.insideHi = -1;
            if (row.lo > row.hi) continue;
            double* v = values + row.offset;  // sample i at v[i - row.lo]
            const int64_t n = row.hi - row.lo + 1;
            kernel.takeSquareRoots(v, n);
            int64_t a = 0, b = n - 1;
            while (a < n && !(v[a] > isoLevel)) ++a;
            if (a == n) continue;
            while (!(v[b] > isoLevel)) --b;
            row.insideLo = row.lo + a;
            row.insideHi = row.lo + b;
            cost += 16.0 + static_cast<double>(b - a);
        }
        cellCost[j - piece.j0] = cost;
    }
}

bool computeField(const std::vector<Vec4>& points, double h, double isoLevel, const SurfaceGrid& grid,
                  SurfaceWorkspace& ws)
{
    ws.reach = reachOf(h);
    prepareScratch(grid, 1, ws);
    cutIntoChunks(points.size(), 1, grid, h, ws);
    findReaches(points, h, grid, ws.reach, ws.chunks[0]);
    const SurfacePiece all{0, grid.ny, 0, grid.nz};
    measureRows(grid, all, ws, ws.scratch[0]);
    if (!placeRows(grid, ws)) return false;
    sumField(h, isoLevel, grid, all, ws, ws.scratch[0], ws.cellCost.data());
    return true;
}
