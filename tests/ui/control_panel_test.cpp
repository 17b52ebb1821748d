// The control panel: its groups, labels, kinds and initial values in screen
// order, all within a 1024 x 768 window; initial values that never reach the
// simulation; user changes that reach it through setParameter with the
// control's single-precision value widened; the pause and the recording
// buttons and status line; the spinners that stop above zero.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/ui/panel_driver.h"
#include "tests/ui/test_panel.h"
#include "ui/control_panel.h"
#include "ui/glui.h"

namespace {

// Drives one real panel with window events and checks what arrives in simulation and
// recordingRequest. The fixture creates the panel once per suite, resets it before each test,
// finds controls by label and clicks or types through a PanelDriver. The PANEL table fixes the
// layout and initial values, and the tests after it change controls and compare the stored
// results. Since the panel and both records outlive a test, each test starts from the reset state
// or sets what it depends on.
const int WIDTH = 1024, HEIGHT = 768;

class ControlPanel : public ::testing::Test {
protected:
    // GoogleTest runs this once per suite, and TypedValues inherits it, so a full run calls
    // createTestPanel twice in one process.
    static void SetUpTestSuite()
    {
        createTestPanel(1);
        GLUI_Master.reshape_event(WIDTH, HEIGHT);
    }
    void SetUp() override
    {
        resetTestPanel();
        driver.frames(2);
    }

    // The control with this label; the test stops when there is none.
    static GLUI_Control& control(const char* label)
    {
        // Window 0 is the docked panel, so a label that exists only in the Lab is not found. A
        // missing window skips the loop and ends in the same exception, which GoogleTest reports
        // as a failure of the running test.
        const GLUI* glui = GLUI_Master.glui(0);
        for (int i = 0; glui && i < glui->control_count(); ++i)
            if (glui->control(i)->label() == label) return *glui->control(i);
        throw std::runtime_error(std::string("no control ") + label);
    }

