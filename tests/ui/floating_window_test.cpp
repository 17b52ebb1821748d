// The toolkit's floating window, driven headless as GLUT would deliver the
// events: it sits at its corner below its title bar, beside a docked panel
// that stays at the right edge; every press inside it goes to the toolkit
// and never to the program, each release to whoever had the press, quick
// clicks on its controls are seen; its title bar collapses it to the bar
// alone and expands it again; lines of text and plots show what they are
// given and never call back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/ui/panel_driver.h"
#include "ui/glui.h"

namespace {

const int WIDTH = 800, HEIGHT = 600;
const int CORNER_X = 8, CORNER_Y = 8;  // the floating window's corner
enum { ID_PRESS = 3, ID_TICK = 4, ID_GO = 5 };

std::vector<std::string> heard;  // what the program's side received, in order
GLUI_Checkbox* tickBox = nullptr;

void callback(int id)
{
    heard.push_back("cb " + std::to_string(id) + (id == ID_TICK ? " = " + std::to_string(tickBox->get_int_val()) : ""));
}
void mouse(int button, int state, int x, int y)
{
    heard.push_back("mouse " + std::to_string(button) + " " + std::to_string(state) + " at " + std::to_string(x) + "," +
                    std::to_string(y));
}
void motion(int, int) {}  // motion reaches the program everywhere; not what these tests look at

class Floating : public ::testing::Test {
protected:
    void SetUp() override
    {
        heard.clear();
        master.set_glutMouseFunc(mouse);
        master.set_glutMotionFunc(motion);
        // Floating first: the docked panel made after it still docks at the edge.
        lab = master.create_glui("Lab", 0, CORNER_X, CORNER_Y);
        line = lab->add_statictext_to_panel(nullptr, "Count");
        plot = lab->add_plot_to_panel(nullptr, "Curve");
        lab->add_button_to_panel(nullptr, "Press", ID_PRESS, callback);
        tickBox = lab->add_checkbox_to_panel(nullptr, "Tick", nullptr, ID_TICK, callback);
        docked = master.create_glui_subwindow(1, GLUI_SUBWINDOW_RIGHT);
        docked->add_button_to_panel(docked->add_panel("Group"), "Go", ID_GO, callback);
        master.reshape_event(WIDTH, HEIGHT);
        driver.frames(2);
    }

    GLUI_Rect rect(const char* label, GLUI_Part part = GLUI_PART_MAIN) { return driver.rect(label, part); }
    GLUI_Rect box() const { return lab->window_rect(WIDTH, HEIGHT); }
    GLUI_Rect titleBar() const { return lab->title_rect(WIDTH, HEIGHT); }

