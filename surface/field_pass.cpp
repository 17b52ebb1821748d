// The field pass of the surface extraction: every sample gets the square root
// of the sum of (1 - r / h)^2 over the points closer than h.
//
// Instead of visiting every point for every sample, each point, in list
// order, adds its term to the samples within h of it. A sample therefore
// receives the same terms in the same order as a sum over the whole point
// list would give it, so its value is the same double. The work goes layer by
// layer (constant j), every point in list order within a layer, so that the
// layer being summed stays in the cache. Rows of samples that no point
// reaches are never written; they read as the shared row of zeros.
//
// A row of samples depends on nothing but the points, so pieces of the grid
// (runs of layers, or parts of a layer's rows) can be summed on different
// threads at once: each writes only its own rows and their bounds, and each
// sample still gets its terms in list order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Adds (1 - sqrt(d2) / h)^2, with d2 = sxy[i] + sz, to row[i] for i from a
// to b. Two samples at a time where SSE2 is there: its square root, division
// and arithmetic round exactly as the scalar ones do, so the sums are the same.
inline void addTerms(double* row, const double* sxy, int64_t a, int64_t b, double sz, double h)
{
    int64_t i = a;
#if defined(__SSE2__)
    const __m128d vsz = _mm_set1_pd(sz), vh = _mm_set1_pd(h), one = _mm_set1_pd(1.0);
    for (; i + 1 <= b; i += 2) {
        const __m128d d2 = _mm_add_pd(_mm_loadu_pd(sxy + i), vsz);
        const __m128d t = _mm_sub_pd(one, _mm_div_pd(_mm_sqrt_pd(d2), vh));
        _mm_storeu_pd(row + i, _mm_add_pd(_mm_loadu_pd(row + i), _mm_mul_pd(t, t)));
    }
#endif
    for (; i <= b; ++i) {
        const double t = 1.0 - std::sqrt(sxy[i] + sz) / h;
        row[i] = row[i] + t * t;
    }
}

// row[i] = sqrt(row[i]) for i from a to b, two at a time where SSE2 is there.
inline void takeSquareRoots(double* row, int64_t a, int64_t b)
{
    int64_t i = a;
#if defined(__SSE2__)
    for (; i + 1 <= b; i += 2) _mm_storeu_pd(row + i, _mm_sqrt_pd(_mm_loadu_pd(row + i)));
#endif
    for (; i <= b; ++i) row[i] = std::sqrt(row[i]);
}

// Adds point p's terms to the samples of layer j, rows k0 to k1 - 1, that
// are closer to it than h, and widens the bounds of the samples changed in
// each row (scratch.rowLo, rowHi, from k0 on); squares holds its squared
// offsets.
inline void addPointTerms(const PointReach& p, const std::vector<double>& squares, int64_t j, int64_t k0, int64_t k1,
                          double h, const SurfaceGrid& grid, SurfaceWorkspace& ws, SurfaceScratch& scratch)
{
    const size_t stride = static_cast<size_t>(grid.nx + 2);
    const double reach = ws.reach;
    const int64_t x0 = p.x.lo, x1 = p.x.hi, mid = p.x.nearest;
    const double* sx = squares.data() + p.x.first - x0;  // indexed by i
    const double sy = squares[p.y.first + static_cast<size_t>(j - p.y.lo)];
    const double* sz = squares.data() + p.z.first - p.z.lo;  // indexed by k
    scratch.squaresXY.resize(static_cast<size_t>(x1 - x0 + 1));
    double* sxy = scratch.squaresXY.data() - x0;  // indexed by i
    for (int64_t i = x0; i <= x1; ++i) sxy[i] = sx[i] + sy;

    // The squared distances grow monotonically away from the samples nearest
    // the point, so in every row the samples within h form one run around
    // mid. The row nearest along z has the widest run; going away from it
    // either way the runs only shrink, and they end for good at the first row
    // the point misses. Only rows k0 to k1 - 1 are summed; the runs come out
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

            const size_t r = static_cast<size_t>(j * grid.nz + k);
            double* row = ws.values.get() + r * stride;
            const double*& rowRef = ws.rows[static_cast<size_t>((j + 1) * (grid.nz + 2) + k + 1)];
            if (rowRef == ws.zeroRow.data()) {
                std::memset(row, 0, stride * sizeof(double));
                rowRef = row;
            }
            addTerms(row + 1, sxy, a, b, z, h);  // element 0 stands for i = -1
            int64_t& lo = scratch.rowLo[static_cast<size_t>(k - k0)];
            int64_t& hi = scratch.rowHi[static_cast<size_t>(k - k0)];
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
}

}  // namespace

