// The control panel and the Lab under test, on a simulation of the tests'
// own, with actions that only remember what they were asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulation.h"
#include "ui/control_panel.h"
#include "ui/lab_settings.h"
#include "ui/lab_window.h"

// The simulation the test panel's controls change and the Lab counts.
extern Simulation simulation;
// The panel's and the Lab's records, and the Lab's settings they write.
extern ControlPanel testPanel;
extern LabWindow testLab;
extern LabSettings labSettings;

// What the panel's recording buttons asked for, and the status it shows.
struct RecordingRequest {
    int calls = 0;
    float rotationSpeed = 0.0f;
    int32_t frameCount = 0;
    int stops = 0;
    std::string status;  // what the status function returns
};
extern RecordingRequest recordingRequest;

// What the Lab asked for, and what it is given to show.
struct LabRequests {
    int resets = 0;
    int exports = 0;
    int steps = 0;
    int saves = 0;
    std::vector<std::string> savedScenes;  // what "Load" is offered, newest first
    std::vector<std::string> loads;        // the scenes "Load" asked for, in order
    std::vector<uint32_t> pools;  // the sizes "Pool" chose
    std::vector<int> starts;      // the scene each "Start" found in the settings
    int resetViews = 0;
    int framesPerSecond = 0;
    std::vector<float> energy;
};
extern LabRequests labRequests;

// Builds the program's panel and Lab for this window, once per process.
void createTestPanel(int window);

// Puts the simulation, the panel's and the Lab's controls and the requests
// back as they were after createTestPanel, so that no test sees what an
// earlier one left: every constant at its start value, no particle, the
// recording's fields at their first values, nothing asked for.
void resetTestPanel();
