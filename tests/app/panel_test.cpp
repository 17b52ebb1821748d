// The control panel and the recording of the real program under its own X
// server, used as a person would: ticking and clearing checkboxes, typing
// into fields, pressing the recording button, and looking at the window's
// pixels and at the files the program writes. The controls are found from
// the panel's fixed layout, built without a window (tests/app/program_fixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "ui/glui.h"

namespace {

namespace fs = std::filesystem;

const int WIDTH = WINDOW_WIDTH, HEIGHT = WINDOW_HEIGHT;

// The obstacle's (1, 0.4, 1), lit: red and blue well above green.
bool isPink(Pixel p) { return p.r > 100 && p.b > 100 && p.g + 50 < p.r && p.g + 50 < p.b; }
// The background's sky: light and blue.
bool isSky(Pixel p) { return p.b > 170 && p.b > p.r + 20 && p.g > 120; }

// The far corner of the floor grid (the 4 x 4 square on y = 0 centred on the
// origin) is its highest point in the picture. Its x in pixels, for the grid
// turned by `degrees` about the vertical axis (0 to 45), seen from 5 away and
// 1 above the origin through a 45-degree lens: the corner (2, 0, -2) turns
// to x = 2 cos a - 2 sin a at a depth of 5 + 2 sin a + 2 cos a.
double expectedFarCornerX(double degrees)
{
    const double a = degrees * M_PI / 180.0;
    const double scale = (WIDTH / 2.0) / (std::tan(22.5 * M_PI / 180.0) * WIDTH / HEIGHT);
    return WIDTH / 2.0 + scale * (2 * std::cos(a) - 2 * std::sin(a)) / (5 + 2 * std::sin(a) + 2 * std::cos(a));
}

// The x of the brightest grid pixel in the highest row that shows the grid.
// The grid's light grey lines are smoothed: a line's pixels fade out along
// its length, brightest where it meets the next line, here the corner.
double farCornerX(const Screenshot& picture)
{
    auto gridBrightness = [](Pixel p) { return std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12 ? p.r : 0; };
    for (int y = 0; y < picture.height; ++y) {
        int brightest = 130, brightestX = -1;
        for (int x = 0; x < picture.width; ++x) {
            const int b = gridBrightness(picture.at(x, y));
            if (b > brightest) {
                brightest = b;
                brightestX = x;
            }
        }
        if (brightestX >= 0) return brightestX;
    }
    return -1.0;
}

class Panel : public ProgramTest {};

TEST_F(Panel, PauseFreezesTheLiquidAndClearingItResumes)
{
    pour(WIDTH / 2, HEIGHT / 2);
    sleepSeconds(0.3);
    const Screenshot moving = screenshot(server, window);
    bool moved = false;
    waitForPicture(
        server, window, [&](const Screenshot& s) { return viewDifference(moving, s) > 0.0; }, 30.0, moved);
    ASSERT_TRUE(moved) << "the liquid does not move before the pause";

    clickControl("PAUSE");
    sleepSeconds(0.3);
    const Screenshot paused = screenshot(server, window);
    sleepSeconds(0.5);
    EXPECT_EQ(viewDifference(paused, screenshot(server, window)), 0.0) << "the liquid moves while paused";

    clickControl("PAUSE");
    bool resumed = false;
    waitForPicture(
        server, window, [&](const Screenshot& s) { return viewDifference(paused, s) > 0.0; }, 30.0, resumed);
    EXPECT_TRUE(resumed) << "the liquid stays frozen after the pause is cleared";
}

TEST_F(Panel, GravityTypedInMakesPouredLiquidFall)
{
    // Without a random velocity the burst's centre stays where it was poured
    // (every other push between particles is shared equally by the pair).
    typeInto("Vel. Amp", "0");
    pour(WIDTH / 2, HEIGHT / 2);
    double x = 0, startY = 0, laterY = 0;
    ASSERT_TRUE(centreOf(screenshot(server, window), isBlue, x, startY));
    sleepSeconds(1.0);
    ASSERT_TRUE(centreOf(screenshot(server, window), isBlue, x, laterY));
    EXPECT_NEAR(laterY, startY, 15.0) << "the liquid moves without gravity";

    typeInto("Gravity", "0.01");
    bool fell = false;
    waitForPicture(
        server, window,
        [&](const Screenshot& s) {
            double mx = 0, my = 0;
            return centreOf(s, isBlue, mx, my) && my > laterY + 100.0;
        },
        30.0, fell);
    EXPECT_TRUE(fell) << "the liquid does not fall with a gravity of 0.01";
}

TEST_F(Panel, AGravityBeyondSinglePrecisionIsRefusedAndTheLiquidStays)
{
    typeInto("Vel. Amp", "0");  // the burst stays where it is poured
    const int x = WIDTH / 2, y = HEIGHT / 2;
    pour(x, y);
    const GLUI_Rect field = controlRect("Gravity");
    movePointer(server, window, field.centre_x(), field.centre_y());
    sleepSeconds(0.3);
    const Screenshot before = screenshot(server, window);

    typeInto("Gravity", "1e39");
    // Refused once the line is on stderr; the field is drawn with its old
    // value by then or a frame later.
    for (int i = 0; i < 300 && programStderr(program).empty(); ++i) sleepSeconds(0.1);
    EXPECT_NE(programStderr(program).find("\"Gravity\": \"1e39\" is not"), std::string::npos) << "stderr:\n"
                                                                                              << programStderr(program);
    bool restored = false;
    const Screenshot after = waitForPicture(
        server, window,
        [&](const Screenshot& s) {
            return differingShare(before, s, field.x, field.y, field.x + field.w, field.y + field.h, 0) == 0.0;
        },
        30.0, restored);
    EXPECT_TRUE(restored) << "the field does not show its old value";
    sleepSeconds(0.5);  // steps with the refused gravity, had it been taken, would move the liquid away
    EXPECT_GT(countPixels(screenshot(server, window), x - 100, y - 100, x + 100, y + 100, isBlue), 300)
        << "the liquid vanished";
}

// Typed text is read whole: "1e1" frames are 10 (not 11), a text longer
// than a field once held is not cut to a number it is not, and letters are
// refused with a line rather than dropped as they are typed.
TEST_F(Panel, TypedNumbersAreReadWholeOrRefusedWhole)
{
    typeInto("Gravity", "nan");
    typeInto("Gravity", std::string(40, '1'));
    typeInto("# of Frames :", "1e1");
    typeInto("Rot Speed :", "0");
    clickControl("Start Recording");
    const std::string listed = waitForStdoutLines(10, 30.0);
    sleepSeconds(0.5);  // time for an eleventh frame, which must not come
    EXPECT_EQ(filesIn(workDir / "shots").size(), 10u) << programStdout(program);
    EXPECT_EQ(programStderr(program), "viscofluid: \"Gravity\": \"nan\" is not a number; it stays 0\n"
                                      "viscofluid: \"Gravity\": \"" + std::string(40, '1') +
                                          "\" is not a single-precision number; it stays 0\n");
}

TEST_F(Panel, EnableCollisionShowsThePinkObstacleAndClearingHidesIt)
{
    // Where the obstacle (centre (0, 1.2, 0), radius 0.8) lands in the
    // picture: seen from 5 away and 1 above the origin, 45 degrees high.
    const double perUnit = (HEIGHT / 2.0) / (5.0 * std::tan(22.5 * M_PI / 180.0));
    const double centreX = WIDTH / 2.0, centreY = HEIGHT / 2.0 - 0.2 * perUnit, radius = 0.8 * perUnit;
    auto pinkShare = [&](const Screenshot& s) {
        return countPixels(s, 0, 0, viewRight(), HEIGHT, isPink) / (M_PI * radius * radius);
    };
    ASSERT_EQ(pinkShare(screenshot(server, window)), 0.0);

    clickControl("Enable Collision");
    bool shown = false;
    const Screenshot with = waitForPicture(
        server, window, [&](const Screenshot& s) { return pinkShare(s) > 0.7; }, 30.0, shown);
    ASSERT_TRUE(shown) << "no pink obstacle after ticking \"Enable Collision\" (" << pinkShare(with) << ")";
    EXPECT_LT(pinkShare(with), 1.1);
    double x = 0, y = 0;
    ASSERT_TRUE(centreOf(with, isPink, x, y));
    EXPECT_NEAR(x, centreX, 10.0);
    EXPECT_NEAR(y, centreY, 10.0);

    clickControl("Enable Collision");
    bool hidden = false;
    waitForPicture(
        server, window, [&](const Screenshot& s) { return pinkShare(s) == 0.0; }, 30.0, hidden);
    EXPECT_TRUE(hidden) << "the obstacle stays after clearing \"Enable Collision\"";
}

// While paused, ticking "Enable" shows the surface of the liquid poured
// during the pause at once (plain blue with "Cube Mapping" cleared), and
// a pour during the pause shows as surface too.
TEST_F(Panel, PausedTheSurfaceFollowsTheLiquid)
{
    clickControl("PAUSE");
    clickControl("Cube Mapping");
    const int x = WIDTH / 2, y = HEIGHT / 2;
    pour(x, y);
    const Screenshot spheres = screenshot(server, window);

    // The surface, not the spheres: blue there, and drawn differently.
    clickControl("Enable");
    bool shown = false;
    waitForPicture(
        server, window,
        [&](const Screenshot& s) {
            return countPixels(s, x - 100, y - 100, x + 100, y + 100, isBlue) > 300 &&
                   differingShare(spheres, s, x - 100, y - 100, x + 100, y + 100, 30) > 0.05;
        },
        30.0, shown);
    EXPECT_TRUE(shown) << "no blue surface where the paused liquid is";

    const int x2 = x + 150;
    click(server, window, x2, y, 1);
    bool followed = false;
    waitForPicture(
        server, window,
        [&](const Screenshot& s) { return countPixels(s, x2 - 60, y - 60, x2 + 60, y + 60, isBlue) > 300; }, 30.0,
        followed);
    EXPECT_TRUE(followed) << "a pour during the pause shows no surface";
    EXPECT_EQ(programStderr(program), "");
}

TEST_F(Panel, EnableSurfaceShowsTheBackgroundAndTheSurface)
{
    auto greyShare = [&](const Screenshot& s) {
        return countPixels(s, 0, 0, viewRight(), HEIGHT, isClearGrey) / double(viewRight() * HEIGHT);
    };
    // The top of the view beside the Lab.
    const int skyLeft = labBox().x + labBox().w;
    auto skyShare = [&](const Screenshot& s) {
        return countPixels(s, skyLeft, 0, viewRight(), HEIGHT / 4, isSky) /
               double((viewRight() - skyLeft) * HEIGHT / 4);
    };
    const Screenshot before = screenshot(server, window);
    ASSERT_GT(greyShare(before), 0.5);
    ASSERT_LT(skyShare(before), 0.01);

    clickControl("Enable");
    bool background = false;
    const Screenshot empty = waitForPicture(
        server, window, [&](const Screenshot& s) { return greyShare(s) == 0.0 && skyShare(s) > 0.5; }, 30.0, background);
    ASSERT_TRUE(background) << "grey share " << greyShare(empty) << ", sky share " << skyShare(empty);

    // Liquid poured now shows as a surface where it was poured (no spheres
    // are drawn): the picture there differs from the empty scene.
    const int cx = WIDTH / 2, cy = HEIGHT / 2;
    for (int i = 0; i < 4; ++i) {
        click(server, window, cx - 30 + 20 * i, cy + (i % 2) * 20, 1);
        sleepSeconds(0.2);
    }
    bool surface = false;
    const Screenshot with = waitForPicture(
        server, window,
        [&](const Screenshot& s) { return differingShare(empty, s, cx - 80, cy - 80, cx + 80, cy + 80, 30) > 0.2; },
        30.0, surface);
    EXPECT_TRUE(surface) << "no surface where the liquid was poured";
    EXPECT_LT(differingShare(empty, with, skyLeft, 0, viewRight(), HEIGHT / 4, 30), 0.01)
        << "the background changed away from the liquid";
}

TEST_F(Panel, RecordingWritesTheTypedNumberOfTurnedFramesWithoutThePanelOrTheLab)
{
    typeInto("# of Frames :", "3");
    typeInto("Rot Speed :", "10");
    clickControl("Start Recording");

    const std::string expected = "shots/image00001.png\nshots/image00002.png\nshots/image00003.png\n";
    waitForStdoutLines(3, 30.0);
    sleepSeconds(0.5);  // time for a fourth frame, which must not come
    EXPECT_EQ(programStdout(program), expected);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(workDir / "shots")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"image00001.png", "image00002.png", "image00003.png"}));

    // On screen the panel covers the right strip and the Lab its box; in the
    // files the 3-D view shows there, mostly the clear colour.
    const GLUI_Rect strip = programLayout().glui(0)->window_rect(WIDTH, HEIGHT);
    const GLUI_Rect lab = labBox();
    auto greyShare = [&](const Screenshot& s, const GLUI_Rect& r) {
        return countPixels(s, r.x, r.y, r.x + r.w, r.y + r.h, isClearGrey) / double(r.w * r.h);
    };
    const Screenshot onScreen = screenshot(server, window);
    ASSERT_LT(greyShare(onScreen, strip), 0.05);
    ASSERT_LT(greyShare(onScreen, lab), 0.05);

    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        char name[32];
        std::snprintf(name, sizeof name, "image%05d.png", i);
        Screenshot frame;
        ASSERT_TRUE(readPngPicture(workDir / "shots" / name, frame));
        ASSERT_EQ(frame.width, WIDTH);
        ASSERT_EQ(frame.height, HEIGHT);
        EXPECT_GT(greyShare(frame, strip), 0.5);
        EXPECT_GT(greyShare(frame, lab), 0.9);
        // Frame i is turned by i times 10 degrees from the start (one step
        // is about 60 pixels here).
        EXPECT_NEAR(farCornerX(frame), expectedFarCornerX(10.0 * i), 5.0);
    }
    EXPECT_EQ(programStderr(program), "");
}

