// The program's side of the Lab window: what it measures for the Lab (the
// frame rate and the liquid's kinetic energy step by step) and what the
// Lab's buttons and checkboxes do to the program.
#pragma once

#include <vector>

#include "ui/lab_window.h"

// After the step of every frame: counts the frame and, when the step ran
// (the simulation is not paused), keeps the liquid's kinetic energy, the
// last LAB_ENERGY_STEPS of them.
void noteLabFrame(bool stepped);

// The kinetic energy after each kept step, oldest first.
const std::vector<float>& energyHistory();

// What the Lab shows and asks for, handed to createLabWindow.
LabActions programLabActions();
