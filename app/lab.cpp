// The Lab's measurements and actions. The frame rate counts the frames drawn
// in the last second (by GLUT's clock); the series keeps one row of measures
// per step that ran, so a paused liquid adds nothing and the plot shows the
// steps, not the time, in which a pour settles. "Reset" empties the scene
// and starts the series again, and so do a new "Pool" and "Start"; "Reset
// view" puts the camera back; "Step" pauses the liquid and has the next
// frame run one step (app/step_pacing.h); "Export" writes the scene's PLY
// files and the series beside them (app/export.h); "Save" and "Load" write
// and read saved scenes (app/state_files.h) with the settings they keep
// (app/kept_settings.h).
#include "app/lab.h"

#include <GL/glut.h>

#include "app/app_context.h"
#include "app/camera.h"
#include "app/export.h"
#include "app/kept_settings.h"
#include "app/state_files.h"

void noteLabFrame(LabMeasurements& m, const Simulation& simulation, bool stepped)
{
    const int now = glutGet(GLUT_ELAPSED_TIME);
    m.frameTimesMs.push_back(now);
    while (!m.frameTimesMs.empty() && m.frameTimesMs.front() <= now - 1000) m.frameTimesMs.pop_front();

    if (stepped) recordStep(m.series, simulation);
}

LabActions programLabActions(AppContext& app)
{
    AppContext* const a = &app;
    LabActions actions;
    actions.readings = [a] {
        LabReadings r;
        r.framesPerSecond = static_cast<int>(a->measurements.frameTimesMs.size());
        r.series = &a->measurements.series;
        return r;
    };
    // Constants, camera, pause and recording stay; the pool's order and the
    // random generator are the simulation's business.
    actions.reset = [a] {
        a->simulation.reset();
        clearSeries(a->measurements.series);
    };
    // A new pool empties the scene as "Reset" does; pools above the start
    // are drawn as smooth spheres, which keep up with thousands.
    actions.choosePool = [a](uint32_t size) {
        a->simulation.resizePool(size);
        a->stream = StreamSource{};
        clearSeries(a->measurements.series);
        a->lab.smoothSpheres = size > 256;
    };
    actions.startScene = [a] {
        startScene(a->simulation, static_cast<SceneKind>(a->lab.scene), a->stream);
        clearSeries(a->measurements.series);
    };
    // "Step": the liquid stays paused (paused first if it ran) and the next
    // frame runs one step.
    actions.step = [a] {
        a->simulation.paused = 1;
        a->pacing.stepRequested = true;
    };
    // The series goes beside the particles, under the same number.
    actions.exportScene = [a] {
        exportScene(a->exportClicks, a->simulation, a->simulation.mcEnabled != 0, &a->measurements.series);
    };
    actions.resetView = [a] { resetView(a->view); };
    actions.saveScene = [a] { saveState(a->simulation, keptSettings(*a)); };
    actions.savedScenes = [] { return savedStates(); };
    // A loaded scene has a past of its own: the plot starts again from it.
    actions.loadScene = [a](const std::string& path) {
        std::vector<StateSetting> settings;
        if (!loadState(path, a->simulation, settings)) return;
        applyKeptSettings(*a, settings);
        clearSeries(a->measurements.series);
    };
    return actions;
}
