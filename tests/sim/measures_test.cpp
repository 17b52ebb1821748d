// The liquid's measures and their series: the density each relaxation keeps,
// the scene's totals, the values per particle, the bounded series and its
// table.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "sim/measures.h"
#include "sim/series.h"
#include "tests/sim/sim_fixture.h"

namespace {

using Measures = SimFixture;

TEST_F(Measures, TheRelaxationKeepsTheDensityItMeasuredAroundEachParticle)
{
    // One neighbour at 0.4 with h = 0.8: q = 0.5, rho = 0.25 in the first
    // particle's turn. A lone particle has no neighbours: rho = 0.
    Particle* a = placeParticle(sim, 0.0, 0.0, 0.0);
    Particle* b = placeParticle(sim, 0.4, 0.0, 0.0);
    Particle* lone = placeParticle(sim, 3.0, 3.0, 3.0);
    lone->density = 7.0;  // left from an earlier life: the stage replaces it
    sim.doubleDensityRelaxation();
    EXPECT_EQ(a->density, 0.25);
    // a's turn drew the two together by D = (P q + PNear q^2) / 2 each, with
    // P = (0.25 - 10) * 0.004 and PNear = 0.01 * 0.125: b measures at the
    // distance that left.
    const double D = (-0.039 * 0.5 + 0.00125 * 0.25) * 0.5;
    const double q = 1.0 - (0.4 + 2.0 * D) / 0.8;
    EXPECT_NEAR(b->density, q * q, 1e-12);
    EXPECT_EQ(lone->density, 0.0);
}

TEST_F(Measures, TotalsOverTheScene)
{
    EXPECT_EQ(meanDensityError(sim), 0.0) << "an empty scene";
    EXPECT_EQ(largestSpeed(sim), 0.0);

    placeParticle(sim, 0.0, 0.0, 0.0, Vec4{3, 4, 0, 50})->density = 5.0;  // error -0.5, speed 5 (w not counted)
    placeParticle(sim, 1.0, 0.0, 0.0, Vec4{0, 0, -6, 0})->density = 10.0;  // 0, 6
    placeParticle(sim, 2.0, 0.0, 0.0, Vec4{1, 0, 0, 0})->density = 20.0;   // 1, 1
    EXPECT_DOUBLE_EQ(meanDensityError(sim), 0.5 / 3.0);
    EXPECT_EQ(largestSpeed(sim), 6.0);
    sim.rho0 = 20.0;
    EXPECT_DOUBLE_EQ(meanDensityError(sim), (-0.75 - 0.5 + 0.0) / 3.0);
}

TEST_F(Measures, ValuesPerParticleInListOrder)
{
    Particle* a = placeParticle(sim, 0.0, 0.0, 0.0, Vec4{0, 2, 0, 0});
    Particle* b = placeParticle(sim, 0.5, 0.0, 0.0);
    Particle* c = placeParticle(sim, 0.0, 0.5, 0.0, Vec4{0, 0, 0.5, 0});
    a->density = 15.0;
    c->density = 5.0;
    linkParticles(sim, a, b, 0.5);
    linkParticles(sim, a, c, 0.5);

    const struct {
        ParticleQuantity quantity;
        std::vector<float> expected;
    } cases[] = {
        {ParticleQuantity::Speed, {2.0f, 0.0f, 0.5f}},
        {ParticleQuantity::Density, {1.5f, 0.0f, 0.5f}},
        {ParticleQuantity::SpringCount, {2.0f, 1.0f, 1.0f}},
    };
    std::vector<float> values(10, -1.0f);  // longer than needed: resized to the scene
    for (const auto& c : cases) {
        particleValues(sim, c.quantity, values);
        EXPECT_EQ(values, c.expected) << static_cast<int>(c.quantity);
    }
}

TEST_F(Measures, TheSeriesKeepsTheLatestStepsAndStartsAgainWhenCleared)
{
    Series series;
    series.limit = 3;
    placeParticle(sim, 0.0, 0.0, 0.0, Vec4{1, 0, 0, 0});
    for (int i = 0; i < 5; ++i) recordStep(series, sim);
    ASSERT_EQ(series.rows.size(), 3u);
    EXPECT_EQ(series.rows.front().step, 3u);
    EXPECT_EQ(series.rows.back().step, 5u);
    EXPECT_EQ(series.rows.back().particles, 1u);
    EXPECT_EQ(series.rows.back().kineticEnergy, 0.5);
    EXPECT_EQ(series.rows.back().largestSpeed, 1.0);

    clearSeries(series);
    EXPECT_TRUE(series.rows.empty());
    recordStep(series, sim);
    EXPECT_EQ(series.rows.front().step, 1u);
}

TEST_F(Measures, TheTableHasAHeaderAndOneLinePerStepThatReadsBackExactly)
{
    Series series;
    Particle* a = placeParticle(sim, 0.0, 0.0, 0.0, Vec4{0.1, 0.2, 0.3, 0});
    Particle* b = placeParticle(sim, 0.3, 0.0, 0.0, Vec4{1.0 / 3.0, 0, 0, 0});
    a->density = 10.0 / 3.0;
    linkParticles(sim, a, b, 0.3);
    recordStep(series, sim);
    recordStep(series, sim);
    EXPECT_EQ(seriesCsv(Series{}), "step,particles,springs,kinetic_energy,mean_density_error,largest_speed\n");

    std::istringstream text(seriesCsv(series));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "step,particles,springs,kinetic_energy,mean_density_error,largest_speed");
    for (const SeriesRow& row : series.rows) {
        ASSERT_TRUE(std::getline(text, line));
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        ASSERT_EQ(fields.size(), 6u) << line;
        EXPECT_EQ(std::stoull(fields[0]), row.step);
        EXPECT_EQ(fields[1], "2");
        EXPECT_EQ(fields[2], "1");
        EXPECT_EQ(std::strtod(fields[3].c_str(), nullptr), row.kineticEnergy);
        EXPECT_EQ(std::strtod(fields[4].c_str(), nullptr), row.meanDensityError);
        EXPECT_EQ(std::strtod(fields[5].c_str(), nullptr), row.largestSpeed);
    }
    EXPECT_FALSE(std::getline(text, line)) << "nothing after the last step";
}

