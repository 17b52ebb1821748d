// The program's Lab, built with the toolkit on the tests' own simulation and
// driven headless: its lines, plot, lists, buttons and checkboxes in order, open at
// the top-left of the 3-D view within 260 pixels and the view's height; the lines showing the
// simulation's counts and the measured frame rate; the buttons and "Floor"
// reaching the program's actions, the checkboxes writing their settings.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/ui/panel_driver.h"
#include "tests/ui/test_panel.h"
#include "ui/glui.h"
#include "ui/lab_window.h"

namespace {

const int WIDTH = 1024, HEIGHT = 768;

class Lab : public ::testing::Test {
protected:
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

    static const GLUI& lab() { return *GLUI_Master.glui(1); }
    static GLUI_Control& control(const char* label)
    {
        for (int i = 0; i < lab().control_count(); ++i)
            if (lab().control(i)->label() == label) return *lab().control(i);
        throw std::runtime_error(std::string("no Lab control ") + label);
    }

    PanelDriver driver{GLUI_Master, WIDTH, HEIGHT};
};

TEST_F(Lab, HoldsItsControlsInOrderOpenAtTheTopLeftOfTheViewWithin260PixelsAndTheViewsHeight)
{
    ASSERT_EQ(GLUI_Master.glui_count(), 2);
    ASSERT_TRUE(lab().floating());
    EXPECT_EQ(lab().title(), "Lab");
    EXPECT_FALSE(lab().collapsed());
    const GLUI_Rect box = lab().window_rect(WIDTH, HEIGHT);
    EXPECT_EQ(box.x, LAB_X);
    EXPECT_EQ(box.y, LAB_Y);
    EXPECT_LE(box.w, 260);
    EXPECT_LE(box.y + box.h, HEIGHT);                                             // every control visible at start
    EXPECT_LE(box.x + box.w, GLUI_Master.glui(0)->window_rect(WIDTH, HEIGHT).x);  // clear of the panel

    const struct {
        const char* label;
        GLUI_ControlKind kind;
    } expected[] = {
        {"Particle count", GLUI_KIND_STATICTEXT},
        {"Spring count", GLUI_KIND_STATICTEXT},
        {"Frame rate", GLUI_KIND_STATICTEXT},
        {"Kinetic energy", GLUI_KIND_PLOT},
        {"Plot", GLUI_KIND_LISTBOX},
        {"Log", GLUI_KIND_CHECKBOX},
        {"Reset", GLUI_KIND_BUTTON},
        {"Step", GLUI_KIND_BUTTON},
        {"Speed", GLUI_KIND_LISTBOX},
        {"Material", GLUI_KIND_LISTBOX},
        {"Pool", GLUI_KIND_LISTBOX},
        {"Scene", GLUI_KIND_LISTBOX},
        {"Start", GLUI_KIND_BUTTON},
        {"Floor", GLUI_KIND_CHECKBOX},
        {"Tank", GLUI_KIND_CHECKBOX},
        {"Springs", GLUI_KIND_CHECKBOX},
        {"Smooth spheres", GLUI_KIND_CHECKBOX},
        {"Colour", GLUI_KIND_LISTBOX},
        {"Reset view", GLUI_KIND_BUTTON},
        {"Export", GLUI_KIND_BUTTON},
        {"Export with frames", GLUI_KIND_CHECKBOX},
        {"Save", GLUI_KIND_BUTTON},
        {"Load", GLUI_KIND_LISTBOX},
    };
    ASSERT_EQ(lab().control_count(), static_cast<int>(sizeof expected / sizeof expected[0]));
    int lastY = box.y;
    for (int i = 0; i < lab().control_count(); ++i) {
        const GLUI_Control& c = *lab().control(i);
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(c.label(), expected[i].label);
        EXPECT_EQ(c.kind(), expected[i].kind);
        if (c.kind() == GLUI_KIND_CHECKBOX) {
            EXPECT_EQ(c.get_int_val(), 0);  // clear at start
        }
        const GLUI_Rect row = GLUI_Master.control_rect(expected[i].label, WIDTH, HEIGHT, GLUI_PART_ROW);
        EXPECT_GT(row.y, lastY);
        EXPECT_LE(row.y + row.h, box.y + box.h);
        lastY = row.y;
    }
}

TEST_F(Lab, LinesShowTheCountsTheFrameRateAndTheLastEnergy)
{
    simulation.allocateParticles();
    // The camera 5 in front of the origin: the bursts land round it.
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    simulation.emitParticles(camera, 0.0, 0.0);
    simulation.emitParticles(camera, 0.0, 0.0);
    simulation.step();  // neighbours close enough get springs
    ASSERT_EQ(simulation.particles.size(), 24u);
    ASSERT_FALSE(simulation.springs.empty());
    labRequests.framesPerSecond = 86;
    labRequests.energy = {0.25f, 0.125f, 0.0625f};

    refreshLabWindow(testLab);
    EXPECT_STREQ(control("Particle count").text(), "Particles 24 of 256");
    EXPECT_EQ(std::string(control("Spring count").text()), "Springs " + std::to_string(simulation.springs.size()));
    EXPECT_STREQ(control("Frame rate").text(), "86 frames/s");
    EXPECT_EQ(control("Kinetic energy").value_count(), 3);
    EXPECT_STREQ(control("Kinetic energy").text(), "Kinetic energy 0.0625");

    labRequests.energy.clear();
    refreshLabWindow(testLab);
    EXPECT_EQ(control("Kinetic energy").value_count(), 0);
    EXPECT_STREQ(control("Kinetic energy").text(), "Kinetic energy");
}

// The buttons reach the program's actions; each checkbox writes its one
// setting ("Floor" the simulation's constant, the others the Lab's
// settings), and shows a setting the program changed at the next refresh.
TEST_F(Lab, ButtonsReachTheProgramAndCheckboxesWriteTheirSettings)
{
    driver.click("Reset");
    driver.click("Export");
    driver.click("Export");
    EXPECT_EQ(labRequests.resets, 1);
    EXPECT_EQ(labRequests.exports, 2);

    simulation.floorEnabled = 0;
    driver.click("Floor");
    EXPECT_EQ(simulation.floorEnabled, 1);
    driver.click("Floor");
    EXPECT_EQ(simulation.floorEnabled, 0);

    EXPECT_FALSE(labSettings.springsShown);
    EXPECT_FALSE(labSettings.exportWithFrames);
    driver.click("Springs");
    driver.click("Export with frames");
    EXPECT_TRUE(labSettings.springsShown);
    EXPECT_TRUE(labSettings.exportWithFrames);
    driver.click("Springs");
    EXPECT_FALSE(labSettings.springsShown);
    EXPECT_TRUE(labSettings.exportWithFrames);
    EXPECT_EQ(labRequests.resets + labRequests.exports, 3);

    labSettings.exportWithFrames = false;
    simulation.floorEnabled = 1;
    refreshLabWindow(testLab);
    EXPECT_EQ(control("Export with frames").get_int_val(), 0);
    EXPECT_EQ(control("Floor").get_int_val(), 1);
    driver.click("Floor");
    EXPECT_EQ(simulation.floorEnabled, 0);
}

// "Step" reaches the program's action; "Speed" offers "Full" (chosen at
// start), 1, 5 and 30 steps a second, and writes the choice into the Lab's
// settings as steps per second.
TEST_F(Lab, StepReachesTheProgramAndSpeedWritesStepsPerSecond)
{
    const int steps = labRequests.steps;
    driver.click("Step");
    EXPECT_EQ(labRequests.steps, steps + 1);

    GLUI_Control& speed = control("Speed");
    ASSERT_EQ(speed.item_count(), 4);
    const char* texts[] = {"Full", "1", "5", "30"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(speed.item_text(i), texts[i]);
    EXPECT_EQ(labSettings.stepsPerSecond, 0);
    EXPECT_EQ(speed.get_int_val(), 0);

    const int chosen[] = {5, 30, 1, 0};
    const int index[] = {2, 3, 1, 0};
    for (int i = 0; i < 4; ++i) {
        driver.chooseItem("Speed", index[i]);
        EXPECT_EQ(labSettings.stepsPerSecond, chosen[i]) << texts[index[i]];
    }
    labSettings.stepsPerSecond = 30;  // set by the program: shown at the next refresh
    refreshLabWindow(testLab);
    EXPECT_EQ(speed.get_int_val(), 30);
    labSettings.stepsPerSecond = 0;
    refreshLabWindow(testLab);
}

// "Save" reaches the program; "Load" offers the scenes saved when its list
// opens, newest first, by name, loads the one clicked and shows its prompt
// again, so that the same scene can be loaded twice.
TEST_F(Lab, SaveReachesTheProgramAndLoadOffersTheSavedScenesWhenOpened)
{
    driver.click("Save");
    EXPECT_EQ(labRequests.saves, 1);

    GLUI_Control& load = control("Load");
    labRequests.savedScenes = {"states/state00012.fluid", "states/state00003.fluid"};
    for (int round = 0; round < 2; ++round) {
        driver.click("Load");
        ASSERT_TRUE(load.list_open());
        refreshLabWindow(testLab);  // the frame's refresh reads the folder as the list opens
        driver.frames();
        ASSERT_EQ(load.item_count(), 3);
        EXPECT_STREQ(load.item_text(0), "pick one");
        EXPECT_STREQ(load.item_text(1), "state00012");
        EXPECT_STREQ(load.item_text(2), "state00003");
        const GLUI_Rect second = GLUI_Master.item_rect("Load", 2, WIDTH, HEIGHT);
        driver.clickAt(second.centre_x(), second.centre_y());
        EXPECT_FALSE(load.list_open());
        EXPECT_EQ(load.get_int_val(), 0) << "the box shows its prompt again";
        refreshLabWindow(testLab);
    }
    EXPECT_EQ(labRequests.loads, (std::vector<std::string>{"states/state00003.fluid", "states/state00003.fluid"}));

    // With nothing saved the list says so, and its prompt loads nothing.
    labRequests.savedScenes.clear();
    driver.click("Load");
    refreshLabWindow(testLab);
    driver.frames();
    ASSERT_EQ(load.item_count(), 1);
    EXPECT_STREQ(load.item_text(0), "none saved");
    const GLUI_Rect prompt = GLUI_Master.item_rect("Load", 0, WIDTH, HEIGHT);
    driver.clickAt(prompt.centre_x(), prompt.centre_y());
    EXPECT_EQ(labRequests.loads.size(), 2u);
    EXPECT_EQ(labRequests.saves, 1);
}

// "Pool" asks for a pool of the chosen size and shows the simulation's;
// "Scene" writes the setting "Start" starts; "Tank" writes the simulation's
// constant, "Smooth spheres" the Lab's setting.
TEST_F(Lab, PoolSceneStartTankAndSmoothSpheres)
{
    auto choose = [this](const char* list, int item) {
        driver.click(list);
        const GLUI_Rect r = GLUI_Master.item_rect(list, item, WIDTH, HEIGHT);
        ASSERT_FALSE(r.empty());
        driver.clickAt(r.centre_x(), r.centre_y());
    };
    EXPECT_EQ(control("Pool").get_int_val(), 256);
    EXPECT_STREQ(control("Scene").item_text(control("Scene").get_int_val()), "Pour");
    ASSERT_EQ(control("Pool").item_count(), 4);
    EXPECT_STREQ(control("Pool").item_text(3), "16384");
    EXPECT_STREQ(control("Scene").item_text(2), "Dam break");

    choose("Pool", 2);
    EXPECT_EQ(labRequests.pools, std::vector<uint32_t>{4096});
    // What the list shows is the simulation's pool, whatever was chosen.
    refreshLabWindow(testLab);
    EXPECT_EQ(control("Pool").get_int_val(), 256);
    simulation.maxParticles = 16384;
    refreshLabWindow(testLab);
    EXPECT_EQ(control("Pool").get_int_val(), 16384);
    simulation.maxParticles = 256;

    choose("Scene", 2);
    EXPECT_EQ(labSettings.scene, 2);
    EXPECT_STREQ(control("Scene").item_text(control("Scene").get_int_val()), "Dam break");
    driver.click("Start");
    choose("Scene", 3);
    driver.click("Start");
    EXPECT_EQ(labRequests.starts, (std::vector<int>{2, 3}));

    simulation.tankEnabled = 0;
    driver.click("Tank");
    EXPECT_EQ(simulation.tankEnabled, 1);
    driver.click("Tank");
    EXPECT_EQ(simulation.tankEnabled, 0);
    labSettings.smoothSpheres = false;
    driver.click("Smooth spheres");
    EXPECT_TRUE(labSettings.smoothSpheres);
    labSettings.smoothSpheres = false;
    labSettings.scene = 0;
    refreshLabWindow(testLab);
    EXPECT_EQ(control("Smooth spheres").get_int_val(), 0);
    EXPECT_STREQ(control("Scene").item_text(control("Scene").get_int_val()), "Pour");
}

// "Plot" chooses the measure the plot draws over the last steps (named
// above it with its last value, the steps under it), "Log" its scale;
// "Colour" writes its setting; "Reset view" reaches the program.
TEST_F(Lab, PlotLogColourAndResetViewWriteTheirSettingsAndReachTheProgram)
{
    labRequests.energy.assign(700, 0.5f);  // 700 steps: the plot shows the last 600
    labRequests.energy.back() = 0.25f;
    refreshLabWindow(testLab);
    GLUI_Control& plot = control("Kinetic energy");
    EXPECT_EQ(plot.value_count(), LAB_ENERGY_STEPS);
    EXPECT_EQ(plot.axis_first_text(), "101");
    EXPECT_EQ(plot.axis_last_text(), "700");
    EXPECT_STREQ(plot.text(), "Kinetic energy 0.25");
    EXPECT_EQ(plot.top_text(), "0.5");
    EXPECT_EQ(plot.bottom_text(), "0.25");

    const struct {
        int item;
        const char* text;
    } plots[] = {{1, "Particles 0"},       {2, "Springs 0"},          {3, "Density error 0"},
                 {4, "Largest speed 0"},   {0, "Kinetic energy 0.25"}};
    for (const auto& p : plots) {
        driver.chooseItem("Plot", p.item);
        EXPECT_EQ(labSettings.plotQuantity, p.item);
        refreshLabWindow(testLab);
        EXPECT_STREQ(plot.text(), p.text);
    }

    EXPECT_FALSE(plot.log_scale());
    driver.click("Log");
    EXPECT_TRUE(labSettings.plotLog);
    refreshLabWindow(testLab);
    EXPECT_TRUE(plot.log_scale());
    driver.click("Log");
    refreshLabWindow(testLab);
    EXPECT_FALSE(plot.log_scale());

    EXPECT_EQ(labSettings.colourBy, COLOUR_PLAIN);
    const struct {
        int item, setting;
        const char* text;
    } colours[] = {{1, COLOUR_SPEED, "Speed"},
                   {3, COLOUR_SPRINGS, "Springs per particle"},
                   {2, COLOUR_DENSITY, "Density"},
                   {0, COLOUR_PLAIN, "Plain"}};
    for (const auto& c : colours) {
        driver.chooseItem("Colour", c.item);
        EXPECT_EQ(labSettings.colourBy, c.setting);
        EXPECT_STREQ(control("Colour").item_text(c.item), c.text);
    }
    labSettings.colourBy = COLOUR_DENSITY;  // set by the program: shown at the next refresh
    refreshLabWindow(testLab);
    EXPECT_EQ(control("Colour").get_int_val(), COLOUR_DENSITY);
    labSettings.colourBy = COLOUR_PLAIN;
    refreshLabWindow(testLab);

    driver.click("Reset view");
    EXPECT_EQ(labRequests.resetViews, 1);
    labRequests.energy.clear();
}

}  // namespace
