// The panel and the Lab in a window smaller than the panel, with the real
// program: at 800 x 600 the panel's last controls are below the window's
// edge until a person turns the wheel over the panel, which scrolls it (with
// a scroll bar showing that it can) as far as its content goes and no
// further; "Start Recording" then shows there and starts a recording. The
// Lab stays inside the view: in a window too short for it, it ends at the
// window's bottom and its controls scroll under its title bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "ui/lab_window.h"

namespace {

const int SMALL_WIDTH = 800, SMALL_HEIGHT = 600;

class WindowFit : public ProgramTest {
protected:
    void resizeTo(int width, int height)
    {
        const std::string resize = "DISPLAY=" + server.display + " xdotool windowsize " + std::to_string(window) +
                                   " " + std::to_string(width) + " " + std::to_string(height) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(resize.c_str()), 0) << resize;
        bool resized = false;
        waitForPicture(
            server, window, [&](const Screenshot& s) { return s.width == width && s.height == height; }, 10.0,
            resized);
        ASSERT_TRUE(resized) << "the window was not redrawn at " << width << " x " << height;
        sleepSeconds(0.3);
    }
    // The wheel turned toward the person (X's button 5) over (x, y).
    void wheelDown(int x, int y, int notches)
    {
        movePointer(server, window, x, y);
        for (int i = 0; i < notches; ++i) click(server, window, x, y, 5, 0.05);
        sleepSeconds(0.3);
    }
};

bool isPanelGrey(Pixel p) { return p.r == 204 && p.g == 204 && p.b == 204; }

}  // namespace

TEST_F(WindowFit, At800x600ThePanelScrollsToStartRecording)
{
    resizeTo(SMALL_WIDTH, SMALL_HEIGHT);
    const GLUI_Master_Object& layout = programLayout();
    const GLUI* panel = layout.glui(0);
    const GLUI_Rect button = layout.control_rect("Start Recording", SMALL_WIDTH, SMALL_HEIGHT);
    const int lacking = panel->content_height() - SMALL_HEIGHT;
    ASSERT_GT(button.y + button.h, SMALL_HEIGHT) << "the button is in the window already";
    ASSERT_GT(lacking, 0);

    // Unscrolled, its top group is where it always is; a scroll bar shows
    // at the panel's right edge, and pressing where the button would be
    // (off the window) is not possible.
    const int panelX = SMALL_WIDTH - GLUI_PANEL_WIDTH;
    Screenshot before = screenshot(server, window);
    const int bar = countPixels(before, SMALL_WIDTH - GLUI_SCROLLBAR_WIDTH, 0, SMALL_WIDTH, SMALL_HEIGHT,
                                [](Pixel p) { return !(p.r == 204 && p.g == 204 && p.b == 204); });
    EXPECT_GT(bar, SMALL_HEIGHT) << "no scroll bar at the panel's right edge";

    // Turned well past the end, the panel stops at its last control.
    wheelDown(panelX + GLUI_PANEL_WIDTH / 2, SMALL_HEIGHT / 2, 20);
    const GLUI_Rect shown{button.x, button.y - lacking, button.w, button.h};
    ASSERT_LE(shown.y + shown.h, SMALL_HEIGHT);
    const Screenshot scrolled = screenshot(server, window);
    EXPECT_GT(countPixels(scrolled, shown.x, shown.y, shown.x + shown.w, shown.y + shown.h,
                          [](Pixel p) { return !isPanelGrey(p); }),
              shown.w * shown.h / 2)
        << "no button where the scrolled panel's end puts it";
    // The panel's content ends GLUI_MARGIN above the window's bottom: grey there.
    EXPECT_TRUE(isPanelGrey(scrolled.at(panelX + 20, SMALL_HEIGHT - 2)));

    click(server, window, shown.centre_x(), shown.centre_y(), 1);
    EXPECT_EQ(waitForStdoutLines(1, 30.0).rfind("shots/image00001.png\n", 0), 0u) << "no recording started";
}

TEST_F(WindowFit, InAShortWindowTheLabStaysInsideTheViewAndScrollsUnderItsTitleBar)
{
    const int height = 300;
    resizeTo(SMALL_WIDTH, height);
    const GLUI_Master_Object& layout = programLayout();
    const GLUI* labWindow = layout.glui(1);
    const GLUI_Rect lab = labWindow->window_rect(SMALL_WIDTH, height);
    const GLUI_Rect panel = layout.glui(0)->window_rect(SMALL_WIDTH, height);
    ASSERT_GT(labWindow->content_height() + LAB_Y, height) << "the Lab fits: nothing to show";
    EXPECT_EQ(lab.y + lab.h, height);
    EXPECT_LE(lab.x + lab.w, panel.x);

    const Screenshot before = screenshot(server, window);
    // Its outline's bottom-left corner inside the window; the title bar.
    EXPECT_FALSE(isClearGrey(before.at(lab.x, height - 1)));
    const GLUI_Rect title = labWindow->title_rect(SMALL_WIDTH, height);

    // "Export" lies below the window's edge until the wheel turns over the Lab.
    const GLUI_Rect exportButton = layout.control_rect("Export", SMALL_WIDTH, height);
    ASSERT_GT(exportButton.y + exportButton.h, height);
    wheelDown(lab.x + lab.w / 2, lab.y + lab.h / 2, 20);
    const int lacking = LAB_Y + labWindow->content_height() - height;
    const Screenshot scrolled = screenshot(server, window);
    EXPECT_EQ(differingShare(before, scrolled, title.x, title.y, title.x + title.w, title.y + title.h, 0), 0.0)
        << "the title bar moved";
    click(server, window, exportButton.centre_x(), exportButton.centre_y() - lacking, 1);
    EXPECT_EQ(waitForStdoutLines(2, 30.0), "exports/particles00001.ply\nexports/series00001.csv\n") << "\"Export\" is not where it scrolled to";
}