    // Made anew for each test, with the size given to reshape_event, so that the driver's
    // coordinates match the panel's layout.
    PanelDriver driver{GLUI_Master, WIDTH, HEIGHT};
};

struct Expected {
    const char* group;
    const char* label;
    GLUI_ControlKind kind;
    bool holdsFloat;
    int id;
    const char* shown;  // the field's text, or the checkbox's value
};

// Row i is compared with control i, and each row must lie lower on screen than the one before, so
// a new control needs its entry at the same position here.
const Expected PANEL[] = {
    {"Particle Settings", "Particle Radius", GLUI_KIND_SPINNER, true, 18, "0.1"},
    {"Particle Settings", "Pos. Amp.", GLUI_KIND_SPINNER, true, 24, "0.2"},
    {"Particle Settings", "Vel. Amp", GLUI_KIND_SPINNER, true, 25, "0.01"},
    {"Main Settings", "Gravity", GLUI_KIND_SPINNER, true, 0, "0"},
    {"Main Settings", "H", GLUI_KIND_SPINNER, true, 1, "0.8"},
    {"Main Settings", "Delta T", GLUI_KIND_SPINNER, true, 2, "1"},
    {"Main Settings", "Gamma", GLUI_KIND_SPINNER, true, 3, "0.1"},
    {"Main Settings", "Sigma", GLUI_KIND_SPINNER, true, 4, "0.4"},
    {"Main Settings", "Beta", GLUI_KIND_SPINNER, true, 5, "0.4"},
    {"Main Settings", "Alpha", GLUI_KIND_SPINNER, true, 6, "0.3"},
    {"Main Settings", "Kspring", GLUI_KIND_SPINNER, true, 7, "0.3"},
    {"Main Settings", "K", GLUI_KIND_SPINNER, true, 8, "0.004"},
    {"Main Settings", "Knear", GLUI_KIND_SPINNER, true, 9, "0.01"},
    {"Main Settings", "Rho0", GLUI_KIND_SPINNER, true, 10, "10"},
    {"Main Settings", "Cube Spacing", GLUI_KIND_SPINNER, true, 11, "0.7"},
    {"Main Settings", "Rate", GLUI_KIND_SPINNER, false, 12, "12"},
    {"Main Settings", "PAUSE", GLUI_KIND_CHECKBOX, false, 13, "0"},
    {"Collision", "Enable Collision", GLUI_KIND_CHECKBOX, false, 22, "0"},
    {"Collision", "Sphere Radius", GLUI_KIND_SPINNER, true, 19, "0.8"},
    {"Collision", "Mu", GLUI_KIND_SPINNER, true, 20, "0.05"},
    {"Collision", "dStick", GLUI_KIND_SPINNER, true, 21, "0.026"},
    {"Collision", "kStick", GLUI_KIND_SPINNER, true, 23, "1.2"},
    {"Marching Cube Rendering", "Enable", GLUI_KIND_CHECKBOX, false, 16, "0"},
    {"Marching Cube Rendering", "Resolution", GLUI_KIND_SPINNER, true, 14, "0.1"},
    {"Marching Cube Rendering", "Surface", GLUI_KIND_SPINNER, true, 15, "1.5"},
    {"Marching Cube Rendering", "Cube Mapping", GLUI_KIND_CHECKBOX, false, 17, "1"},
    {"Recording", "# of Frames :", GLUI_KIND_EDITTEXT, false, -1, "5400"},
    {"Recording", "Rot Speed :", GLUI_KIND_EDITTEXT, true, -1, "0.067"},
    {"Recording", "Start Recording", GLUI_KIND_BUTTON, false, 9999, ""},
    {"Recording", "Stop Recording", GLUI_KIND_BUTTON, false, 9998, ""},
    {"Recording", "Recording status", GLUI_KIND_STATICTEXT, false, -1, ""},  // no recording yet: empty
};

TEST_F(ControlPanel, HoldsTheControlsInOrderWithTheirInitialValuesAllOnScreen)
{
    ASSERT_EQ(GLUI_Master.glui_count(), 2);  // the panel, then the Lab
    const GLUI& glui = *GLUI_Master.glui(0);
    ASSERT_FALSE(glui.floating());
    // Stops the test on a mismatch, because the loop below indexes PANEL by control number.
    ASSERT_EQ(glui.control_count(), static_cast<int>(sizeof PANEL / sizeof PANEL[0]));
    ASSERT_EQ(glui.panel_count(), 5);
    int lastY = -1;
    for (int i = 0; i < glui.control_count(); ++i) {
        const GLUI_Control& c = *glui.control(i);
        const Expected& e = PANEL[i];
        SCOPED_TRACE(e.label);
        EXPECT_EQ(c.label(), e.label);
        EXPECT_EQ(c.panel()->title(), e.group);
        EXPECT_EQ(c.panel()->type(), GLUI_PANEL_EMBOSSED);
        EXPECT_EQ(c.kind(), e.kind);
        EXPECT_EQ(c.id(), e.id);
        // A button holds no value, so its holdsFloat and shown entries are not compared; its
        // position is not checked here either.
        if (e.kind == GLUI_KIND_BUTTON) continue;
        EXPECT_EQ(c.holds_float(), e.holdsFloat);
        // A checkbox is compared through its integer written as text, "0" or "1"; the other kinds
        // through the text they display.
        EXPECT_EQ(e.kind == GLUI_KIND_CHECKBOX ? std::to_string(c.get_int_val()) : std::string(c.text()), e.shown);

        const GLUI_Rect row = driver.rect(e.label, GLUI_PART_ROW);
        EXPECT_GT(row.y, lastY);
        EXPECT_GE(row.x, WIDTH - GLUI_PANEL_WIDTH);
        EXPECT_LE(row.x + row.w, WIDTH);
        EXPECT_LE(row.y + row.h, HEIGHT);
        lastY = row.y;
    }
    // Single-precision initial values.
    EXPECT_EQ(static_cast<double>(control("H").get_float_val()), 0.800000011920929);
    // These agree with the table, where "Enable" shows 0 and "Cube Mapping" shows 1.
    EXPECT_EQ(simulation.mcEnabled, 0);
    EXPECT_EQ(simulation.cubeMapping, 1);
}

TEST_F(ControlPanel, InitialValuesNeverReachTheSimulation)
{
    // The comparison is exact on purpose: 0.4 sent through a control would come back as about
    // 0.400000006 and fail.
    EXPECT_EQ(simulation.sigma, 0.4);
    EXPECT_EQ(simulation.beta, 0.4);
    EXPECT_EQ(simulation.h, 0.8);  // the exact double, not the widened float
}

TEST_F(ControlPanel, SteppingSigmaSendsItsNewValueAndBetaStays)
{
    driver.click("Sigma", GLUI_PART_UP);
    // Exact, since the simulation must hold the control's float widened; the next check allows a
    // tolerance because that float is only close to 0.5.
    EXPECT_EQ(simulation.sigma, static_cast<double>(control("Sigma").get_float_val()));
    EXPECT_NEAR(simulation.sigma, 0.5, 1e-6);
    // Beta starts at the same 0.4 and has the next id, so a value sent to the wrong parameter
    // would show here.
    EXPECT_EQ(simulation.beta, 0.4);
}

struct TypedValue {
    const char* label;
    const char* typed;
    int id;
    double sent;
};

// Lets GoogleTest name the failing parameter as "Gravity = 0.01" instead of printing raw bytes.
std::ostream& operator<<(std::ostream& os, const TypedValue& t) { return os << t.label << " = " << t.typed; }

class TypedValues : public ControlPanel, public ::testing::WithParamInterface<TypedValue> {};

// Reads back the parameter a spinner's id stands for. It covers just the ids listed in the
// instantiation below; any other gives -12345, which no entry expects, so a new entry without a
// case here fails.
double parameter(int id)
{
    switch (id) {
    case 0: return simulation.gravity;
    case 1: return simulation.h;
    case 2: return simulation.dt;
    case 8: return simulation.k;
    case 11: return simulation.cubeSpacing;
    case 12: return simulation.rate;
    case 14: return simulation.mcResolution;
    case 19: return simulation.sphereRadius;
    }
    return -12345;
}

TEST_P(TypedValues, ReachTheSimulationAsTheControlsFloatWidened)
{
    driver.enter(GetParam().label, GetParam().typed);
    EXPECT_EQ(parameter(GetParam().id), GetParam().sent);
}

// The expected values are cast from float because EXPECT_EQ is exact and 0.01f widened is not the
// double 0.01. Whole numbers such as -1 and 5 are the same in both types and are written plainly.
INSTANTIATE_TEST_SUITE_P(
    Spinners, TypedValues,
    ::testing::Values(TypedValue{"Gravity", "0.01", 0, static_cast<double>(0.01f)},
                      TypedValue{"Gravity", "-0.02", 0, static_cast<double>(-0.02f)},  // negative values pass
                      TypedValue{"K", "0.0045", 8, static_cast<double>(0.0045f)},
                      TypedValue{"Sphere Radius", "-1", 19, -1.0}, TypedValue{"Rate", "5", 12, 5.0},
                      // These four stop at a small positive value.
                      TypedValue{"Delta T", "0", 2, static_cast<double>(0.001f)},
                      TypedValue{"H", "-3", 1, static_cast<double>(0.001f)},
                      TypedValue{"Cube Spacing", "0", 11, static_cast<double>(0.001f)},
                      TypedValue{"Resolution", "0", 14, static_cast<double>(0.02f)}));

TEST_F(ControlPanel, TickingAndClearingPauseSendsOneAndZero)
{
    // Sets both the checkbox and the simulation to 0, so the first click is surely the tick and
    // the second the clearing.
    control("PAUSE").set_int_val(0);
    simulation.paused = 0;
    driver.click("PAUSE");
    EXPECT_EQ(simulation.paused, 1);
    driver.click("PAUSE");
    EXPECT_EQ(simulation.paused, 0);
}

TEST_F(ControlPanel, CheckboxesTheFrameReadsFollowClicks)
{
    // The two boxes start opposite, 0 and 1, so one pair of clicks tests ticking and clearing
    // together, and the second pair brings both back.
    driver.click("Enable");
    driver.click("Cube Mapping");
    EXPECT_EQ(simulation.mcEnabled, 1);
    EXPECT_EQ(simulation.cubeMapping, 0);
    driver.click("Enable");
    driver.click("Cube Mapping");
    EXPECT_EQ(simulation.mcEnabled, 0);
    EXPECT_EQ(simulation.cubeMapping, 1);
}

TEST_F(ControlPanel, StartRecordingClearsThePauseResumesAndStartsWithTheFieldsValues)
{
    // Editing the fields alone changes nothing.
    const double gravity = simulation.gravity;
    driver.enter("# of Frames :", "3");
    driver.enter("Rot Speed :", "2");
    EXPECT_EQ(recordingRequest.calls, 0);
    EXPECT_EQ(simulation.gravity, gravity);

    // Pauses through the checkbox first; without a pause in force, the zeros checked after "Start
    // Recording" would prove nothing.
    control("PAUSE").set_int_val(0);
    driver.click("PAUSE");
    ASSERT_EQ(simulation.paused, 1);
    driver.click("Start Recording");
    // The checkbox and the simulation are checked separately, since clearing one alone would leave
    // the panel showing the wrong state.
    EXPECT_EQ(control("PAUSE").get_int_val(), 0);
    EXPECT_EQ(simulation.paused, 0);
    EXPECT_EQ(recordingRequest.calls, 1);
    EXPECT_EQ(recordingRequest.frameCount, 3);
    EXPECT_EQ(recordingRequest.rotationSpeed, 2.0f);
}

// "Stop Recording" and the status line sit under "Start Recording", one row
// each, inside the Recording group's frame and the window; the button calls
// the stop action, and the line shows what the status function says, as of
// the last refresh.
TEST_F(ControlPanel, StopRecordingAndTheStatusLineSitUnderStartRecording)
{
    const GLUI_Rect start = driver.rect("Start Recording");
    const GLUI_Rect stop = driver.rect("Stop Recording");
    const GLUI_Rect status = driver.rect("Recording status");
    // An empty rectangle means the control is not shown, and the position checks below would then
    // say nothing about the layout.
    ASSERT_FALSE(stop.empty());
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(stop.x, start.x);
    EXPECT_EQ(stop.y, start.y + GLUI_ROW_PITCH);
    EXPECT_EQ(status.y, stop.y + GLUI_ROW_PITCH);
    EXPECT_GE(status.x, WIDTH - GLUI_PANEL_WIDTH);
    EXPECT_LE(status.x + status.w, WIDTH);
    // The extra margin leaves room for the bottom of the group's frame under the last row.
    EXPECT_LE(status.y + status.h + GLUI_MARGIN, HEIGHT);

    // Counts are compared with their values before the click, so the checks do not depend on where
    // the counters start.
    const int stops = recordingRequest.stops, starts = recordingRequest.calls;
    driver.click("Stop Recording");
    EXPECT_EQ(recordingRequest.stops, stops + 1);
    EXPECT_EQ(recordingRequest.calls, starts) << "\"Stop Recording\" started a recording";

    recordingRequest.status = "Frame 12 of 5400";
    // The new status is not shown until refreshControlPanel copies it into the line.
    EXPECT_STREQ(control("Recording status").text(), "");
    refreshControlPanel(testPanel);
    EXPECT_STREQ(control("Recording status").text(), "Frame 12 of 5400");
    // Empties the line again, because the panel is shared and the layout test expects an empty
    // status.
    recordingRequest.status.clear();
    refreshControlPanel(testPanel);
}

}  // namespace
