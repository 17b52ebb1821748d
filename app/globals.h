// The program's global records: the one Simulation and the view state of
// the main window (size, camera angles, mouse drag). Defined in globals.cpp.
#pragma once

#include <cstdint>

#include "sim/simulation.h"

struct ViewState {
    uint32_t windowWidth = 0;  // from the last reshape
    uint32_t windowHeight = 0;
    double angleY = 0.0;            // degrees about the vertical axis
    double angleX = 0.0;            // degrees about the x axis
    double degreesPerPixelX = 0.0;  // 180 / windowWidth
    double degreesPerPixelY = 0.0;  // 180 / windowHeight
    double lastMouseX = 0.0;        // last position seen during a drag, window pixels
    double lastMouseY = 0.0;
    int32_t dragging = 0;  // 1 while a right-button drag is under way
};

extern Simulation simulation;
extern ViewState viewState;
