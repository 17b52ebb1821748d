// The panel toolkit's rules, driven headless with synthetic input the way
// GLUT would deliver it: values set by the program never call back, a user's
// change does with the control's id; quick clicks (press and release before
// the next frame) are seen; text fields report only completed, changed
// edits, and refuse numbers their control's type cannot hold; presses,
// releases, motion and keys go where the routing says; limits hold; controls
// are where the layout says.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ui/panel_driver.h"
#include "ui/glui.h"

namespace {

const int WIDTH = 800, HEIGHT = 600;
enum { ID_SPEED = 7, ID_COUNT = 8, ID_ON = 9, ID_TURN = 10, ID_GO = 11 };

// Everything the program's side receives, in order, as text.
std::vector<std::string> heard;
GLUI_Master_Object* current = nullptr;

std::string valueOf(int id)
{
    const GLUI* glui = current->glui(0);
    for (int i = 0; i < glui->control_count(); ++i) {
        const GLUI_Control* c = glui->control(i);
        if (c->id() != id) continue;
        return c->holds_float() ? std::to_string(c->get_float_val()) : std::to_string(c->get_int_val());
    }
    return "?";
}
void callback(int id) { heard.push_back("cb " + std::to_string(id) + " = " + valueOf(id)); }
void mouse(int button, int state, int x, int y)
{
    heard.push_back("mouse " + std::to_string(button) + " " + std::to_string(state) + " at " + std::to_string(x) + "," +
                    std::to_string(y));
}
void motion(int x, int y) { heard.push_back("motion " + std::to_string(x) + "," + std::to_string(y)); }
void keyboard(unsigned char key, int, int) { heard.push_back(std::string("key ") + static_cast<char>(key)); }
void special(int key, int, int) { heard.push_back("special " + std::to_string(key)); }

class Panel : public ::testing::Test {
protected:
    void SetUp() override
    {
        heard.clear();
        current = &master;
        master.set_glutKeyboardFunc(keyboard);
        master.set_glutSpecialFunc(special);
        master.set_glutMouseFunc(mouse);
        master.set_glutMotionFunc(motion);
        glui = master.create_glui_subwindow(1, GLUI_SUBWINDOW_RIGHT);
        GLUI_Panel* group = glui->add_panel("Group", GLUI_PANEL_EMBOSSED);
        speed = glui->add_spinner_to_panel(group, "Speed", GLUI_SPINNER_FLOAT, nullptr, ID_SPEED, callback);
        count = glui->add_spinner_to_panel(group, "Count", GLUI_SPINNER_INT, nullptr, ID_COUNT, callback);
        on = glui->add_checkbox_to_panel(group, "On", nullptr, ID_ON, callback);
        GLUI_Panel* other = glui->add_panel("Other", GLUI_PANEL_EMBOSSED);
        turn = glui->add_edittext_to_panel(other, "Turn", GLUI_EDITTEXT_FLOAT, nullptr, ID_TURN, callback);
        glui->add_button_to_panel(other, "Go", ID_GO, callback);
        speed->set_float_val(0.5f);
        count->set_int_val(12);
        turn->set_float_val(0.067f);
        master.reshape_event(WIDTH, HEIGHT);
        frames(2);
    }

    void frames(int n = 3) { driver.frames(n); }
    GLUI_Rect rect(const char* label, GLUI_Part part = GLUI_PART_MAIN) { return driver.rect(label, part); }
    void clickAt(int x, int y) { driver.clickAt(x, y); }
    void click(const char* label, GLUI_Part part = GLUI_PART_MAIN) { driver.click(label, part); }
    void type(const std::string& keys) { driver.type(keys); }

