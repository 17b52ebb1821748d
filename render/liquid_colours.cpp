// Colour by quantity. The ramp is linear between five stops, chosen so that
// neighbouring values stay apart and neither end is the plain liquid's blue.
#include "render/liquid_colours.h"

#include <algorithm>
#include <cmath>

#include "surface/vertex_values.h"

ColourRgb rampColour(double t)
{
    static const ColourRgb stops[] = {
        {0.05f, 0.1f, 0.55f}, {0.0f, 0.75f, 0.9f}, {0.1f, 0.85f, 0.2f}, {1.0f, 0.85f, 0.0f}, {0.95f, 0.1f, 0.05f},
    };
    // Written as a negated comparison because every comparison with NaN is false, which sends NaN
    // to 0 before the cast below.
    if (!(t > 0.0)) t = 0.0;
    if (t > 1.0) t = 1.0;
    const double at = t * 4.0;
    // The cap matters at t = 1: at is 4, i stays 3 and f becomes 1, giving the last stop without
    // reading past the table. For t = 0.375, at is 1.5, so the result is halfway between stops 1
    // and 2: (0.05, 0.8, 0.55).
    const int i = std::min(static_cast<int>(at), 3);
    const float f = static_cast<float>(at - i);
    const ColourRgb& a = stops[i];
    const ColourRgb& b = stops[i + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

const char* quantityLegendName(ParticleQuantity quantity)
{
    switch (quantity) {
    case ParticleQuantity::Speed: return "Speed";
    case ParticleQuantity::Density: return "Density / rest density";
    case ParticleQuantity::SpringCount: return "Springs per particle";
    }
    return "";
}

namespace {

// Needs high > low, since the width divides; colourLiquid widens the range first. Values outside
// it take the colour of the nearer end.
void rampColours(const std::vector<float>& values, double low, double high, std::vector<float>& rgb)
{
    rgb.resize(values.size() * 3);
    const double width = high - low;
    for (size_t i = 0; i < values.size(); ++i) {
        const ColourRgb c = rampColour((values[i] - low) / width);
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
}

}  // namespace

void colourLiquid(const Simulation& simulation, ParticleQuantity quantity, bool withSurface, LiquidColours& out)
{
    // Shared by all calls, so two threads must not be in here at once.
    static std::vector<float> values, vertexValues;  // reused from frame to frame
    static std::vector<Vec4> points;
    particleValues(simulation, quantity, values);

    const bool fromZero = quantity != ParticleQuantity::Density;
    // Density starts from an empty range that the first finite value fills; the others start at 0,
    // which therefore stays within the scale.
    double low = fromZero ? 0.0 : INFINITY, high = fromZero ? 0.0 : -INFINITY;
    for (float v : values) {
        if (!std::isfinite(v)) continue;
        low = std::min(low, static_cast<double>(v));
        high = std::max(high, static_cast<double>(v));
    }
    // Still inverted only when density met no finite value, as with no particles.
    if (!(low <= high)) low = high = 0.0;
    // Densities all at 1 give 1 to 1.1, and no springs at all gives 0 to 1.
    if (!(high > low)) high = low + (quantity == ParticleQuantity::SpringCount ? 1.0 : 0.1);
    out.name = quantityLegendName(quantity);
    out.low = low;
    out.high = high;
    rampColours(values, low, high, out.particles);

    // Emptied even without a surface, so that no colours of an earlier frame remain.
    out.vertices.clear();
    if (!withSurface) return;
    points.clear();
    for (const Particle* p : simulation.particles) points.push_back(p->pos);
    valuesAtVertices(points, values, simulation.h, simulation.triangles, vertexValues);
    // The particles' range is used again, so one legend holds for both.
    rampColours(vertexValues, low, high, out.vertices);
}
