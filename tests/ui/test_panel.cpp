// The control panel and the Lab under test: built once on a simulation of
// the tests' own, with actions that only remember what they were asked.
#include "tests/ui/test_panel.h"

#include "sim/parameter_table.h"
#include "ui/control_panel.h"
#include "ui/glui.h"
#include "ui/lab_window.h"

// Builds one control panel and one Lab window on a shared simulation and records what they ask
// for. The action lambdas capture nothing and reach these globals directly, so a test can set what
// they return and read what they noted. resetTestPanel assigns fresh values to the same objects,
// which keeps the installed actions working from test to test.
Simulation simulation;
ControlPanel testPanel;
LabWindow testLab;
LabSettings labSettings;
RecordingRequest recordingRequest;
LabRequests labRequests;

void createTestPanel(int window)
{
    // A later call changes nothing, even with another window id.
    if (GLUI_Master.glui_count() != 0) return;
    PanelActions actions;
    actions.startRecording = [](float rotationSpeed, int32_t frameCount) {
        ++recordingRequest.calls;
        recordingRequest.rotationSpeed = rotationSpeed;
        recordingRequest.frameCount = frameCount;
    };
    actions.stopRecording = [] { ++recordingRequest.stops; };
    actions.recordingStatus = [] { return recordingRequest.status; };
    createControlPanel(testPanel, window, simulation, actions);

    LabActions lab;
    lab.reset = [] { ++labRequests.resets; };
    lab.exportScene = [] { ++labRequests.exports; };
    lab.step = [] { ++labRequests.steps; };
    lab.saveScene = [] { ++labRequests.saves; };
    lab.savedScenes = [] { return labRequests.savedScenes; };
    lab.loadScene = [](const std::string& path) { labRequests.loads.push_back(path); };
    lab.choosePool = [](uint32_t size) { labRequests.pools.push_back(size); };
    // Notes the scene as it stands at the call, so later changes to the settings leave the entry
    // alone.
    lab.startScene = [] { labRequests.starts.push_back(labSettings.scene); };
    lab.resetView = [] { ++labRequests.resetViews; };
    lab.readings = [] {
        LabReadings r;
        r.framesPerSecond = labRequests.framesPerSecond;
        // The energies asked for, as the series of as many steps.
        static Series series;
        // The series is static because the readings carry only its address out of the lambda;
        // emptying it first keeps rows from piling up over calls.
        clearSeries(series);
        for (float e : labRequests.energy) {
            SeriesRow row;
            row.step = ++series.steps;
            row.kineticEnergy = e;
            series.rows.push_back(row);
        }
        r.series = &series;
        return r;
    };
    createLabWindow(testLab, window, simulation, labSettings, lab);
}

void resetTestPanel()
{
    simulation.reset();
    applyStartValues(simulation);
    labSettings = LabSettings{};
    recordingRequest = RecordingRequest{};
    labRequests = LabRequests{};
    // Window 0 is the control panel, created before the Lab. A label that matches no control is
    // skipped silently.
    const GLUI* panel = GLUI_Master.glui(0);
    for (int i = 0; panel && i < panel->control_count(); ++i) {
        GLUI_Control& c = *panel->control(i);
        if (c.label() == "# of Frames :") c.set_int_val(5400);
        if (c.label() == "Rot Speed :") c.set_float_val(0.067f);
    }
    refreshControlPanel(testPanel);
    refreshLabWindow(testLab);
}