    GLUI_Master_Object master;
    PanelDriver driver{master, WIDTH, HEIGHT};
    GLUI* glui = nullptr;
    GLUI_Spinner* speed = nullptr;
    GLUI_Spinner* count = nullptr;
    GLUI_Checkbox* on = nullptr;
    GLUI_EditText* turn = nullptr;
};

TEST_F(Panel, SettingValuesShowsThemAndNeverCallsBack)
{
    speed->set_float_val(0.8f);
    count->set_int_val(-3);
    on->set_int_val(1);
    turn->set_int_val(5400);
    frames();
    EXPECT_TRUE(heard.empty());
    EXPECT_STREQ(speed->text(), "0.8");
    EXPECT_STREQ(count->text(), "-3");
    EXPECT_STREQ(turn->text(), "5400");
    EXPECT_EQ(on->get_int_val(), 1);
    // Single precision, widened exactly.
    EXPECT_EQ(static_cast<double>(speed->get_float_val()), 0.800000011920929);
    EXPECT_EQ(speed->get_int_val(), 0);
    EXPECT_EQ(count->get_float_val(), -3.0f);
}

struct QuickClick {
    const char* label;
    GLUI_Part part;
    const char* heard;
};

std::ostream& operator<<(std::ostream& os, const QuickClick& c) { return os << c.label << " part " << c.part; }

class QuickClicks : public Panel, public ::testing::WithParamInterface<QuickClick> {};

TEST_P(QuickClicks, AreSeenAndCallBackOnceWithTheIdAndTheNewValue)
{
    click(GetParam().label, GetParam().part);
    EXPECT_EQ(heard, std::vector<std::string>{GetParam().heard});
}

INSTANTIATE_TEST_SUITE_P(Controls, QuickClicks,
                         ::testing::Values(QuickClick{"Speed", GLUI_PART_UP, "cb 7 = 0.600000"},
                                           QuickClick{"Speed", GLUI_PART_DOWN, "cb 7 = 0.400000"},
                                           QuickClick{"Count", GLUI_PART_UP, "cb 8 = 13"},
                                           QuickClick{"Count", GLUI_PART_DOWN, "cb 8 = 11"},
                                           QuickClick{"On", GLUI_PART_MAIN, "cb 9 = 1"},
                                           QuickClick{"Go", GLUI_PART_MAIN, "cb 11 = 0"}));

TEST_F(Panel, ClickingTheCheckboxAgainClearsIt)
{
    click("On");
    click("On");
    EXPECT_EQ(heard, (std::vector<std::string>{"cb 9 = 1", "cb 9 = 0"}));
}

TEST_F(Panel, ControlsAreWhereTheLayoutSaysToThePixel)
{
    const GLUI_Rect go = rect("Go");
    clickAt(go.x, go.y);                        // top-left pixel: inside
    clickAt(go.x + go.w - 1, go.y + go.h - 1);  // bottom-right pixel: inside
    clickAt(go.x - 1, go.y + go.h / 2);         // just left: outside
    clickAt(go.x + go.w / 2, go.y + go.h);      // just below: outside
    EXPECT_EQ(heard, (std::vector<std::string>{"cb 11 = 0", "cb 11 = 0"}));

    // The panel is the rightmost GLUI_PANEL_WIDTH pixels, rows top to bottom.
    EXPECT_EQ(glui->window_rect(WIDTH, HEIGHT).x, WIDTH - GLUI_PANEL_WIDTH);
    EXPECT_LT(rect("Speed").y, rect("Count").y);
    EXPECT_LT(rect("On").y, rect("Turn").y);
    EXPECT_TRUE(rect("Nothing").empty());
    EXPECT_TRUE(rect("On", GLUI_PART_UP).empty());
}

TEST_F(Panel, ReleasingAwayFromTheButtonDoesNothing)
{
    const GLUI_Rect go = rect("Go");
    master.mouse_event(0, 0, go.centre_x(), go.centre_y());
    frames();
    master.motion_event(go.centre_x(), go.y - 30);
    master.mouse_event(0, 1, go.centre_x(), go.y - 30);
    frames();
    const std::string moved = "motion " + std::to_string(go.centre_x()) + "," + std::to_string(go.y - 30);
    EXPECT_EQ(heard, std::vector<std::string>{moved});
}

TEST_F(Panel, DraggingASpinnerButtonChangesTheValueByOneStepPer4Pixels)
{
    const GLUI_Rect up = rect("Speed", GLUI_PART_UP);
    master.mouse_event(0, 0, up.centre_x(), up.centre_y());
    for (int dx = 5; dx <= 40; dx += 5) master.motion_event(up.centre_x() + dx, up.centre_y());
    master.mouse_event(0, 1, up.centre_x() + 40, up.centre_y());
    frames(6);
    EXPECT_NEAR(speed->get_float_val(), 1.5f, 1e-6f);  // 10 steps of 0.1, and no extra step at the release
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "cb 7 = 1.500000");
}

struct TypedEdit {
    const char* label;
    const char* keys;
    const char* after;  // text shown afterwards
    bool callsBack;
};

std::ostream& operator<<(std::ostream& os, const TypedEdit& t)
{
    return os << t.label << " typed " << ::testing::PrintToString(std::string(t.keys));
}