bool prepareWorkspace(const SurfaceGrid& grid, SurfaceWorkspace& ws)
{
    const size_t stride = static_cast<size_t>(grid.nx + 2);
    const size_t rowCount = static_cast<size_t>(grid.ny * grid.nz);
    const size_t need = stride * rowCount;
    try {
        // Grids change size a little from frame to frame: keep some headroom,
        // and give memory back once the grid has become much smaller.
        if (need > ws.valueCapacity || need < ws.valueCapacity / 4) {
            ws.values.reset();
            ws.valueCapacity = 0;
            size_t capacity = need + need / 4;
            ws.values.reset(new (std::nothrow) double[capacity]);
            if (!ws.values) {
                capacity = need;
                ws.values.reset(new (std::nothrow) double[capacity]);
            }
            if (!ws.values) return false;
            ws.valueCapacity = capacity;
        }
        ws.zeroRow.assign(stride, 0.0);
        // The rows outside the grid always read as zeros; those inside are
        // set by the field pass, each by the thread that sums it.
        const int64_t across = grid.nz + 2;
        ws.rows.resize(static_cast<size_t>((grid.ny + 2) * across));
        for (int64_t k = 0; k < across; ++k) {
            ws.rows[static_cast<size_t>(k)] = ws.zeroRow.data();
            ws.rows[static_cast<size_t>((grid.ny + 1) * across + k)] = ws.zeroRow.data();
        }
        for (int64_t j = 1; j <= grid.ny; ++j) {
            ws.rows[static_cast<size_t>(j * across)] = ws.zeroRow.data();
            ws.rows[static_cast<size_t>(j * across + across - 1)] = ws.zeroRow.data();
        }
        ws.insideLo.resize(rowCount);
        ws.insideHi.resize(rowCount);
        ws.cellCost.resize(static_cast<size_t>(grid.ny));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

double reachOf(double h) { return h > 0.0 ? squaredReach(h) : 0.0; }

void estimateFieldWork(const std::vector<Vec4>& points, double h, const SurfaceGrid& grid, SurfaceWorkspace& ws)
{
    const size_t layers = static_cast<size_t>(grid.ny);
    // Every layer's rows are looked at once when the layer is finished.
    ws.fieldCost.assign(layers, 2.0 * static_cast<double>(grid.nz));
    ws.fieldRowLo.assign(layers, grid.nz);
    ws.fieldRowHi.assign(layers, -1);
    if (!(h > 0.0)) return;
    // A point's work in a layer: about the samples of its disc there, and a
    // little for the point itself.
    const double w = h / grid.step;
    const double last = static_cast<double>(grid.ny - 1), lastRow = static_cast<double>(grid.nz - 1);
    for (const Vec4& c : points) {
        const double y = (c.y - grid.origin.y) / grid.step, z = (c.z - grid.origin.z) / grid.step;
        if (std::isnan(y) || std::isnan(z)) continue;  // reaches no sample
        const int64_t rowLo = static_cast<int64_t>(std::max(std::floor(z - w), 0.0));
        const int64_t rowHi = static_cast<int64_t>(std::min(std::ceil(z + w), lastRow));
        const int64_t j0 = static_cast<int64_t>(std::max(std::ceil(y - w), 0.0));
        const int64_t j1 = static_cast<int64_t>(std::min(std::floor(y + w), last));
        for (int64_t j = j0; j <= j1; ++j) {
            const size_t layer = static_cast<size_t>(j);
            const double dy = static_cast<double>(j) - y;
            ws.fieldCost[layer] += 8.0 + 3.2 * std::max(w * w - dy * dy, 0.0);
            ws.fieldRowLo[layer] = std::min(ws.fieldRowLo[layer], rowLo);
            ws.fieldRowHi[layer] = std::max(ws.fieldRowHi[layer], rowHi);
        }
    }
}

void findReaches(const std::vector<Vec4>& points, double h, const SurfaceGrid& grid, double reach, SurfaceScratch& out)
{
    out.reaches.clear();
    out.squares.clear();
    // With h at or below 0 no distance is below h, and every sample stays 0.
    if (!(h > 0.0)) return;
    const double w = std::sqrt(reach) / grid.step;
    // Room for the usual runs at once, so that a thread's storage soon stops
    // growing: about 2 w + 1 samples along each axis, and never more than
    // the grid has.
    const double perPoint = std::min(3.0 * (2.0 * w + 3.0), static_cast<double>(grid.nx + grid.ny + grid.nz));
    out.reaches.reserve(points.size());
    out.squares.reserve(points.size() * static_cast<size_t>(perPoint));
    for (const Vec4& c : points) {
        // A coordinate that is not a number makes every distance not a
        // number, which is never below h.
        if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z)) continue;
        PointReach r;
        const size_t mark = out.squares.size();
        r.x = axisRun(grid.origin.x, grid.step, grid.nx, c.x, reach, w, out.squares);
        r.y = axisRun(grid.origin.y, grid.step, grid.ny, c.y, reach, w, out.squares);
        r.z = axisRun(grid.origin.z, grid.step, grid.nz, c.z, reach, w, out.squares);
        if (r.x.lo > r.x.hi || r.y.lo > r.y.hi || r.z.lo > r.z.hi) {
            out.squares.resize(mark);
            continue;
        }
        out.reaches.push_back(r);
    }
}

