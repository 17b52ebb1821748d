// The program's side of the Lab window: what it measures for the Lab (the
// frame rate and the liquid's kinetic energy step by step) and what the
// Lab's buttons and checkboxes do to the program.
#pragma once

#include <deque>
#include <vector>

#include "sim/series.h"
#include "sim/simulation.h"
#include "ui/lab_window.h"

struct AppContext;

// What the program measures for the Lab, kept in its context.
struct LabMeasurements {
    std::deque<int> frameTimesMs;  // the frames of the last second, by GLUT_ELAPSED_TIME
    Series series;                 // every step since start or the last reset (the latest, bounded)
};

// After the step of every frame: counts the frame and, when the step ran
// (the simulation is not paused), keeps the liquid's measures of that step.
void noteLabFrame(LabMeasurements& measurements, const Simulation& simulation, bool stepped);

// What the Lab shows and asks for, handed to createLabWindow.
LabActions programLabActions(AppContext& app);