class TypedEdits : public Panel, public ::testing::WithParamInterface<TypedEdit> {};

TEST_P(TypedEdits, CallBackOnlyWhenTheEditEndsWithAChangedText)
{
    const TypedEdit& t = GetParam();
    click(t.label);
    ASSERT_NE(master.editing(), nullptr);
    type(t.keys);
    EXPECT_EQ(master.editing(), nullptr);
    const GLUI_Control* c = std::string(t.label) == "Speed" ? speed : turn;
    EXPECT_STREQ(c->text(), t.after);
    EXPECT_EQ(heard.size(), t.callsBack ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Fields, TypedEdits,
                         ::testing::Values(TypedEdit{"Speed", "2.5\r", "2.5",
                                                     true},  // the click selects all: typing replaces
                                           TypedEdit{"Speed", "0.5\r", "0.5", false},  // same text
                                           TypedEdit{"Speed", "\r", "0.5", false},     // nothing typed
                                           TypedEdit{"Speed", "9\x1b", "0.5", false},  // Escape restores
                                           TypedEdit{"Speed", "1e\r", "0.5", false},   // not a number: restored
                                           TypedEdit{"Turn", "0.25\t", "0.25", true},  // Tab ends the edit too
                                           TypedEdit{"Turn", "\b\b\b\b\b-1\r", "-1", true}));

// A typed number that the control's type cannot hold is refused like a text
// that is not a number: a line on stderr, the old value kept and shown, and
// no callback. "Speed" holds a float (0.5), "Count" a 32-bit integer (12).
struct Beyond {
    const char* label;
    const char* typed;
    const char* after;    // what the field shows afterwards
    const char* refused;  // what stderr says the text is not; null when the value is taken
};

std::ostream& operator<<(std::ostream& os, const Beyond& b) { return os << b.label << " typed " << b.typed; }

class BeyondTheType : public Panel, public ::testing::WithParamInterface<Beyond> {};

TEST_P(BeyondTheType, IsRefusedAndTheOldValueStays)
{
    const Beyond& b = GetParam();
    ::testing::internal::CaptureStderr();
    driver.enter(b.label, b.typed);
    const std::string complaint = ::testing::internal::GetCapturedStderr();
    const GLUI_Control* c = std::string(b.label) == "Speed" ? speed : count;
    EXPECT_STREQ(c->text(), b.after);
    if (b.refused) {
        EXPECT_EQ(complaint, std::string("viscofluid: \"") + b.label + "\": \"" + b.typed + "\" is not a " + b.refused +
                                 "; it stays " + b.after + "\n");
        EXPECT_TRUE(heard.empty());
    } else {
        EXPECT_EQ(complaint, "");
        EXPECT_EQ(heard.size(), 1u);
    }
}

const char* const SINGLE = "single-precision number";
const char* const INT32 = "32-bit whole number";

INSTANTIATE_TEST_SUITE_P(
    Numbers, BeyondTheType,
    ::testing::Values(Beyond{"Speed", "1e39", "0.5", SINGLE}, Beyond{"Speed", "-1e39", "0.5", SINGLE},
                      Beyond{"Speed", "3.5e38", "0.5", SINGLE},
                      Beyond{"Speed", "3.4028235e38", "3.40282e+38", nullptr},  // FLT_MAX
                      Beyond{"Speed", "1e-50", "0", nullptr},                   // rounds to zero
                      Beyond{"Speed", "1e400", "0.5", SINGLE},                  // beyond a double too
                      Beyond{"Speed", "1e-400", "0", nullptr}, Beyond{"Count", "99999999999", "12", INT32},
                      Beyond{"Count", "-99999999999", "12", INT32}, Beyond{"Count", "2147483648", "12", INT32},
                      Beyond{"Count", "2147483647", "2147483647", nullptr},
                      // A whole number may be written with an exponent; a
                      // fraction is no whole number, and is refused, not cut.
                      Beyond{"Count", "1e3", "1000", nullptr}, Beyond{"Count", "2.5e1", "25", nullptr},
                      Beyond{"Count", "1e1", "10", nullptr}, Beyond{"Count", "1e39", "12", INT32},
                      Beyond{"Count", "-1e39", "12", INT32}, Beyond{"Count", "2.5", "12", INT32},
                      Beyond{"Count", "-2147483648.5", "12", INT32}, Beyond{"Count", "-2147483648", "-2147483648", nullptr},
                      // A text longer than any a field once held is read whole.
                      Beyond{"Speed", "1111111111111111111111111111111111111111", "0.5", SINGLE},
                      Beyond{"Speed", "1000000000000000000000000000000000000e-36", "1", nullptr},
                      Beyond{"Speed", "0.00000000000000000000000000000000005e33", "0.05", nullptr},
                      Beyond{"Count", "00000000000000000000000000000000000000007", "7", nullptr},
                      // Rounded once, straight to single precision: the double
                      // nearest to this is a tie between two floats, which
                      // rounding twice settles the other way.
                      Beyond{"Speed", "1.00000005960464477550", "1", nullptr}));

// What no number field can hold is refused whole when the edit ends, with a
// line naming the field and the text as typed, every character of it: none
// is dropped as it is typed (which would turn "1,5" into 15).
struct NotANumber {
    const char* label;
    const char* typed;
    const char* shown = nullptr;  // the text as the line shows it, when not as typed
};

std::ostream& operator<<(std::ostream& os, const NotANumber& n) { return os << n.label << " typed " << n.typed; }

class NotNumbers : public Panel, public ::testing::WithParamInterface<NotANumber> {};

TEST_P(NotNumbers, AreRefusedWholeWithALineNamingTheField)
{
    const NotANumber& n = GetParam();
    const GLUI_Control* c = std::string(n.label) == "Speed" ? speed : std::string(n.label) == "Count" ? count : turn;
    const std::string before = c->text();
    const char* kind = c->holds_float() ? "number" : "whole number";
    ::testing::internal::CaptureStderr();
    driver.enter(n.label, n.typed);
    const std::string complaint = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(complaint, std::string("viscofluid: \"") + n.label + "\": \"" + (n.shown ? n.shown : n.typed) + "\" is not a " + kind +
                             "; it stays " + before + "\n");
    EXPECT_EQ(c->text(), before);
    EXPECT_TRUE(heard.empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, NotNumbers,
                         ::testing::Values(NotANumber{"Speed", "nan"}, NotANumber{"Speed", "inf"},
                                           NotANumber{"Speed", "-inf"}, NotANumber{"Turn", "abc"},
                                           NotANumber{"Turn", "1,5"}, NotANumber{"Count", "x12"},
                                           NotANumber{"Count", "1,5"}, NotANumber{"Count", "1e"},
                                           NotANumber{"Speed", "1 2"},
                                           // A superscript three, as GLUT hands it over (Latin-1)
                                           NotANumber{"Speed", "\xb3", "\xc2\xb3"}));

TEST_F(Panel, ATextFieldWaitsForTheEndOfTheEdit)
{
    click("Turn");
    type("12");
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(turn->get_float_val(), 0.067f);  // still the old value
    click("Speed", GLUI_PART_ROW);             // a click elsewhere in the panel ends it
    EXPECT_EQ(heard, std::vector<std::string>{"cb 10 = 12.000000"});
}

TEST_F(Panel, APressInTheViewEndsTheEditBeforeTheProgramSeesIt)
{
    click("Speed");
    master.keyboard_event('3', 5, 5);
    master.mouse_event(0, 0, 20, 30);  // before any frame has seen the key
    master.mouse_event(0, 1, 20, 30);
    frames(4);
    EXPECT_EQ(heard, (std::vector<std::string>{"cb 7 = 3.000000", "mouse 0 0 at 20,30", "mouse 0 1 at 20,30"}));
    EXPECT_EQ(master.editing(), nullptr);
    type("x");  // the edit is over: keys go to the program again
    EXPECT_EQ(heard.back(), "key x");
    driver.enter("Turn", "2");  // and a field can be edited again
    EXPECT_EQ(heard.back(), "cb 10 = 2.000000");
}

TEST_F(Panel, KeysGoToTheEditedFieldElseToTheProgramWhereverThePointerIs)
{
    const GLUI_Rect field = rect("Speed");
    master.keyboard_event('a', field.centre_x(), field.centre_y());
    master.special_event(100, field.centre_x(), field.centre_y());
    frames();
    EXPECT_EQ(heard, (std::vector<std::string>{"key a", "special 100"}));

    heard.clear();
    master.passive_motion_event(field.centre_x(), field.centre_y());
    master.mouse_event(0, 0, field.centre_x(), field.centre_y());
    master.mouse_event(0, 1, field.centre_x(), field.centre_y());
    master.keyboard_event('7', 5, 5);  // arrives before any frame saw the click
    master.special_event(100, 5, 5);   // left arrow: before the 7, where Backspace deletes nothing
    master.keyboard_event('\b', 5, 5);
    master.keyboard_event('\r', 5, 5);
    frames(12);
    EXPECT_EQ(heard, std::vector<std::string>{"cb 7 = 7.000000"});
}

TEST_F(Panel, EachReleaseGoesToWhoeverHadThePress)
{
    const GLUI_Rect up = rect("Count", GLUI_PART_UP);
    // Pressed in the view, released over the panel: the program's.
    master.mouse_event(2, 0, 10, 10);
    master.motion_event(up.centre_x(), up.centre_y());
    master.mouse_event(2, 1, up.centre_x(), up.centre_y());
    frames();
    // Pressed on the panel, released over the view: the panel's (and no step).
    master.mouse_event(0, 0, up.centre_x(), up.centre_y());
    frames();
    master.mouse_event(0, 1, 10, 10);
    frames();
    const std::string at = std::to_string(up.centre_x()) + "," + std::to_string(up.centre_y());
    EXPECT_EQ(heard, (std::vector<std::string>{"mouse 2 0 at 10,10", "motion " + at, "mouse 2 1 at " + at}));
    EXPECT_EQ(count->get_int_val(), 12);
}

struct Limited {
    float value;
    const char* action;  // "down" or typed keys
    float expected;
};

std::ostream& operator<<(std::ostream& os, const Limited& l)
{
    return os << l.value << " then " << ::testing::PrintToString(std::string(l.action));
}

class Limits : public Panel, public ::testing::WithParamInterface<Limited> {};

TEST_P(Limits, HoldForSteppedTypedAndSetValues)
{
    speed->set_float_limits(0.001f, FLT_MAX);
    speed->set_float_val(GetParam().value);
    if (std::string(GetParam().action) == "down") {
        click("Speed", GLUI_PART_DOWN);
    } else {
        click("Speed");
        type(GetParam().action);
    }
    EXPECT_EQ(speed->get_float_val(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Speed, Limits,
                         ::testing::Values(Limited{0.01f, "down", 0.001f},  // steps by 0.01: stops at the minimum
                                           Limited{0.5f, "0\r", 0.001f}, Limited{0.5f, "-5\r", 0.001f},
                                           Limited{0.5f, "1e9\r", 1e9f}, Limited{-1.0f, "0.5\r", 0.5f}));

TEST_F(Panel, SetValuesRespectLimitsToo)
{
    speed->set_float_limits(0.001f, 2.0f);
    speed->set_float_val(-1.0f);
    EXPECT_EQ(speed->get_float_val(), 0.001f);
    speed->set_float_val(5.0f);
    EXPECT_EQ(speed->get_float_val(), 2.0f);
    EXPECT_TRUE(heard.empty());
}

struct StepCase {
    float first, expected;
};

std::ostream& operator<<(std::ostream& os, const StepCase& c) { return os << c.first << " -> " << c.expected; }

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, FitTheFirstValueOfASpinner)
{
    GLUI_Master_Object master;
    current = &master;
    GLUI* glui = master.create_glui_subwindow(1, GLUI_SUBWINDOW_RIGHT);
    GLUI_Spinner* s = glui->add_spinner_to_panel(glui->add_panel("G"), "S", GLUI_SPINNER_FLOAT, nullptr, 1, nullptr);
    s->set_float_val(GetParam().first);
    master.reshape_event(WIDTH, HEIGHT);
    const GLUI_Rect up = master.control_rect("S", WIDTH, HEIGHT, GLUI_PART_UP);
    master.run_frame(0.016f);
    master.mouse_event(0, 0, up.centre_x(), up.centre_y());
    master.mouse_event(0, 1, up.centre_x(), up.centre_y());
    for (int i = 0; i < 3; ++i) master.run_frame(0.016f);
    EXPECT_NEAR(s->get_float_val(), GetParam().expected, 1e-6 * std::max(1.0f, std::fabs(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(Values, Steps,
                         ::testing::Values(StepCase{0.004f, 0.005f}, StepCase{10.0f, 11.0f}, StepCase{0.8f, 0.9f},
                                           StepCase{0.1f, 0.11f}, StepCase{0.026f, 0.027f}, StepCase{0.0f, 0.001f},
                                           StepCase{1.2f, 1.3f}, StepCase{-0.5f, -0.4f}));

}  // namespace
