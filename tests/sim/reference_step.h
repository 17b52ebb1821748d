// A second, deliberately simple implementation of every stage of the time
// step, kept beside the tests to check the Simulation's fast one bit for bit.
// It works directly on the Simulation's public containers and records
// (particles, pool, springs, cells, parameters) and uses no function of the
// simulation library: it has its own cell key, its own listing of particles
// in cells and its own neighbour query over the cell map.
#pragma once

#include "sim/simulation.h"

void referenceGravity(Simulation& sim);
void referenceViscosity(Simulation& sim);
void referenceAdvance(Simulation& sim);
void referenceRehash(Simulation& sim);
void referenceAdjustSprings(Simulation& sim);
void referenceSpringDisplacements(Simulation& sim);
void referenceDoubleDensityRelaxation(Simulation& sim);
void referenceCollisions(Simulation& sim);
void referenceFloor(Simulation& sim);
void referenceUpdateVelocities(Simulation& sim);
void referenceRemoveEscaped(Simulation& sim);

// One time step from the stages above, in the order Simulation::step runs
// its own. The surface extraction is not part of it (the surface has tests
// of its own); the scenes compared leave mcEnabled off.
void referenceStep(Simulation& sim);
