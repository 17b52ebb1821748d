// Values at the surface's vertices from the points' values. The points are
// sorted into cubic cells of side h over their bounding box, so a vertex
// looks at the points of the 27 cells round its own only: every point within
// h of it lies there. Points are visited in list order within each cell and
// cells in a fixed order, so the result is the same on every run.
#include "surface/vertex_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct PointCells {
    double x0 = 0, y0 = 0, z0 = 0, side = 1;
    int64_t nx = 0, ny = 0, nz = 0;
    std::vector<uint32_t> start;  // per cell, into order; one more at the end
    std::vector<uint32_t> order;  // point indices, cell by cell, in list order within a cell
};

int64_t cellAlong(double c, double origin, double side, int64_t n)
{
    const double t = std::floor((c - origin) / side);
    if (!(t >= 0.0)) return 0;
    return std::min<int64_t>(static_cast<int64_t>(std::min(t, 1e9)), n - 1);
}

void sortIntoCells(const std::vector<Vec4>& points, double side, PointCells& cells)
{
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (const Vec4& p : points) {
        const double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(c[a])) continue;
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
    }
    for (int a = 0; a < 3; ++a)
        if (!(lo[a] <= hi[a])) lo[a] = hi[a] = 0.0;
    cells.side = side;
    cells.x0 = lo[0];
    cells.y0 = lo[1];
    cells.z0 = lo[2];
    // At most 64 cells along an axis: beyond that the cells only grow.
    const double span = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    if (span / cells.side > 64.0) cells.side = span / 64.0;
    cells.nx = static_cast<int64_t>((hi[0] - lo[0]) / cells.side) + 1;
    cells.ny = static_cast<int64_t>((hi[1] - lo[1]) / cells.side) + 1;
    cells.nz = static_cast<int64_t>((hi[2] - lo[2]) / cells.side) + 1;
    const size_t count = static_cast<size_t>(cells.nx * cells.ny * cells.nz);
    std::vector<uint32_t> cellOf(points.size());
    cells.start.assign(count + 1, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        const Vec4& p = points[i];
        const int64_t cx = cellAlong(p.x, cells.x0, cells.side, cells.nx);
        const int64_t cy = cellAlong(p.y, cells.y0, cells.side, cells.ny);
        const int64_t cz = cellAlong(p.z, cells.z0, cells.side, cells.nz);
        cellOf[i] = static_cast<uint32_t>((cz * cells.ny + cy) * cells.nx + cx);
        ++cells.start[cellOf[i] + 1];
    }
    for (size_t c = 0; c < count; ++c) cells.start[c + 1] += cells.start[c];
    cells.order.resize(points.size());
    std::vector<uint32_t> next(cells.start.begin(), cells.start.end() - 1);
    for (size_t i = 0; i < points.size(); ++i) cells.order[next[cellOf[i]]++] = static_cast<uint32_t>(i);
}

}  // namespace

void valuesAtVertices(const std::vector<Vec4>& points, const std::vector<float>& values, double h,
                      const std::vector<SurfaceTriangle>& triangles, std::vector<float>& out)
{
    out.assign(triangles.size() * 3, 0.0f);
    const size_t count = std::min(points.size(), values.size());
    if (count == 0) return;
    const std::vector<Vec4> used(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count));
    const double reach = h > 0.0 && std::isfinite(h) ? h : 1.0;
    PointCells cells;
    sortIntoCells(used, reach, cells);

    size_t n = 0;
    for (const SurfaceTriangle& triangle : triangles) {
        for (const FieldSample& vertex : triangle.vertices) {
            const Vec4& v = vertex.pos;
            const int64_t cx = cellAlong(v.x, cells.x0, cells.side, cells.nx);
            const int64_t cy = cellAlong(v.y, cells.y0, cells.side, cells.ny);
            const int64_t cz = cellAlong(v.z, cells.z0, cells.side, cells.nz);
            double weights = 0.0, sum = 0.0;
            for (int64_t z = std::max<int64_t>(cz - 1, 0); z <= std::min(cz + 1, cells.nz - 1); ++z)
                for (int64_t y = std::max<int64_t>(cy - 1, 0); y <= std::min(cy + 1, cells.ny - 1); ++y)
                    for (int64_t x = std::max<int64_t>(cx - 1, 0); x <= std::min(cx + 1, cells.nx - 1); ++x) {
                        const size_t cell = static_cast<size_t>((z * cells.ny + y) * cells.nx + x);
                        for (uint32_t k = cells.start[cell]; k < cells.start[cell + 1]; ++k) {
                            const uint32_t i = cells.order[k];
                            const double r = length(v - used[i]);
                            if (!(r < reach)) continue;
                            const double q = 1.0 - r / reach;
                            weights += q * q;
                            sum += q * q * values[i];
                        }
                    }
            if (weights > 0.0) {
                out[n++] = static_cast<float>(sum / weights);
                continue;
            }
            // Out of every point's reach: the nearest point's value.
            double best = std::numeric_limits<double>::infinity();
            float value = values[0];
            for (size_t i = 0; i < count; ++i) {
                const double r = length(v - used[i]);
                if (r < best) {
                    best = r;
                    value = values[i];
                }
            }
            out[n++] = value;
        }
    }
}
