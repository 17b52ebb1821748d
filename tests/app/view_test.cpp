// The view and the plot in the real program under its own X server, used as
// a person would, judged by the window's pixels and the files it writes: the
// mouse wheel brings the liquid nearer and a pour still lands under the
// pointer; "Reset view" gives back the starting view to the pixel; "Colour"
// "Speed" tells a falling drop from a resting puddle and shows its legend,
// and "Plain" is the plain look to the pixel; the plot fills its height on
// either scale once a pour has settled, and "Export" writes the series of
// every step beside the particles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/legend_drawing.h"
#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "ui/glui.h"

namespace {

namespace fs = std::filesystem;

// A pixel of a sphere just poured: blue, and not as it was before.
bool isNewBlue(Pixel before, Pixel now)
{
    const bool changed =
        std::abs(now.r - before.r) > 30 || std::abs(now.g - before.g) > 30 || std::abs(now.b - before.b) > 30;
    return changed && now.b > now.r + 20 && now.b > now.g + 20;
}

// The liquid's plain blue (lit: its shades), and the ramp's warm end.
bool isWarm(Pixel p) { return p.r > 150 && p.r > p.b + 80; }

class View : public ProgramTest {
protected:
    // A picture taken once it has stayed the same for a second (the Lab's
    // lines left out), so that no frame is half-drawn and none that was due
    // is still to come.
    Screenshot steadyView()
    {
        bool still = false;
        const Screenshot s = waitForStillPicture(server, window, 1.0, 30.0, still, withoutLab);
        if (!still) ADD_FAILURE() << "the picture does not settle";
        return s;
    }

    // Where the pixels passing `test` lie in the 3-D view, outside the Lab,
    // and how many there are.
    int findPixels(const Screenshot& s, const std::function<bool(Pixel, Pixel)>& test, const Screenshot& before,
                   double& cx, double& cy)
    {
        const GLUI_Rect lab = labBox();
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < viewRight(); ++x) {
                if (lab.contains(x, y) || !test(before.at(x, y), s.at(x, y))) continue;
                sx += x;
                sy += y;
                ++n;
            }
        if (n > 0) {
            cx = sx / n;
            cy = sy / n;
        }
        return n;
    }

    // A paused burst poured on one point: the blue sphere that appears (of
    // at least `least` pixels), its centre and its area in pixels.
    int pourOnePoint(int x, int y, double& cx, double& cy, int least = 100)
    {
        const Screenshot before = steadyView();
        click(server, window, x, y, 1);
        bool appeared = false;
        double ignored = 0;
        waitForPicture(
            server, window,
            [&](const Screenshot& s) { return findPixels(withoutLab(s), isNewBlue, before, ignored, ignored) >= least; },
            30.0, appeared);
        if (!appeared) return 0;
        return findPixels(steadyView(), isNewBlue, before, cx, cy);
    }

    void turnWheel(int x, int y, int turns)
    {
        for (int i = 0; i < std::abs(turns); ++i) click(server, window, x, y, turns > 0 ? 4 : 5, 0.1);
    }

    void choose(const char* listbox, int item)
    {
        clickControl(listbox);
        const GLUI_Rect r = programLayout().item_rect(listbox, item, WINDOW_WIDTH, WINDOW_HEIGHT);
        ASSERT_FALSE(r.empty()) << listbox << " item " << item;
        click(server, window, r.centre_x(), r.centre_y(), 1);
        sleepSeconds(0.3);
    }

    // The rows of the plot's curve box that hold its grey line: the
    // highest and the lowest, from the box's top.
    bool curveRows(int& top, int& bottom)
    {
        const GLUI_Rect box = controlRect("Kinetic energy");
        const Screenshot s = screenshot(server, window);
        top = box.h;
        bottom = -1;
        for (int y = box.y + 1; y < box.y + box.h - 1; ++y)
            for (int x = box.x + 2; x < box.x + box.w - 2; ++x) {
                const Pixel p = s.at(x, y);
                if (p.r != p.g || p.g != p.b || p.r < 60 || p.r > 140) continue;
                top = std::min(top, y - box.y);
                bottom = std::max(bottom, y - box.y);
            }
        return bottom >= 0;
    }

    // The legend bar's two ends, as the view shows them.
    void legendEnds(const Screenshot& s, Pixel& low, Pixel& high)
    {
        const LegendBox box = legendBox(0, WINDOW_HEIGHT);
        const int y = box.y + LEGEND_BAR_TOP + LEGEND_BAR_HEIGHT / 2;
        low = s.at(box.x + 1, y);
        high = s.at(box.x + box.w - 2, y);
    }
};

TEST_F(View, AWheelTurnBringsTheLiquidNearerAndPoursStillLandUnderThePointer)
{
    clickControl("PAUSE");
    typeInto("Pos. Amp.", "0");
    typeInto("Vel. Amp", "0");
    double x0 = 0, y0 = 0;
    const int far = pourOnePoint(420, 380, x0, y0);
    ASSERT_GT(far, 100) << "no sphere at the start";
    EXPECT_NEAR(x0, 420, 1.0);
    EXPECT_NEAR(y0, 380, 1.0);

    // Five turns up: the sphere grows about three times in area.
    const Screenshot before = steadyView();
    turnWheel(420, 380, 5);
    const Screenshot near = steadyView();
    const auto stillBlue = [](Pixel, Pixel p) { return isBlue(p); };
    double ignored = 0;
    const int nearArea = findPixels(near, stillBlue, before, ignored, ignored);
    EXPECT_GT(nearArea, 2 * far) << "the sphere did not grow: " << far << " then " << nearArea << " pixels";

    // Each lands under the pointer on the plane through the origin, as near
    // as the first: as large on screen.
    for (const auto& [x, y] : {std::make_pair(300, 250), std::make_pair(560, 520)}) {
        double cx = 0, cy = 0;
        const int area = pourOnePoint(x, y, cx, cy);
        ASSERT_GT(area, 100) << "no sphere after a click at " << x << ", " << y;
        EXPECT_NEAR(area, nearArea, nearArea * 0.25) << "click at " << x << ", " << y;
        EXPECT_NEAR(cx, x, 1.0) << "click at " << x << ", " << y;
        EXPECT_NEAR(cy, y, 1.0) << "click at " << x << ", " << y;
    }

    // Turned far out (beyond the farthest it goes), the pour lands too.
    turnWheel(420, 380, -40);
    double cx = 0, cy = 0;
    ASSERT_GT(pourOnePoint(460, 300, cx, cy, 4), 3) << "no sphere after a click far out";
    EXPECT_NEAR(cx, 460, 1.0);
    EXPECT_NEAR(cy, 300, 1.0);
    EXPECT_EQ(programStderr(program), "");
}