void sumField(const std::vector<Vec4>& points, double h, double isoLevel, const SurfaceGrid& grid,
              const SurfacePiece& piece, SurfaceWorkspace& ws, SurfaceScratch& scratch, double* cellCost)
{
    const size_t stride = static_cast<size_t>(grid.nx + 2);
    const int64_t k0 = piece.k0, k1 = piece.k1;
    if (scratch.reachCall != ws.calls) {
        findReaches(points, h, grid, ws.reach, scratch);
        scratch.reachCall = ws.calls;
    }

    // Layer by layer, so that the layer being summed stays in the cache; in
    // each layer the points still come in list order. Every row starts
    // untouched.
    scratch.rowLo.reserve(static_cast<size_t>(grid.nz));
    scratch.rowHi.reserve(static_cast<size_t>(grid.nz));
    scratch.squaresXY.reserve(static_cast<size_t>(grid.nx));
    scratch.rowLo.resize(static_cast<size_t>(k1 - k0));
    scratch.rowHi.resize(static_cast<size_t>(k1 - k0));
    for (int64_t j = piece.j0; j < piece.j1; ++j) {
        for (int64_t k = k0; k < k1; ++k)
            ws.rows[static_cast<size_t>((j + 1) * (grid.nz + 2) + k + 1)] = ws.zeroRow.data();
        std::fill(scratch.rowLo.begin(), scratch.rowLo.end(), grid.nx);
        std::fill(scratch.rowHi.begin(), scratch.rowHi.end(), -1);
        for (const PointReach& p : scratch.reaches)
            if (j >= p.y.lo && j <= p.y.hi && p.z.lo < k1 && p.z.hi >= k0)
                addPointTerms(p, scratch.squares, j, k0, k1, h, grid, ws, scratch);

        // The piece's rows of the layer are complete: their sums become
        // values (samples outside [rowLo, rowHi] are 0 already), and each
        // row's samples above the level are bounded. The cell pass's work on
        // them is about the samples it looks at and the rows it starts.
        double cost = static_cast<double>(k1 - k0);
        for (int64_t k = k0; k < k1; ++k) {
            const size_t r = static_cast<size_t>(j * grid.nz + k);
            ws.insideLo[r] = grid.nx;
            ws.insideHi[r] = -1;
            const int64_t lo = scratch.rowLo[static_cast<size_t>(k - k0)];
            const int64_t hi = scratch.rowHi[static_cast<size_t>(k - k0)];
            if (lo > hi) continue;
            double* row = ws.values.get() + r * stride + 1;
            takeSquareRoots(row, lo, hi);
            int64_t a = lo, b = hi;
            while (a <= hi && !(row[a] > isoLevel)) ++a;
            if (a > hi) continue;
            while (!(row[b] > isoLevel)) --b;
            ws.insideLo[r] = a;
            ws.insideHi[r] = b;
            cost += 16.0 + static_cast<double>(b - a);
        }
        cellCost[j - piece.j0] = cost;
    }
}

void computeField(const std::vector<Vec4>& points, double h, double isoLevel, const SurfaceGrid& grid,
                  SurfaceWorkspace& ws)
{
    ws.reach = reachOf(h);
    ++ws.calls;
    if (ws.scratch.empty()) ws.scratch.resize(1);
    sumField(points, h, isoLevel, grid, SurfacePiece{0, grid.ny, 0, grid.nz}, ws, ws.scratch[0], ws.cellCost.data());
}
