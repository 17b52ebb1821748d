// The liquid's measures step by step since the scene was last emptied: what
// the Lab's plot draws and what "Export" writes beside the particles as a
// table. At most SERIES_MAX_STEPS steps are kept (the latest), so a run of
// any length holds a bounded amount (about 4 MB).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "sim/simulation.h"

inline constexpr size_t SERIES_MAX_STEPS = 100000;

// The scene after one step.
struct SeriesRow {
    uint64_t step = 0;  // 1 for the first step since the scene was last emptied
    uint32_t particles = 0;
    uint32_t springs = 0;
    double kineticEnergy = 0.0;
    double meanDensityError = 0.0;  // see meanDensityError()
    double largestSpeed = 0.0;
};

struct Series {
    std::deque<SeriesRow> rows;  // oldest first, at most `limit`
    uint64_t steps = 0;          // steps taken since the scene was last emptied
    size_t limit = SERIES_MAX_STEPS;
};

// What a plot of the series can show, in the order a chooser offers them.
enum class SeriesQuantity { KineticEnergy, Particles, Springs, MeanDensityError, LargestSpeed, Count };

// A short name for each quantity ("Kinetic energy", "Particles", ...).
const char* seriesQuantityName(SeriesQuantity quantity);
double seriesValue(const SeriesRow& row, SeriesQuantity quantity);

// After a step that ran: measures the scene and appends it as the next
// step, dropping the oldest row once `limit` are kept.
void recordStep(Series& series, const Simulation& simulation);
// The scene was emptied: no rows, and the next step is step 1 again.
void clearSeries(Series& series);

// The rows as comma-separated text with a header line, one line per row:
// step,particles,springs,kinetic_energy,mean_density_error,largest_speed.
// Reals are written with 17 significant digits, so each reads back exactly.
std::string seriesCsv(const Series& series);
