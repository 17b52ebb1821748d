// The materials: each one sets exactly its eight constants and nothing
// else, "Default" puts the start values back bit for bit, the material
// shown follows the constants as the panel shows them, and a state file
// brings the material back with its constants.
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "sim/materials.h"
#include "sim/parameter_table.h"
#include "sim/state_file.h"
#include "tests/sim/sim_fixture.h"

namespace {

int slotOf(int parameter)
{
    for (int slot = 0; slot < MATERIAL_VALUES; ++slot)
        if (MATERIAL_PARAMETERS[slot] == parameter) return slot;
    return -1;
}

// Every row of the table set to a value no material has (flags and whole
// numbers to one they can hold), so that a change shows.
void setOddValues(Simulation& sim)
{
    for (const ParameterInfo& row : PARAMETERS)
        applyParameter(sim, row.id, row.type == ParameterType::Real ? 0.123456 + row.id : 1.0);
}

TEST(Materials, EachSetsExactlyItsConstantsAndLeavesEveryOtherAlone)
{
    for (int material = 0; material < MATERIAL_COUNT; ++material) {
        SCOPED_TRACE(MATERIALS[material].name);
        Simulation sim;
        setOddValues(sim);
        Simulation before;
        setOddValues(before);
        applyMaterial(sim, material);
        for (const ParameterInfo& row : PARAMETERS) {
            const int slot = slotOf(row.id);
            const double expected =
                slot >= 0 ? MATERIALS[material].values[slot] : parameterValue(before, row);
            EXPECT_TRUE(sameBits(parameterValue(sim, row), expected)) << row.name;
        }
    }
    // An id outside the list changes nothing.
    Simulation sim;
    applyMaterial(sim, MATERIAL_COUNT);
    applyMaterial(sim, MATERIAL_CUSTOM);
    EXPECT_EQ(materialShown(sim), MATERIAL_DEFAULT);
}

// The members by name, against the start decimals written out: a material
// whose values went to the wrong constants shows here.
TEST(Materials, DefaultPutsTheStartValuesBackBitForBit)
{
    for (int material = 0; material < MATERIAL_COUNT; ++material) {
        SCOPED_TRACE(MATERIALS[material].name);
        Simulation sim;
        applyMaterial(sim, material);
        applyMaterial(sim, MATERIAL_DEFAULT);
        EXPECT_TRUE(sameBits(sim.sigma, 0.4));
        EXPECT_TRUE(sameBits(sim.beta, 0.4));
        EXPECT_TRUE(sameBits(sim.kSpring, 0.3));
        EXPECT_TRUE(sameBits(sim.alpha, 0.3));
        EXPECT_TRUE(sameBits(sim.gamma, 0.1));
        EXPECT_TRUE(sameBits(sim.k, 0.004));
        EXPECT_TRUE(sameBits(sim.kNear, 0.01));
        EXPECT_TRUE(sameBits(sim.rho0, 10.0));
    }
    // Honey reaches the members its row names.
    Simulation sim;
    applyMaterial(sim, MATERIAL_HONEY);
    EXPECT_EQ(sim.sigma, 2.0);
    EXPECT_EQ(sim.kSpring, 1.2);
    EXPECT_EQ(sim.alpha, 0.5);
    EXPECT_EQ(sim.rho0, 15.0);
}

TEST(Materials, TheMaterialShownFollowsTheConstantsAsThePanelShowsThem)
{
    Simulation sim;
    EXPECT_EQ(materialShown(sim), MATERIAL_DEFAULT);
    for (int material = 0; material < MATERIAL_COUNT; ++material) {
        SCOPED_TRACE(MATERIALS[material].name);
        applyMaterial(sim, material);
        EXPECT_EQ(materialShown(sim), material);
        // Constants no material sets leave it.
        sim.setParameter(CONTROL_GRAVITY, 0.01);
        sim.setParameter(CONTROL_H, 0.7);
        EXPECT_EQ(materialShown(sim), material);
        // A value changed by hand: no material's.
        const double sigma = sim.sigma;
        sim.setParameter(CONTROL_SIGMA, sigma + 0.001);
        EXPECT_EQ(materialShown(sim), MATERIAL_CUSTOM);
        // Typed back into the panel, which reads single precision: the material again.
        sim.setParameter(CONTROL_SIGMA, static_cast<double>(static_cast<float>(sigma)));
        EXPECT_EQ(materialShown(sim), material);
        // A value refused by setParameter changes nothing.
        sim.setParameter(CONTROL_RHO0, std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(materialShown(sim), material);
    }
}

TEST(Materials, AStateFileBringsTheMaterialBack)
{
    Simulation saved;
    saved.allocateParticles();
    applyMaterial(saved, MATERIAL_SLIME);
    const std::string bytes = encodeState(saved, {});
    Simulation loaded;
    loaded.allocateParticles();
    applyMaterial(loaded, MATERIAL_WATER);
    std::vector<StateSetting> settings;
    std::string reason;
    ASSERT_TRUE(decodeState(bytes, loaded, settings, reason)) << reason;
    EXPECT_EQ(materialShown(loaded), MATERIAL_SLIME);
}

}  // namespace

namespace {

// The README's table of the materials lists each one's values as the
// table here holds them, in its column order (Sigma, Beta, Kspring, Alpha,
// Gamma, K, Knear, Rho0).
TEST(Materials, TheReadmesTableListsTheValuesTheListSets)
{
    std::ifstream readme(std::string(SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme.good());
    std::vector<std::string> found;
    for (std::string line; std::getline(readme, line);) {
        for (int material = 0; material < MATERIAL_COUNT; ++material) {
            const std::string start = std::string("| ") + MATERIALS[material].name + " | ";
            if (line.compare(0, start.size(), start) != 0) continue;
            std::istringstream cells(line.substr(start.size()));
            std::vector<double> values;
            std::string cell;
            while (values.size() < MATERIAL_VALUES && std::getline(cells, cell, '|')) {
                char* end = nullptr;
                const double v = std::strtod(cell.c_str(), &end);
                if (end == cell.c_str()) break;  // not the values' table
                values.push_back(v);
            }
            if (values.size() != MATERIAL_VALUES) continue;
            found.push_back(MATERIALS[material].name);
            for (int slot = 0; slot < MATERIAL_VALUES; ++slot)
                EXPECT_EQ(values[slot], MATERIALS[material].values[slot])
                    << MATERIALS[material].name << ", column " << slot + 1;
        }
    }
    EXPECT_EQ(found.size(), static_cast<size_t>(MATERIAL_COUNT)) << "a material is missing from the README's table";
}

}  // namespace
