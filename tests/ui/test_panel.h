// The control panel under test, on a simulation of the tests' own.
#pragma once

#include <cstdint>
#include <string>

#include "sim/simulation.h"

// The simulation the test panel's controls change.
extern Simulation simulation;

// What the panel's recording buttons asked for, and the status it shows.
struct RecordingRequest {
    int calls = 0;
    float rotationSpeed = 0.0f;
    int32_t frameCount = 0;
    int stops = 0;
    std::string status;  // what the status function returns
};
extern RecordingRequest recordingRequest;

// Builds the program's panel for this window, once per process.
void createTestPanel(int window);