// The table's reals as printf's "%.17g" writes them, in the C locale, for
// values whose text takes every form: exponents large and small, the
// subnormals, a negative zero, the largest numbers of every column, and what
// a liquid that blew up measures (infinities and NaNs).
TEST(SeriesTable, ItsLinesAreThoseOfPrintfWithSeventeenDigits)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double values[][3] = {
        {0.0, -0.0, 1.0},
        {0.1, 1.0 / 3.0, -2.0 / 3.0},
        {1e16, 1e17, 123456789012345678.0},
        {1e-5, 1e-4, 0.00012345678901234567},
        {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), std::numeric_limits<double>::min()},
        {std::numeric_limits<double>::denorm_min(), -4.9406564584124654e-320, 2.2250738585072009e-308},
        {inf, -inf, nan},
        {-nan, 9007199254740993.0, 0.5},
    };
    Series series;
    uint64_t step = 18446744073709551615ull - std::size(values);
    uint32_t count = 4294967295u - std::size(values);
    for (const auto& v : values) series.rows.push_back(SeriesRow{++step, ++count, count / 3, v[0], v[1], v[2]});

    std::string expected = "step,particles,springs,kinetic_energy,mean_density_error,largest_speed\n";
    for (const SeriesRow& r : series.rows) {
        char line[256];
        std::snprintf(line, sizeof line, "%llu,%u,%u,%.17g,%.17g,%.17g\n", static_cast<unsigned long long>(r.step),
                      static_cast<unsigned>(r.particles), static_cast<unsigned>(r.springs), r.kineticEnergy,
                      r.meanDensityError, r.largestSpeed);
        expected += line;
    }
    EXPECT_EQ(seriesCsv(series), expected);
}

}  // namespace
