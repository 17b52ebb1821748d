// The real program under its own X server, started in a folder of its own
// and used as a person would: the panel's and the Lab's controls found from
// their fixed layout (built here without a window), clicks, typing, pours,
// and pictures of the 3-D view, where the Lab's box (whose lines change
// every frame) is left out of every comparison. A line of text (the Lab's
// counts, the recording's status) is read by comparing its pixels with a
// line drawn by the toolkit with the text the test expects, in a small
// window of the test's own below the program's: a line's pixels depend only
// on its text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "tests/app/x_harness.h"
#include "ui/glui.h"

constexpr const char* PROGRAM_TITLE = "Particle-based Viscoelastic Fluid Simulation";
constexpr int WINDOW_WIDTH = 1024, WINDOW_HEIGHT = 768;

bool isBlue(Pixel p);
bool isClearGrey(Pixel p);  // the 3-D view's clear colour

// The panel and the Lab as the program lays them out.
const GLUI_Master_Object& programLayout();
GLUI_Rect controlRect(const char* label, GLUI_Part part = GLUI_PART_MAIN);
// The 3-D view not covered by the panel: x from 0 to viewRight().
int viewRight();
// The Lab's box, open.
GLUI_Rect labBox();

// Where notice row `row` (0 at the top) of the program's messages lies.
GLUI_Rect noticeRect(int row);

// The picture with the Lab's box, and the notice rows that show a message,
// blacked out.
Screenshot withoutLab(Screenshot picture);
// Pixels passing `test` in the 3-D view outside the Lab's box.
int countInView(const Screenshot& picture, const std::function<bool(Pixel)>& test);
// The median position of those pixels (a few particles flying off do not
// move it); false when there are none.
bool centreOf(const Screenshot& picture, const std::function<bool(Pixel)>& test, double& x, double& y);

// The names of the files in a folder (none when it is missing).
std::set<std::string> filesIn(const std::filesystem::path& folder);

// A PNG file as a picture like a screenshot; false when it cannot be read.
bool readPngPicture(const std::filesystem::path& path, Screenshot& picture);
bool writePngPicture(const std::filesystem::path& path, const Screenshot& picture);

class ProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Starts the program (see start()).
    void SetUp() override;
    // Expects the program still running, stops it and removes its folder.
    void TearDown() override;

    // Starts the program in a fresh folder that holds a link to the
    // repository's pictures, so that what it writes lands there, with its
    // standard output kept, and waits for its first frame; a program started
    // before is stopped first. `preload` is put into LD_PRELOAD for the
    // program alone when given.
    void start(const std::string& preload = "");
    // Stops the program and removes its files and folder.
    void stopAndClean();

    // A click on the control; on a checkbox, waits until its box shows the
    // click taken (ticked or cleared).
    void clickControl(const char* label);
    // Whether the checkbox with this label shows its tick now.
    bool boxTicked(const char* label);
    // Clicks a field (which selects its text), types, and ends with Enter.
    void typeInto(const char* label, const std::string& text);
    // A left click at (x, y), and waits until blue shows near it.
    void pour(int x, int y);
    // The share of the 3-D view's pixels, the Lab's box and the notices left
    // out, that differ.
    double viewDifference(const Screenshot& a, const Screenshot& b);
    // Waits for the program's standard output to hold `lines` lines.
    std::string waitForStdoutLines(int lines, double timeoutSeconds);
    // Whether the line of text with this label shows `text` now, and
    // waiting until it does. The waits here count time on the clock, their
    // screenshots included, and their defaults are long: on a loaded machine
    // frames may come a few a second, and a wait only ends early when it is met.
    bool lineShows(const char* label, const std::string& text);
    bool lineComesToShow(const char* label, const std::string& text, double timeoutSeconds = 30.0);
    // Waiting until it shows something else.
    bool lineComesToLeave(const char* label, const std::string& text, double timeoutSeconds = 30.0);
    // The same for notice row `row` of the program's messages (read against
    // a row the toolkit draws with `text`).
    bool noticeShows(int row, const std::string& text);
    bool noticeComesToShow(int row, const std::string& text, double timeoutSeconds = 30.0);
    // The row that comes to show `text` whichever messages are still shown
    // above it; -1 when none does within the time.
    int noticeRowComingToShow(const std::string& text, double timeoutSeconds = 30.0);

    static XServer server;
    std::filesystem::path workDir;
    Program program;
    Window window = 0;
};
