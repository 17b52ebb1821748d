// The Lab: a small window floating at the top-left of the 3-D view with what
// a person watching the liquid wants at hand: how many particles and springs
// the scene holds and how fast frames are drawn, a plot of the liquid's
// kinetic energy over the last steps, and buttons and checkboxes that reset
// the scene, hold the liquid up with a floor, show the springs and export
// the scene as data.
#pragma once

#include "sim/simulation.h"

// What the program measures for the Lab.
struct LabReadings {
    int framesPerSecond = 0;        // frames drawn over the last second
    const float* energy = nullptr;  // the kinetic energy after each of the last steps that ran, oldest first
    int energyCount = 0;
    float energyPeak = 0.0f;  // the plot's top: the largest energy since the scene was last emptied
};

// What the Lab asks of the program. A missing hook does nothing.
struct LabActions {
    void (*reset)() = nullptr;            // "Reset"
    void (*setFloor)(bool on) = nullptr;  // "Floor" ticked (true) or cleared (false)
    void (*exportScene)() = nullptr;      // "Export"
    LabReadings (*readings)() = nullptr;  // asked once a frame
};

// The Lab's place in the main window (its top-left corner) and its title.
constexpr int LAB_X = 8;
constexpr int LAB_Y = 8;
constexpr const char* LAB_TITLE = "Lab";
// The most steps the energy plot shows.
constexpr int LAB_ENERGY_STEPS = 600;

// Builds the Lab once, open, for the main window with this GLUT identifier;
// its lines count `simulation`'s particles and springs.
void createLabWindow(int mainWindow, const Simulation& simulation, const LabActions& actions);

// Called with a Lab control's id after the user changed that control.
void labCallback(int id);

// Brings the lines and the plot up to date: once a frame, before the
// toolkit's windows are drawn.
void refreshLabWindow();

// The frame's reading of the "Springs" and "Export with frames" checkboxes.
int labSpringsValue();
int labExportWithFramesValue();
