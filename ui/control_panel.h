// The control panel docked at the right edge of the main window: every
// simulation constant as a spinner or checkbox, and the recording controls.
#pragma once

#include <cstdint>
#include <string>

#include "sim/simulation.h"

// What the panel asks of the program beyond the simulation's parameters. A
// missing hook does nothing.
struct PanelActions {
    // "Start Recording": a recording of frameCount frames turning the view by
    // rotationSpeed degrees each.
    void (*startRecording)(float rotationSpeed, int32_t frameCount) = nullptr;
    // "Stop Recording": ends the recording under way, if any.
    void (*stopRecording)() = nullptr;
    // The line shown under "Stop Recording": how the recording stands.
    std::string (*recordingStatus)() = nullptr;
};

// Builds the panel once, for the main window with this GLUT identifier. A
// user's change of a control reaches `simulation` through setParameter.
void createControlPanel(int mainWindow, Simulation& simulation, const PanelActions& actions);

// Called with a control's id after the user changed that control.
void controlCallback(int id);

// The frame's reading of the "Enable" (surface) and "Cube Mapping" checkboxes.
int enableCheckboxValue();
int cubeMappingCheckboxValue();

// Brings the recording's status line up to date: once a frame, before the
// toolkit's windows are drawn (after the frame capture, before the buffer
// swap, so that recorded pictures never show them).
void refreshControlPanel();