    GLUI_Master_Object master;
    PanelDriver driver{master, WIDTH, HEIGHT};
    GLUI* lab = nullptr;
    GLUI* docked = nullptr;
    GLUI_StaticText* line = nullptr;
    GLUI_Plot* plot = nullptr;
};

TEST_F(Floating, SitsAtItsCornerWithItsRowsBelowTheTitleBarBesideTheDockedPanel)
{
    EXPECT_TRUE(lab->floating());
    EXPECT_EQ(lab->title(), "Lab");
    EXPECT_FALSE(lab->collapsed());
    const GLUI_Rect title = titleBar();
    EXPECT_EQ(title.x, CORNER_X);
    EXPECT_EQ(title.y, CORNER_Y);
    EXPECT_EQ(title.w, GLUI_PANEL_WIDTH);
    EXPECT_EQ(title.h, GLUI_TITLE_BAR_HEIGHT);
    EXPECT_EQ(box().x, CORNER_X);
    EXPECT_EQ(box().y, CORNER_Y);
    EXPECT_EQ(box().w, GLUI_PANEL_WIDTH);

    int lastBottom = title.y + title.h;
    for (const char* label : {"Count", "Curve", "Press", "Tick"}) {
        SCOPED_TRACE(label);
        const GLUI_Rect row = rect(label, GLUI_PART_ROW);
        ASSERT_FALSE(row.empty());
        EXPECT_GT(row.y, lastBottom);  // below the title bar and the row before, with a gap
        EXPECT_GE(row.x, box().x);
        EXPECT_LE(row.x + row.w, box().x + box().w);
        lastBottom = row.y + row.h;
    }
    EXPECT_EQ(rect("Curve").h, GLUI_PLOT_HEIGHT);
    EXPECT_EQ(rect("Count").h, GLUI_CONTROL_HEIGHT);
    EXPECT_EQ(box().y + box().h, lastBottom + 4 + GLUI_MARGIN);  // the group's bottom line, then the margin

    EXPECT_FALSE(docked->floating());
    EXPECT_TRUE(docked->title_rect(WIDTH, HEIGHT).empty());
    EXPECT_EQ(docked->window_rect(WIDTH, HEIGHT).x, WIDTH - GLUI_PANEL_WIDTH);
    EXPECT_EQ(rect("Go").x, WIDTH - (GLUI_PANEL_WIDTH + GLUI_BUTTON_WIDTH) / 2);
}

// A press anywhere in the box (on a control or between them) is the
// toolkit's; just outside it, the program's.
struct Spot {
    const char* name;
    int dx, dy;                  // from the box's left and top edges, or from the far ones
    bool fromRight, fromBottom;  // (x = right edge + dx: -1 is the last pixel, 0 just outside)
    bool toProgram;
};

std::ostream& operator<<(std::ostream& os, const Spot& s) { return os << s.name; }

class Presses : public Floating, public ::testing::WithParamInterface<Spot> {};

TEST_P(Presses, InsideTheBoxGoToTheToolkitAndNeverToTheProgram)
{
    const Spot& s = GetParam();
    const GLUI_Rect b = box();
    const int x = (s.fromRight ? b.x + b.w : b.x) + s.dx;
    const int y = (s.fromBottom ? b.y + b.h : b.y) + s.dy;
    driver.clickAt(x, y);
    if (s.toProgram)
        EXPECT_EQ(heard.size(), 2u) << "the program did not get the press and the release";
    else
        EXPECT_EQ(heard, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Spots, Presses,
    ::testing::Values(Spot{"TopLeftPixel", 0, 0, false, false, false},
                      Spot{"BottomRightPixel", -1, -1, true, true, false},
                      Spot{"TitleBarRightEnd", -3, GLUI_TITLE_BAR_HEIGHT / 2, true, false, false},
                      Spot{"LineOfText", GLUI_INSET + 5, GLUI_TITLE_BAR_HEIGHT + GLUI_MARGIN + 5, false, false, false},
                      Spot{"LeftMargin", 2, 60, false, false, false},
                      Spot{"BelowTheLastRow", 100, -2, false, true, false},
                      Spot{"JustLeft", -1, 30, false, false, true}, Spot{"JustRight", 0, 30, true, false, true},
                      Spot{"JustBelow", 100, 0, false, true, true}),
    [](const ::testing::TestParamInfo<Spot>& info) { return std::string(info.param.name); });

TEST_F(Floating, APressOnThePlotIsTheToolkitsToo)
{
    driver.click("Curve");
    EXPECT_EQ(heard, std::vector<std::string>{});
}

TEST_F(Floating, QuickClicksOnItsControlsAreSeenOnce)
{
    driver.click("Press");
    driver.click("Tick");
    driver.click("Tick");
    EXPECT_EQ(heard, (std::vector<std::string>{"cb 3", "cb 4 = 1", "cb 4 = 0"}));
}

TEST_F(Floating, ItsTitleBarCollapsesItToTheBarAndExpandsItAgain)
{
    const GLUI_Rect open = box(), press = rect("Press");
    driver.clickAt(titleBar().centre_x(), titleBar().centre_y());
    ASSERT_TRUE(lab->collapsed());
    EXPECT_EQ(box().h, GLUI_TITLE_BAR_HEIGHT);
    EXPECT_EQ(box().y, open.y);
    EXPECT_TRUE(rect("Press").empty());
    EXPECT_TRUE(heard.empty());

    // Where the button was, the view takes the click now.
    driver.clickAt(press.centre_x(), press.centre_y());
    const std::string at = std::to_string(press.centre_x()) + "," + std::to_string(press.centre_y());
    EXPECT_EQ(heard, (std::vector<std::string>{"mouse 0 0 at " + at, "mouse 0 1 at " + at}));

    heard.clear();
    driver.clickAt(titleBar().x + 2, titleBar().y + 2);
    ASSERT_FALSE(lab->collapsed());
    EXPECT_EQ(box().h, open.h);
    driver.click("Press");
    EXPECT_EQ(heard, std::vector<std::string>{"cb 3"});

    lab->set_collapsed(true);  // as the program may ask
    EXPECT_TRUE(lab->collapsed());
    docked->set_collapsed(true);  // a docked panel does not collapse
    EXPECT_FALSE(docked->collapsed());
}

TEST_F(Floating, EachReleaseGoesToWhoeverHadThePress)
{
    const GLUI_Rect press = rect("Press");
    // Pressed on the button, released over the view: the toolkit's, and the
    // button, released away from it, does nothing.
    master.passive_motion_event(press.centre_x(), press.centre_y());
    master.mouse_event(0, 0, press.centre_x(), press.centre_y());
    driver.frames();
    master.motion_event(400, 400);
    master.mouse_event(0, 1, 400, 400);
    driver.frames();
    EXPECT_EQ(heard, std::vector<std::string>{});

    // Pressed in the view, released over the button: the program's.
    master.mouse_event(0, 0, 400, 400);
    master.motion_event(press.centre_x(), press.centre_y());
    master.mouse_event(0, 1, press.centre_x(), press.centre_y());
    driver.frames();
    const std::string at = std::to_string(press.centre_x()) + "," + std::to_string(press.centre_y());
    EXPECT_EQ(heard, (std::vector<std::string>{"mouse 0 0 at 400,400", "mouse 0 1 at " + at}));
}

TEST_F(Floating, LinesAndPlotsShowWhatTheyAreGivenAndNeverCallBack)
{
    EXPECT_EQ(line->kind(), GLUI_KIND_STATICTEXT);
    EXPECT_STREQ(line->text(), "Count");  // its name until it is given a text
    line->set_text("Count 12 of 256");
    EXPECT_STREQ(line->text(), "Count 12 of 256");
    EXPECT_EQ(line->label(), "Count");  // still found by its name
    EXPECT_FALSE(rect("Count").empty());
    line->set_int_val(5);  // holds no value
    EXPECT_EQ(line->get_int_val(), 0);

    EXPECT_EQ(plot->kind(), GLUI_KIND_PLOT);
    EXPECT_EQ(plot->value_count(), 0);
    const float values[] = {3.0f, 1.0f, 0.5f};
    plot->set_values(values, 3);
    EXPECT_EQ(plot->value_count(), 3);
    plot->set_text("Curve 0.5");
    EXPECT_STREQ(plot->text(), "Curve 0.5");
    plot->set_values(nullptr, 3);
    EXPECT_EQ(plot->value_count(), 0);

    // A control of another kind ignores both.
    GLUI_Control* press = lab->control(2);
    press->set_text("Other");
    press->set_values(values, 3);
    EXPECT_EQ(press->label(), "Press");
    EXPECT_EQ(press->value_count(), 0);

    plot->set_values(values, 3);
    driver.click("Count");
    driver.click("Curve");
    driver.frames();
    EXPECT_EQ(heard, std::vector<std::string>{});
}

}  // namespace
