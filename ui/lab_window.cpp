// The Lab, built with the panel toolkit as a floating window: three lines of
// text ("Particles 144 of 256", "Springs 1203", "86 frames/s"), the kinetic
// energy's plot (from 0 to the largest energy since the scene was last
// emptied), then "Reset", "Floor", "Springs", "Export" and "Export with
// frames". The lines are rewritten in every frame from the simulation and
// from what the program measured; the buttons and the "Floor" checkbox reach
// the program through the actions it handed in; the frame reads the other
// two checkboxes itself.
#include "ui/lab_window.h"

#include <cstdio>
#include <string>

#include "ui/glui.h"

namespace {

enum LabId {
    LAB_RESET = 1,
    LAB_FLOOR,
    LAB_SPRINGS,
    LAB_EXPORT,
    LAB_EXPORT_WITH_FRAMES,
};

const Simulation* labSimulation = nullptr;
LabActions labActions;
GLUI_StaticText* particleLine = nullptr;
GLUI_StaticText* springLine = nullptr;
GLUI_StaticText* frameRateLine = nullptr;
GLUI_Plot* energyPlot = nullptr;
GLUI_Checkbox* floorBox = nullptr;
GLUI_Checkbox* springsBox = nullptr;
GLUI_Checkbox* exportWithFramesBox = nullptr;

}  // namespace

void createLabWindow(int mainWindow, const Simulation& simulation, const LabActions& actions)
{
    labSimulation = &simulation;
    labActions = actions;
    GLUI* lab = GLUI_Master.create_glui(LAB_TITLE, 0, LAB_X, LAB_Y);
    lab->set_main_gfx_window(mainWindow);
    // One frameless group; the lines' names are their labels, for finding
    // them, and are shown only until the first refresh.
    particleLine = lab->add_statictext_to_panel(nullptr, "Particle count");
    springLine = lab->add_statictext_to_panel(nullptr, "Spring count");
    frameRateLine = lab->add_statictext_to_panel(nullptr, "Frame rate");
    energyPlot = lab->add_plot_to_panel(nullptr, "Kinetic energy");
    lab->add_button_to_panel(nullptr, "Reset", LAB_RESET, labCallback);
    floorBox = lab->add_checkbox_to_panel(nullptr, "Floor", nullptr, LAB_FLOOR, labCallback);
    springsBox = lab->add_checkbox_to_panel(nullptr, "Springs", nullptr, LAB_SPRINGS, labCallback);
    lab->add_button_to_panel(nullptr, "Export", LAB_EXPORT, labCallback);
    exportWithFramesBox =
        lab->add_checkbox_to_panel(nullptr, "Export with frames", nullptr, LAB_EXPORT_WITH_FRAMES, labCallback);
    refreshLabWindow();
}

void labCallback(int id)
{
    switch (id) {
    case LAB_RESET:
        if (labActions.reset) labActions.reset();
        break;
    case LAB_FLOOR:
        if (labActions.setFloor) labActions.setFloor(floorBox->get_int_val() != 0);
        break;
    case LAB_EXPORT:
        if (labActions.exportScene) labActions.exportScene();
        break;
    default:  // "Springs" and "Export with frames" are read by the frame
        break;
    }
}

void refreshLabWindow()
{
    if (!labSimulation) return;
    const LabReadings readings = labActions.readings ? labActions.readings() : LabReadings{};
    char line[64];
    std::snprintf(line, sizeof line, "Particles %zu of %u", labSimulation->particles.size(),
                  static_cast<unsigned>(labSimulation->maxParticles));
    particleLine->set_text(line);
    std::snprintf(line, sizeof line, "Springs %zu", labSimulation->springs.size());
    springLine->set_text(line);
    std::snprintf(line, sizeof line, "%d frames/s", readings.framesPerSecond);
    frameRateLine->set_text(line);

    const int count = readings.energy ? readings.energyCount : 0;
    energyPlot->set_values(readings.energy, count);
    // A fixed top, rather than the largest value in view, keeps a liquid at
    // rest flat at the bottom instead of blowing its last ripples up to the
    // plot's height.
    energyPlot->set_range(0.0f, readings.energyPeak);
    if (count > 0)
        std::snprintf(line, sizeof line, "Kinetic energy %.3g", static_cast<double>(readings.energy[count - 1]));
    else
        std::snprintf(line, sizeof line, "Kinetic energy");
    energyPlot->set_text(line);
}

int labSpringsValue() { return springsBox ? springsBox->get_int_val() : 0; }

int labExportWithFramesValue() { return exportWithFramesBox ? exportWithFramesBox->get_int_val() : 0; }
