// The control panel docked at the right edge of the main window: every
// simulation constant of the parameter table as a spinner or checkbox, and
// the recording controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/control_id.h"
#include "sim/simulation.h"

class GLUI;
class GLUI_Control;

// What the panel asks of the program beyond the simulation's parameters. A
// missing hook does nothing.
struct PanelActions {
    // "Start Recording": a recording of frameCount frames turning the view by
    // rotationSpeed degrees each.
    std::function<void(float rotationSpeed, int32_t frameCount)> startRecording;
    // "Stop Recording": ends the recording under way, if any.
    std::function<void()> stopRecording;
    // The line shown under "Stop Recording": how the recording stands.
    std::function<std::string()> recordingStatus;
};

// The panel's controls and what they work on. Owned by the program; the
// values live in the Simulation, the controls only show them.
struct ControlPanel {
    GLUI* window = nullptr;
    Simulation* simulation = nullptr;
    PanelActions actions;
    GLUI_Control* byId[CONTROL_COUNT] = {};  // the value controls, by ControlId
    GLUI_Control* framesField = nullptr;
    GLUI_Control* rotSpeedField = nullptr;
    GLUI_Control* statusLine = nullptr;
};

// Builds the panel once, for the main window with this GLUT identifier,
// showing the simulation's values. A user's change of a control reaches
// `simulation` through setParameter.
void createControlPanel(ControlPanel& panel, int mainWindow, Simulation& simulation, const PanelActions& actions);

// Brings the controls up to date with the simulation's values (a value the
// program changed, a material say, shows at once) and the recording's
// status line: once a frame, before the toolkit's windows are drawn (after
// the frame capture, before the buffer swap, so that recorded pictures never
// show them).
void refreshControlPanel(ControlPanel& panel);
