// The scene as PLY files for other tools: the Lab's "Export" and "Export
// with frames". The bytes come from the simulation (sim/ply_export.h); this
// is where they become files: the folder made when missing, each file whole
// under its name or not there at all, its name printed on stdout once it is
// written, and a failure said in one line on stderr.
#pragma once

#include <cstdint>

#include "sim/simulation.h"

// "Export": exports/particlesNNNNN.ply and, with `withSurface`,
// exports/surfaceNNNNN.ply, NNNNN counting the clicks of this run from 00001
// in `clicks` (the two files of one click share it). Stops at the first file
// that fails.
void exportScene(uint32_t& clicks, const Simulation& simulation, bool withSurface);

// While a recording runs with "Export with frames" ticked, after the frame's
// capture: shots/particlesNNNNN.ply with the recording's frame number. False
// when the write failed (one line on stderr, saying that the rest of the
// recording exports nothing more).
bool exportRecordedFrameParticles(const Simulation& simulation, uint32_t frameNumber);
