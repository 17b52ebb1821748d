// Legends in the 3-D view: what a colour of the liquid or of the springs
// means. Each is a bar of its colours from the low end (left) to the high end
// (right), its name above it and the values of its two ends under them.
// They are drawn into the 3-D view itself, so a recorded frame shows them.
#pragma once

#include <string>
#include <vector>

struct Legend {
    enum Ramp { QUANTITY, STRAIN };  // rampColour (render/liquid_colours.h) or strainColour (spring_drawing.h)
    Ramp ramp = QUANTITY;
    std::string name;
    double low = 0.0, high = 1.0;
};

// Where the legends lie in a window of this size, the first at the bottom
// and each further one above it: LEGEND_X from the left, LEGEND_MARGIN above
// the bottom edge, LEGEND_HEIGHT tall and LEGEND_WIDTH wide each, with the
// bar LEGEND_BAR_HEIGHT tall at LEGEND_BAR_TOP below a legend's top.
constexpr int LEGEND_X = 276;  // right of the Lab's column
constexpr int LEGEND_MARGIN = 12;
constexpr int LEGEND_WIDTH = 200;
constexpr int LEGEND_HEIGHT = 46;
constexpr int LEGEND_BAR_TOP = 16;
constexpr int LEGEND_BAR_HEIGHT = 12;
constexpr int LEGEND_GAP = 8;

struct LegendBox {
    int x = 0, y = 0, w = 0, h = 0;  // window pixels, y from the top
};
LegendBox legendBox(int index, int windowHeight);

// The numbers a legend writes under its ends ("0", "0.125", "-0.0312").
std::string legendNumber(double value);

// Draws the legends over the 3-D view (window pixels, y down), with
// lighting, texturing and the depth test off; gives back the matrices and
// the state it changed.
void drawLegends(const std::vector<Legend>& legends, int windowWidth, int windowHeight);
