// The Lab: a small window floating at the top-left of the 3-D view with what
// a person watching the liquid wants at hand: how many particles and springs
// the scene holds and how fast frames are drawn, a plot of the liquid's
// kinetic energy (or another measure) over the last steps, and buttons,
// checkboxes and choices that reset the scene, advance it one step at a time
// or at a few steps a second, hold the liquid up with a floor, show the
// springs, colour the liquid by a quantity, put the view back and export
// the scene as data, and a list of materials that set the liquid's
// constants at once.
//
// The Lab keeps no setting of its own: its checkboxes write the program's
// LabSettings record (ui/lab_settings.h) or, for "Floor", the simulation's
// constant through the parameter table, and show them again in every frame.
// To add a setting: a field in LabSettings, and a row that adds its control
// in createLabWindow (labCheckbox for a flag, labChoice for one of a list).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/series.h"
#include "sim/simulation.h"
#include "ui/lab_settings.h"

class GLUI;
class GLUI_Control;

// What the program measures for the Lab.
struct LabReadings {
    int framesPerSecond = 0;         // frames drawn over the last second
    const Series* series = nullptr;  // the measures of every step since the scene was last emptied
};

// What the Lab asks of the program. A missing hook does nothing.
struct LabActions {
    std::function<void()> reset;            // "Reset"
    std::function<void()> step;             // "Step"
    std::function<void()> exportScene;      // "Export"
    std::function<void()> resetView;        // "Reset view"
    std::function<LabReadings()> readings;  // asked once a frame
    std::function<void()> saveScene;        // "Save"
    // "Load": the saved scenes that can be loaded, newest first, asked as
    // the list opens, and loading the one chosen.
    std::function<std::vector<std::string>()> savedScenes;
    std::function<void(const std::string& path)> loadScene;
    std::function<void(uint32_t)> choosePool;  // "Pool": a pool of this size, the scene emptied
    std::function<void()> startScene;          // "Start": the scene the "Scene" list shows
};

// A checkbox of the Lab and the setting it shows and writes.
struct LabToggle {
    GLUI_Control* box = nullptr;
    bool* setting = nullptr;  // a field of LabSettings, or
    uint8_t* flag = nullptr;  // a constant of the simulation
    int parameter = -1;       // its row in the parameter table, written through applyParameter
};

// A listbox of the Lab and the setting it shows and writes: the chosen
// item's id.
struct LabChoice {
    GLUI_Control* box = nullptr;
    int* setting = nullptr;  // a field of LabSettings
};

// The Lab's controls and what they work on; owned by the program.
struct LabWindow {
    GLUI* window = nullptr;
    Simulation* simulation = nullptr;
    LabSettings* settings = nullptr;
    LabActions actions;
    GLUI_Control* particleLine = nullptr;
    GLUI_Control* springLine = nullptr;
    GLUI_Control* frameRateLine = nullptr;
    GLUI_Control* energyPlot = nullptr;
    GLUI_Control* materialList = nullptr;  // "Material": shows materialShown, sets a material when chosen
    GLUI_Control* poolList = nullptr;
    std::vector<LabToggle> toggles;
    std::vector<LabChoice> choices;
    GLUI_Control* loadList = nullptr;    // "Load": a prompt, then the saved scenes
    std::vector<std::string> loadPaths;  // the scenes its entries 1, 2, ... stand for
    bool loadListOpen = false;           // as the last refresh saw it
};

// The Lab's place in the main window (its top-left corner) and its title.
constexpr int LAB_X = 8;
constexpr int LAB_Y = 8;
constexpr const char* LAB_TITLE = "Lab";
// The pool sizes "Pool" offers; the first is the start.
constexpr uint32_t LAB_POOL_SIZES[] = {256, 1024, 4096, 16384};
// The most steps the plot shows.
constexpr int LAB_ENERGY_STEPS = 600;

// Builds the Lab once, open, for the main window with this GLUT identifier;
// its lines count `simulation`'s particles and springs, its checkboxes
// write `settings` and the simulation's floor.
void createLabWindow(LabWindow& lab, int mainWindow, Simulation& simulation, LabSettings& settings,
                     const LabActions& actions);

// Brings the lines, the plot and the checkboxes up to date: once a frame,
// before the toolkit's windows are drawn.
void refreshLabWindow(LabWindow& lab);
