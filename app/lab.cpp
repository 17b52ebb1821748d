// The Lab's measurements and actions. The frame rate counts the frames drawn
// in the last second (by GLUT's clock); the energy plot keeps one value per
// step that ran, so a paused liquid adds nothing and the plot shows the
// steps, not the time, in which a pour settles; its top is the largest
// energy since the scene was last emptied. "Reset" empties the scene
// and starts the plot again, and so do a new "Pool" and "Start"; "Step"
// pauses the liquid and has the next frame run one step (app/step_pacing.h);
// "Export" writes the scene's PLY files (app/export.h); "Save" and "Load"
// write and read saved scenes (app/state_files.h) with the settings they
// keep (app/kept_settings.h).
#include "app/lab.h"

#include <GL/glut.h>

#include "app/app_context.h"
#include "app/export.h"
#include "app/kept_settings.h"
#include "app/state_files.h"

void noteLabFrame(LabMeasurements& m, const Simulation& simulation, bool stepped)
{
    const int now = glutGet(GLUT_ELAPSED_TIME);
    m.frameTimesMs.push_back(now);
    while (!m.frameTimesMs.empty() && m.frameTimesMs.front() <= now - 1000) m.frameTimesMs.pop_front();

    if (!stepped) return;
    std::vector<float>& energies = m.energies;
    if (energies.size() >= static_cast<size_t>(LAB_ENERGY_STEPS))
        energies.erase(energies.begin(), energies.begin() + (energies.size() - LAB_ENERGY_STEPS + 1));
    const float energy = static_cast<float>(simulation.kineticEnergy());
    energies.push_back(energy);
    if (energy > m.energyPeak) m.energyPeak = energy;  // a NaN never becomes the peak
}

LabActions programLabActions(AppContext& app)
{
    AppContext* const a = &app;
    LabActions actions;
    actions.readings = [a] {
        LabReadings r;
        r.framesPerSecond = static_cast<int>(a->measurements.frameTimesMs.size());
        r.energy = a->measurements.energies.data();
        r.energyCount = static_cast<int>(a->measurements.energies.size());
        r.energyPeak = a->measurements.energyPeak;
        return r;
    };
    // Constants, camera, pause and recording stay; the pool's order and the
    // random generator are the simulation's business.
    actions.reset = [a] {
        a->simulation.reset();
        a->measurements.energies.clear();
        a->measurements.energyPeak = 0.0f;
    };
    // A new pool empties the scene as "Reset" does; pools above the start
    // are drawn as smooth spheres, which keep up with thousands.
    actions.choosePool = [a](uint32_t size) {
        a->simulation.resizePool(size);
        a->stream = StreamSource{};
        a->measurements.energies.clear();
        a->measurements.energyPeak = 0.0f;
        a->lab.smoothSpheres = size > 256;
    };
    actions.startScene = [a] {
        startScene(a->simulation, static_cast<SceneKind>(a->lab.scene), a->stream);
        a->measurements.energies.clear();
        a->measurements.energyPeak = 0.0f;
    };
    // "Step": the liquid stays paused (paused first if it ran) and the next
    // frame runs one step.
    actions.step = [a] {
        a->simulation.paused = 1;
        a->pacing.stepRequested = true;
    };
    actions.exportScene = [a] { exportScene(a->exportClicks, a->simulation, a->simulation.mcEnabled != 0); };
    actions.saveScene = [a] { saveState(a->simulation, keptSettings(*a)); };
    actions.savedScenes = [] { return savedStates(); };
    // A loaded scene has a past of its own: the plot starts again from it.
    actions.loadScene = [a](const std::string& path) {
        std::vector<StateSetting> settings;
        if (!loadState(path, a->simulation, settings)) return;
        applyKeptSettings(*a, settings);
        a->measurements.energies.clear();
        a->measurements.energyPeak = 0.0f;
    };
    return actions;
}
