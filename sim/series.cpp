// The series of measures, one row per step, bounded in length.
#include "sim/series.h"

#include <cstdio>

#include "sim/measures.h"

const char* seriesQuantityName(SeriesQuantity quantity)
{
    switch (quantity) {
    case SeriesQuantity::KineticEnergy: return "Kinetic energy";
    case SeriesQuantity::Particles: return "Particles";
    case SeriesQuantity::Springs: return "Springs";
    case SeriesQuantity::MeanDensityError: return "Density error";
    case SeriesQuantity::LargestSpeed: return "Largest speed";
    case SeriesQuantity::Count: break;
    }
    return "";
}

double seriesValue(const SeriesRow& row, SeriesQuantity quantity)
{
    switch (quantity) {
    case SeriesQuantity::KineticEnergy: return row.kineticEnergy;
    case SeriesQuantity::Particles: return row.particles;
    case SeriesQuantity::Springs: return row.springs;
    case SeriesQuantity::MeanDensityError: return row.meanDensityError;
    case SeriesQuantity::LargestSpeed: return row.largestSpeed;
    case SeriesQuantity::Count: break;
    }
    return 0.0;
}

void recordStep(Series& series, const Simulation& simulation)
{
    SeriesRow row;
    row.step = ++series.steps;
    row.particles = static_cast<uint32_t>(simulation.particles.size());
    row.springs = static_cast<uint32_t>(simulation.springs.size());
    row.kineticEnergy = simulation.kineticEnergy();
    row.meanDensityError = meanDensityError(simulation);
    row.largestSpeed = largestSpeed(simulation);
    if (series.limit == 0) return;
    while (series.rows.size() >= series.limit) series.rows.pop_front();
    series.rows.push_back(row);
}

void clearSeries(Series& series)
{
    series.rows.clear();
    series.steps = 0;
}

std::string seriesCsv(const Series& series)
{
    std::string text = "step,particles,springs,kinetic_energy,mean_density_error,largest_speed\n";
    text.reserve(text.size() + series.rows.size() * 80);
    char line[160];
    for (const SeriesRow& r : series.rows) {
        const int n = std::snprintf(line, sizeof line, "%llu,%u,%u,%.17g,%.17g,%.17g\n",
                                    static_cast<unsigned long long>(r.step), static_cast<unsigned>(r.particles),
                                    static_cast<unsigned>(r.springs), r.kineticEnergy, r.meanDensityError,
                                    r.largestSpeed);
        if (n > 0) text.append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
    }
    return text;
}
