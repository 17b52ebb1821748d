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
// (the two files of one click share it). Stops at the first file that fails.
void exportScene(const Simulation& simulation, bool withSurface);

// A recording started: the frames it captures are numbered from 1 again,
// as their pictures are. A refused start (a negative count) changes nothing.
void noteRecordingStarted(int32_t frameCount);

// Before each recorded frame's capture: counts it, as the recording counted
// it at the start of the frame, so that the numbers match the pictures'.
void countRecordedFrame();
// After the capture, while the recording runs and "Export with frames" is
// ticked: shots/particlesNNNNN.ply with that frame's number. After a failed
// write, the rest of the recording exports nothing more (one line on stderr
// says so).
void exportRecordedFrameParticles(const Simulation& simulation);