TEST_F(View, ResetViewGivesBackTheStartingViewToThePixel)
{
    const Screenshot start = steadyView();
    drag(server, window, 3, 400, 300, 520, 360);
    turnWheel(400, 300, 3);
    const Screenshot moved = steadyView();
    EXPECT_GT(viewDifference(start, moved), 0.01) << "turning and zooming changed nothing";
    clickControl("Reset view");
    const Screenshot back = steadyView();
    EXPECT_EQ(viewDifference(start, back), 0.0);
}

TEST_F(View, SpeedColoursAFallingDropApartFromARestingPuddleWithItsLegendAndPlainIsThePlainLook)
{
    typeInto("Gravity", "0.001");
    clickControl("Floor");
    pour(300, 520);
    pour(330, 520);
    sleepSeconds(6.0);  // the puddle comes to rest on the floor
    clickControl("PAUSE");
    const Screenshot plain = steadyView();
    Pixel low, high;
    legendEnds(plain, low, high);
    EXPECT_FALSE(isWarm(high)) << "a legend with the plain look";

    // "Speed" colours the paused puddle and shows its legend; "Plain" again
    // is the plain look to the pixel (the 3-D view; the panel and the Lab
    // show where the pointer is).
    choose("Colour", 1);
    const Screenshot resting = steadyView();
    EXPECT_GT(viewDifference(plain, resting), 0.0) << "\"Speed\" looks plain";
    legendEnds(resting, low, high);
    EXPECT_TRUE(isWarm(high)) << "legend's high end " << high.r << "," << high.g << "," << high.b;
    EXPECT_GT(low.b, low.r + 60) << "legend's low end " << low.r << "," << low.g << "," << low.b;
    choose("Colour", 0);
    EXPECT_EQ(viewDifference(plain, steadyView()), 0.0) << "\"Plain\" is not the look it had";

    // A drop poured high falls while the puddle rests: the drop warm, the puddle cold.
    choose("Colour", 1);
    clickControl("PAUSE");
    click(server, window, 560, 150, 1);
    bool apart = false;
    waitForPicture(
        server, window,
        [&](const Screenshot& s) {
            int warmDrop = 0, warmPuddle = 0, coldPuddle = 0;
            for (int y = 80; y < 600; ++y)
                for (int x = 270; x < 700; ++x) {
                    const Pixel p = s.at(x, y);
                    const bool drop = x > 480;
                    if (isWarm(p)) ++(drop ? warmDrop : warmPuddle);
                    if (!drop && p.b > p.r + 60 && p.b > 60 && p.g < 120) ++coldPuddle;
                }
            return warmDrop > 40 && coldPuddle > 200 && warmPuddle < warmDrop / 4;
        },
        30.0, apart);
    EXPECT_TRUE(apart) << "no picture with a warm falling drop over a cold puddle";
    EXPECT_EQ(programStderr(program), "");
}

TEST_F(View, ThePlotFillsItsHeightOnEitherScaleAndExportWritesEveryStepBesideTheParticles)
{
    pour(420, 380);
    pour(450, 400);
    sleepSeconds(10.0);
    int top = 0, bottom = 0;
    const int h = controlRect("Kinetic energy").h;
    ASSERT_TRUE(curveRows(top, bottom)) << "no curve";
    EXPECT_GT(bottom - top, h * 2 / 3) << "linear: from row " << top << " to " << bottom << " of " << h;
    clickControl("Log");
    sleepSeconds(0.3);
    ASSERT_TRUE(curveRows(top, bottom)) << "no curve";
    EXPECT_GT(bottom - top, h * 2 / 3) << "log: from row " << top << " to " << bottom << " of " << h;

    clickControl("PAUSE");
    sleepSeconds(0.3);
    clickControl("Export");
    const std::string out = waitForStdoutLines(2, 30.0);
    const fs::path csv = workDir / "exports" / "series00001.csv";
    ASSERT_NE(out.find("exports/series00001.csv"), std::string::npos) << out;
    std::ifstream in(csv);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "step,particles,springs,kinetic_energy,mean_density_error,largest_speed");
    uint64_t expected = 1;
    std::vector<std::string> last;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        ASSERT_EQ(fields.size(), 6u) << line;
        ASSERT_EQ(std::stoull(fields[0]), expected) << "a step missing or out of order";
        ++expected;
        last = fields;
    }
    EXPECT_GT(expected, 200u) << "ten seconds hold more steps";
    ASSERT_FALSE(last.empty());
    // The last row is the scene the Lab shows, paused.
    EXPECT_TRUE(lineShows("Particle count", "Particles " + last[1] + " of 256")) << last[1];
    EXPECT_TRUE(lineShows("Spring count", "Springs " + last[2])) << last[2];
    EXPECT_EQ(programStderr(program), "");
}

}  // namespace
