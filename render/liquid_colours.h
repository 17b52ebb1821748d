// Colour by quantity: the liquid's particles (and the surface's vertices)
// coloured by a value each carries (speed, density, springs), on a scale
// running from the smallest to the largest value in the scene at that moment,
// and the scale's ends for the legend. Plain colouring is no colours at all:
// the drawing then keeps its one blue.
#pragma once

#include <string>
#include <vector>

#include "sim/measures.h"
#include "sim/simulation.h"

struct ColourRgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// The ramp from the low end (t = 0: deep blue) over cyan, green and yellow
// to the high end (t = 1: red); t is clamped to [0, 1] and a NaN counts as 0.
ColourRgb rampColour(double t);

// The colours of one frame and what the legend says about them.
struct LiquidColours {
    std::vector<float> particles;  // r, g, b per particle of `particles`, in list order
    std::vector<float> vertices;   // r, g, b per surface vertex (three per triangle); empty without a surface
    std::string name;              // the quantity's name, for the legend
    double low = 0.0, high = 1.0;  // the values at the ramp's two ends
};

// The legend's name of a quantity ("Speed", "Density / rest density",
// "Springs per particle").
const char* quantityLegendName(ParticleQuantity quantity);

// Colours `simulation`'s particles by `quantity` and, with `withSurface`,
// the vertices of its triangles by the values of the particles round them.
// Speed and springs run from 0, density from its smallest value; a scene
// whose values are all alike gets a ramp one unit wide (one spring, 0.1 in
// speed or density) so its colour stays put. `out`'s storage is kept.
void colourLiquid(const Simulation& simulation, ParticleQuantity quantity, bool withSurface, LiquidColours& out);
