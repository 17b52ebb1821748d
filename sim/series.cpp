// The series of measures, one row per step, bounded in length.
#include "sim/series.h"

#include <charconv>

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
    static const char HEADER[] = "step,particles,springs,kinetic_energy,mean_density_error,largest_speed\n";
    std::string text(HEADER);
    // A line is at most 20 + 10 + 10 digits and three reals of at most 24
    // characters, with its commas and newline: 119. The text is stored into
    // room made once and cut to what was written.
    constexpr size_t LINE_MOST = 128;
    const size_t headerSize = text.size();
    text.resize(headerSize + series.rows.size() * LINE_MOST);
    char* at = &text[headerSize];
    for (const SeriesRow& r : series.rows) {
        char* const end = at + LINE_MOST;
        at = std::to_chars(at, end, r.step).ptr;
        *at++ = ',';
        at = std::to_chars(at, end, r.particles).ptr;
        *at++ = ',';
        at = std::to_chars(at, end, r.springs).ptr;
        // As printf's %.17g writes them, without the locale's say in the
        // decimal point: 17 significant digits read back as the same double.
        for (double value : {r.kineticEnergy, r.meanDensityError, r.largestSpeed}) {
            *at++ = ',';
            at = std::to_chars(at, end, value, std::chars_format::general, 17).ptr;
        }
        *at++ = '\n';
    }
    text.resize(static_cast<size_t>(at - text.data()));
    return text;
}
