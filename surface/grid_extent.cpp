// Where the sample grid lies and how many samples it has: the bounding box of
// the points, widened by h + resolution on each side, cut into steps of
// the resolution. The step counts are computed in floating point and checked
// before they become integers, so that a zero, negative or not-a-number
// resolution, an inverted box or a tiny step never wraps around into a
// bogus count or an enormous allocation.
#include <cassert>
#include <cmath>
#include <sstream>

#include "surface/surface_grid.h"

SurfaceRefusal surfaceGridFor(const std::vector<Vec4>& points, double h, double resolution, SurfaceGrid& grid,
                              std::string& why)
{
    double lo[3] = {999999.0, 999999.0, 999999.0};
    double hi[3] = {-999999.0, -999999.0, -999999.0};
    for (const Vec4& p : points) {
        const double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            if (c[a] < lo[a]) lo[a] = c[a];
            if (c[a] > hi[a]) hi[a] = c[a];
        }
    }

    const double margin = h + resolution;
    double origin[3];
    double count[3];
    for (int a = 0; a < 3; ++a) {
        origin[a] = lo[a] - margin;
        const double extent = (hi[a] + margin) - origin[a];
        const double quotient = extent / resolution;
        const char axis = static_cast<char>('x' + a);
        if (!std::isfinite(quotient) || !(quotient > 0.0)) {
            std::ostringstream s;
            s << "the grid along " << axis << " would be " << extent << " / " << resolution << " = " << quotient
              << " steps, " << (std::isfinite(quotient) ? "not a positive number" : "not a finite number") << " (h "
              << h << ", resolution " << resolution << "); the surface is left as it was";
            why = s.str();
            return std::isfinite(quotient) ? SurfaceRefusal::NotPositive : SurfaceRefusal::NotFinite;
        }
        count[a] = std::ceil(quotient);
    }

    const double cap = static_cast<double>(MAX_SURFACE_SAMPLES);
    if (count[0] > cap || count[1] > cap || count[2] > cap || count[0] * count[1] > cap ||
        count[0] * count[1] * count[2] > cap) {
        std::ostringstream s;
        s.precision(15);  // whole counts up to 10^15, short parameters
        s << "a grid of " << count[0] << " x " << count[1] << " x " << count[2] << " samples is above the limit of "
          << MAX_SURFACE_SAMPLES << " (h " << h << ", resolution " << resolution << "); the surface is left as it was";
        why = s.str();
        return SurfaceRefusal::TooLarge;
    }

    grid.origin = Vec4{origin[0], origin[1], origin[2], 0.0};
    grid.step = resolution;
    grid.nx = static_cast<int64_t>(count[0]);
    grid.ny = static_cast<int64_t>(count[1]);
    grid.nz = static_cast<int64_t>(count[2]);
    assert(grid.nx >= 1 && grid.ny >= 1 && grid.nz >= 1 &&
           grid.nx * grid.ny * grid.nz <= static_cast<int64_t>(MAX_SURFACE_SAMPLES) &&
           "surface grid: the counts checked above must give a grid of 1 to MAX_SURFACE_SAMPLES samples");
    return SurfaceRefusal::None;
}
