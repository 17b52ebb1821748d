// The Lab's measurements and actions. The frame rate counts the frames drawn
// in the last second (by GLUT's clock); the energy plot keeps one value per
// step that ran, so a paused liquid adds nothing and the plot shows the
// steps, not the time, in which a pour settles; its top is the largest
// energy since the scene was last emptied. "Reset" empties the scene
// and starts the plot again; "Floor" switches the simulation's floor;
// "Export" writes the scene's PLY files (app/export.h).
#include "app/lab.h"

#include <GL/glut.h>

#include <deque>

#include "app/export.h"
#include "app/globals.h"

namespace {

std::deque<int> frameTimesMs;  // the frames of the last second, by GLUT_ELAPSED_TIME
std::vector<float> energies;   // oldest first, at most LAB_ENERGY_STEPS
float energyPeak = 0.0f;       // the largest energy kept since start or the last reset

LabReadings readings()
{
    LabReadings r;
    r.framesPerSecond = static_cast<int>(frameTimesMs.size());
    r.energy = energies.data();
    r.energyCount = static_cast<int>(energies.size());
    r.energyPeak = energyPeak;
    return r;
}

}  // namespace

void noteLabFrame(bool stepped)
{
    const int now = glutGet(GLUT_ELAPSED_TIME);
    frameTimesMs.push_back(now);
    while (!frameTimesMs.empty() && frameTimesMs.front() <= now - 1000) frameTimesMs.pop_front();

    if (!stepped) return;
    if (energies.size() >= static_cast<size_t>(LAB_ENERGY_STEPS))
        energies.erase(energies.begin(), energies.begin() + (energies.size() - LAB_ENERGY_STEPS + 1));
    const float energy = static_cast<float>(simulation.kineticEnergy());
    energies.push_back(energy);
    if (energy > energyPeak) energyPeak = energy;  // a NaN never becomes the peak
}

const std::vector<float>& energyHistory() { return energies; }

LabActions programLabActions()
{
    LabActions actions;
    actions.readings = readings;
    // Constants, camera, pause and recording stay; the pool's order and the
    // random generator are the simulation's business.
    actions.reset = [] {
        simulation.reset();
        energies.clear();
        energyPeak = 0.0f;
    };
    actions.setFloor = [](bool on) { simulation.floorEnabled = on ? 1 : 0; };
    actions.exportScene = [] { exportScene(simulation, simulation.mcEnabled != 0); };
    return actions;
}
