// The control panel under test: built once on a simulation of the tests' own,
// with a recording action that only remembers what it was asked.
#include "tests/ui/test_panel.h"

#include "ui/control_panel.h"
#include "ui/glui.h"

Simulation simulation;
RecordingRequest recordingRequest;

void createTestPanel(int window)
{
    if (GLUI_Master.glui_count() != 0) return;
    PanelActions actions;
    actions.startRecording = [](float rotationSpeed, int32_t frameCount) {
        ++recordingRequest.calls;
        recordingRequest.rotationSpeed = rotationSpeed;
        recordingRequest.frameCount = frameCount;
    };
    actions.stopRecording = [] { ++recordingRequest.stops; };
    actions.recordingStatus = [] { return recordingRequest.status; };
    createControlPanel(window, simulation, actions);
}
