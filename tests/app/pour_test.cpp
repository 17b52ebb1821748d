// Where a left click pours, in the real program under its own X server, used
// as a person would: with the liquid paused and "Pos. Amp." and "Vel. Amp"
// typed to 0, every particle of a burst sits on one point, drawn as one blue
// sphere, and that sphere must show under the pointer, near the corners of
// the 3-D view as well as in it, and again once the window has been resized
// to another shape. The Lab is collapsed first, so that the view's top-left
// corner below its title bar is the view's. The controls are found from the
// fixed layout, built without a window (tests/app/program_fixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "ui/glui.h"

namespace {

namespace fs = std::filesystem;

const int START_WIDTH = 1024, START_HEIGHT = 768;

// The left edge of the panel, which is where the 3-D view ends.
int viewRight(int width, int height) { return programLayout().glui(0)->window_rect(width, height).x; }

// The bottom of the Lab's title bar: with the Lab collapsed, the view starts
// below it at the top-left.
int labTitleBottom()
{
    const GLUI_Rect title = programLayout().glui(1)->title_rect(START_WIDTH, START_HEIGHT);
    return title.y + title.h;
}

// A pixel of a sphere just poured: blue, and not as it was before the click.
bool isNewBlue(Pixel before, Pixel now)
{
    const bool changed =
        std::abs(now.r - before.r) > 30 || std::abs(now.g - before.g) > 30 || std::abs(now.b - before.b) > 30;
    return changed && now.b > now.r + 20 && now.b > now.g + 20;
}

class Pour : public ProgramTest {
protected:
    // A picture taken once it has stayed the same for a second, so that no
    // frame is half-drawn and none that was due is still to come.
    Screenshot steadyPicture()
    {
        bool still = false;
        const Screenshot s = waitForStillPicture(server, window, 1.0, 30.0, still);
        if (!still) ADD_FAILURE() << "the picture does not settle";
        return s;
    }

    // Clicks at (x, y) and finds the centre of the blue that appears in the
    // 3-D view (left of `right`); false when none appears.
    bool pourAndFindSphere(int x, int y, int right, double& centreX, double& centreY)
    {
        const Screenshot before = steadyPicture();
        click(server, window, x, y, 1);
        auto newBlue = [&](const Screenshot& s, double* cx, double* cy) {
            if (s.width != before.width || s.height != before.height) return 0;
            double sumX = 0, sumY = 0;
            int count = 0;
            for (int py = 0; py < s.height; ++py) {
                for (int px = 0; px < std::min(right, s.width); ++px) {
                    if (!isNewBlue(before.at(px, py), s.at(px, py))) continue;
                    sumX += px;
                    sumY += py;
                    ++count;
                }
            }
            if (count > 0 && cx != nullptr) {
                *cx = sumX / count;
                *cy = sumY / count;
            }
            return count;
        };
        bool appeared = false;
        waitForPicture(
            server, window, [&](const Screenshot& s) { return newBlue(s, nullptr, nullptr) > 200; }, 30.0, appeared);
        if (!appeared) return false;
        return newBlue(steadyPicture(), &centreX, &centreY) > 200;
    }

    // Pours near the four corners of the 3-D view and once at (right / 2,
    // middleY), and expects each sphere's centre within 6 pixels of its click.
    void expectSpheresUnderTheClicks(int width, int height, int middleY)
    {
        const int right = viewRight(width, height);
        ASSERT_GT(right, 200) << "no room for a 3-D view";
        const int margin = 40;  // keeps the whole sphere inside the view
        const int top = labTitleBottom() + margin;
        const std::vector<std::pair<int, int>> points = {
            {margin, top},
            {right - margin, top},
            {right / 2, middleY},
            {margin, height - margin},
            {right - margin, height - margin},
        };
        for (const auto& [x, y] : points) {
            double cx = 0, cy = 0;
            ASSERT_TRUE(pourAndFindSphere(x, y, right, cx, cy))
                << "no blue sphere after a click at (" << x << ", " << y << ") in " << width << " x " << height;
            EXPECT_NEAR(cx, x, 6.0) << "click at (" << x << ", " << y << ") in " << width << " x " << height;
            EXPECT_NEAR(cy, y, 6.0) << "click at (" << x << ", " << y << ") in " << width << " x " << height;
        }
    }
};

TEST_F(Pour, EachBurstLandsUnderThePointerBeforeAndAfterAResize)
{
    const GLUI_Rect title = programLayout().glui(1)->title_rect(START_WIDTH, START_HEIGHT);
    click(server, window, title.centre_x(), title.centre_y(), 1);  // collapses the Lab
    clickControl("PAUSE");
    typeInto("Pos. Amp.", "0");
    typeInto("Vel. Amp", "0");
    expectSpheresUnderTheClicks(START_WIDTH, START_HEIGHT, START_HEIGHT / 2 - 60);

    const std::string resize =
        "DISPLAY=" + server.display + " xdotool windowsize " + std::to_string(window) + " 800 800 >/dev/null 2>&1";
    ASSERT_EQ(std::system(resize.c_str()), 0) << resize;
    bool resized = false;
    waitForPicture(
        server, window,
        [](const Screenshot& s) { return s.width == 800 && s.height == 800 && isClearGrey(s.at(5, 795)); }, 30.0,
        resized);
    ASSERT_TRUE(resized) << "the window was not redrawn at 800 x 800";
    // The first bursts stay where they were, now seen through the new
    // projection: the middle one shows left of the middle, a little high, so
    // this middle click goes lower.
    expectSpheresUnderTheClicks(800, 800, 800 / 2 + 120);
    EXPECT_EQ(programStderr(program), "");
}

}  // namespace
