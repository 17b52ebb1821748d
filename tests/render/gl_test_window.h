// Test support for drawing tests: one GLUT window of the program's size with
// its context current, pixels read from the back buffer, a scratch working
// directory, and JPEG pictures, whole or damaged, written for the code under
// test to load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/simulation.h"
#include "tests/support/glut_window.h"
#include "tests/support/temp_folder.h"

// The simulation the drawing tests set up and draw.
extern Simulation simulation;

// The 1024 x 768 double-buffered window, opened once and current.
inline void openTestWindow() { openTestWindow("render tests"); }

// The program's start-up GL state (initGraphics: blending, smooth lines,
// lighting, depth test, culling, clear colour) for the tests of one suite:
// every attribute is saved first and put back by the suite's end, so the
// suites after it find the window's defaults whatever order they run in.
void initGraphicsForSuite(Simulation& simulation);
void endGraphicsForSuite();

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The back buffer's pixel at (x, y), y counted from the bottom, after glFinish.
Rgb backPixel(int x, int y);

// True when every channel is within `tolerance` of the expected colour.
bool near(Rgb actual, Rgb expected, int tolerance);

std::string toString(Rgb colour);

// A fresh directory with an "images" folder, made the working directory for
// the object's lifetime.
struct ScratchDir {
    ScratchDir();
    TempFolder folder{"render_tests"};
    WorkingDirectory inFolder{folder.path()};
};

// Writes a width x height JPEG whose pixel (x, y), y from the top, is
// colourAt(x, y).
void writeJpeg(const std::string& path, int width, int height, const std::function<Rgb(int x, int y)>& colourAt);

void writeTextFile(const std::string& path, const std::string& text);

// The bytes of a file, and a file of exactly these bytes.
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

// Damages the JPEG file at `path` in place: its header made to declare
// width x height pixels over the data it has, or the file cut at half its
// length and closed with an end-of-image marker.
void patchJpegSize(const std::string& path, int width, int height);
void cutJpegInHalf(const std::string& path);