// "Stop Recording" a second into a long recording: the files stop coming,
// every one written is a whole picture, numbered from 1 without a gap, each
// named on stdout, and the status line says how many there are.
TEST_F(Panel, StopRecordingEndsARecordingAndLeavesOnlyWholePictures)
{
    EXPECT_TRUE(lineShows("Recording status", "")) << "a status before the first recording";
    typeInto("# of Frames :", "1000");
    clickControl("Start Recording");
    ASSERT_FALSE(waitForStdoutLines(1, 30.0).empty()) << "nothing recorded";
    sleepSeconds(1.0);
    clickControl("Stop Recording");
    // The stop writes the frames captured before it; then the status line
    // says how many there are, and the folder holds them all.
    std::set<std::string> written;
    auto saysWritten = [&](size_t n) {
        return "Recorded " + std::to_string(n) + (n == 1 ? " frame" : " frames") + " in shots";
    };
    bool stopped = false;
    for (int i = 0; i < 300 && !stopped; ++i, sleepSeconds(0.1)) {
        written = filesIn(workDir / "shots");
        stopped = lineShows("Recording status", saysWritten(written.size()));
    }
    ASSERT_TRUE(stopped) << "the status line does not say the " << written.size() << " frames written";
    ASSERT_LT(written.size(), 1000u) << "the recording ran to its end";
    sleepSeconds(1.0);
    EXPECT_EQ(filesIn(workDir / "shots"), written) << "files still come after \"Stop Recording\"";

    std::set<std::string> expected;
    std::string printed;
    for (size_t i = 1; i <= written.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "image%05zu.png", i);
        expected.insert(name);
        printed += std::string("shots/") + name + "\n";
        Screenshot picture;
        EXPECT_TRUE(readPngPicture(workDir / "shots" / name, picture)) << name << " is not a whole picture";
        EXPECT_EQ(picture.width, WIDTH);
        EXPECT_EQ(picture.height, HEIGHT);
    }
    EXPECT_EQ(written, expected);
    EXPECT_EQ(programStdout(program), printed);
    EXPECT_TRUE(lineComesToShow("Recording status", "Recorded " + std::to_string(written.size()) + " frames in shots"));
    EXPECT_EQ(programStderr(program), "");
}

}  // namespace
