// The scene as PLY files for other tools: the Lab's "Export" and "Export
// with frames". The bytes come from the simulation (sim/ply_export.h); this
// is where they become files: the folder made when missing, each file whole
// under its name or not there at all, its name printed on stdout once it is
// written, and a failure said in one line on stderr.
#pragma once

#include <cstdint>

#include "sim/simulation.h"

struct Series;

// "Export": exports/particlesNNNNN.ply, with `withSurface`
// exports/surfaceNNNNN.ply, and with a series exports/seriesNNNNN.csv (its
// table, sim/series.h), NNNNN the number after the highest already in
// exports/ and after `lastNumber` (this run's last click, which it becomes),
// so that no file of an earlier run or click is replaced; the files of one
// click share it. The frame's state is taken at the call; the files are
// written on the export writer, in that order, after the exports asked for
// before. When the particles' file fails nothing more of the click is
// written.
void exportScene(uint32_t& lastNumber, const Simulation& simulation, bool withSurface,
                 const Series* series = nullptr);

// Waits until every export asked for is written (or has failed).
void finishExports();

// While a recording runs with "Export with frames" ticked, after the frame's
// capture: shots/particlesNNNNN.ply with the recording's frame number. False
// when the write failed (one line on stderr, saying that the rest of the
// recording exports nothing more).
bool exportRecordedFrameParticles(const Simulation& simulation, uint32_t frameNumber);
