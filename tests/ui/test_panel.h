// The control panel under test, on a simulation of the tests' own.
#pragma once

#include <cstdint>

#include "sim/simulation.h"

// The simulation the test panel's controls change.
extern Simulation simulation;

// What the panel's "Start Recording" asked for.
struct RecordingRequest {
    int calls = 0;
    float rotationSpeed = 0.0f;
    int32_t frameCount = 0;
};
extern RecordingRequest recordingRequest;

// Builds the program's panel for this window, once per process.
void createTestPanel(int window);
