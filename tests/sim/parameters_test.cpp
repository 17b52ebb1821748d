// The Simulation's start state, setParameter's mapping of ControlIds and
// the parameter table behind it, and the values setParameter refuses.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "sim/parameter_table.h"
#include "tests/sim/sim_fixture.h"

namespace {

TEST(Parameters, StartValuesAreTheExactDecimals)
{
    Simulation sim;
    const std::vector<double> expected{0, 0.8, 1,   0.1, 0.4, 0.4, 0.3, 0.3,  0.004, 0.01, 10,  0.7, 12,
                                       0, 0.1, 1.5, 0,   1,   0.1, 0.8, 0.05, 0.026, 0,    1.2, 0.2, 0.01};
    const std::vector<double> actual = parameters(sim);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t id = 0; id < expected.size(); ++id) EXPECT_EQ(actual[id], expected[id]) << "ControlId " << id;
    EXPECT_EQ(sim.sphereCenter.x, 0.0);
    EXPECT_EQ(sim.sphereCenter.y, 1.2);
    EXPECT_EQ(sim.sphereCenter.z, 0.0);
    EXPECT_EQ(sim.maxParticles, 256u);
    EXPECT_TRUE(sim.particles.empty() && sim.pool.empty() && sim.springs.empty());
    EXPECT_TRUE(sim.cells.empty() && sim.triangles.empty());
}

TEST(Parameters, AllocationFillsThePoolInIdOrder)
{
    Simulation sim;
    sim.allocateParticles();
    EXPECT_TRUE(sim.particles.empty());
    EXPECT_TRUE(sim.springs.empty());
    ASSERT_EQ(sim.pool.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        const Particle* p = sim.pool[i];
        EXPECT_EQ(p->id, i);
        EXPECT_EQ(p->active, 0);
        EXPECT_EQ(p->viscosityDone, 0);
        EXPECT_EQ(p->springDone, 0);
        EXPECT_TRUE(p->springs.empty());
    }
}

// A second allocation starts afresh: the springs it drops are deleted, and
// no old record keeps a link to them.
TEST(Parameters, ReallocationDropsTheSprings)
{
    Simulation sim;
    sim.allocateParticles();
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    for (int i = 0; i < 3; ++i) sim.step();
    ASSERT_FALSE(sim.springs.empty());
    const std::vector<Particle*> old = sim.particles;
    sim.allocateParticles();
    EXPECT_TRUE(sim.springs.empty());
    EXPECT_TRUE(sim.particles.empty());
    ASSERT_EQ(sim.pool.size(), 256u);
    EXPECT_EQ(sim.pool.front()->id, 0);
    for (const Particle* p : old) EXPECT_TRUE(p->springs.empty());
}

// Each id reaches its own parameter and nothing else.
TEST(Parameters, EachIdSetsOnlyItsParameter)
{
    for (int id = 0; id <= 25; ++id) {
        Simulation sim;
        std::vector<double> expected = parameters(sim);
        sim.setParameter(id, 3.0);
        expected[id] = 3.0;
        EXPECT_EQ(parameters(sim), expected) << "ControlId " << id;
    }
}

TEST(Parameters, IntegersTruncateAndFlagsKeepTheLow8Bits)
{
    struct Case {
        int id;
        double value;
        double stored;
    };
    const Case cases[] = {
        {12, 7.9, 7},
        {12, -2.5, -2},
        {12, 4294967298.0, 2},  // rate: low 32 bits
        {13, 1.0, 1},
        {13, 0.0, 0},
        {13, 0.99, 0},  // paused
        {16, 256.0, 0},
        {16, 257.5, 1},
        {16, -1.0, 255},  // mcEnabled
        {17, 0.0, 0},
        {22, 2.0, 2},             // cubeMapping, collisionEnabled
        {12, std::nan(""), 0},    // not a number: defined, 0
        {4, 0.5f, double(0.5f)},  // a double takes the value unchanged
    };
    for (const Case& c : cases) {
        Simulation sim;
        sim.setParameter(c.id, c.value);
        EXPECT_EQ(parameters(sim)[c.id], c.stored) << "id " << c.id << " value " << c.value;
    }
}

TEST(Parameters, IdsOutsideTheTableChangeNothing)
{
    for (int id : {-1, 26, 9999}) {
        Simulation sim;
        const std::vector<double> before = parameters(sim);
        sim.setParameter(id, 5.0);
        EXPECT_EQ(parameters(sim), before) << "id " << id;
        EXPECT_EQ(sim.sphereCenter.y, 1.2);
        EXPECT_EQ(sim.floorEnabled, 0) << "id " << id;  // the floor's row is not a ControlId
    }
}

// The table's rows reach the members the ControlIds name (read back by the
// fixture's own list), and the floor's row after them reaches the floor,
// stored as a flag, without touching any other parameter.
TEST(Parameters, TheTableReadsAndWritesEachMemberAndTheFloor)
{
    Simulation sim;
    for (int id = 0; id < CONTROL_COUNT; ++id) applyParameter(sim, id, id + 0.5);
    const std::vector<double> stored = parameters(sim);
    for (int id = 0; id < CONTROL_COUNT; ++id) {
        EXPECT_EQ(parameterValue(sim, PARAMETERS[id]), stored[id]) << PARAMETERS[id].name;
        const double expected = PARAMETERS[id].type == ParameterType::Real ? id + 0.5 : id;
        EXPECT_EQ(stored[id], expected) << PARAMETERS[id].name;
    }

    EXPECT_EQ(sim.floorEnabled, 0);
    EXPECT_STREQ(PARAMETERS[PARAMETER_FLOOR].label, "Floor");
    for (const auto& [value, floor] : {std::pair{1.0, 1}, {257.0, 1}, {0.5, 0}, {2.0, 2}}) {
        applyParameter(sim, PARAMETER_FLOOR, value);
        EXPECT_EQ(sim.floorEnabled, floor) << value;
        EXPECT_EQ(parameterValue(sim, PARAMETERS[PARAMETER_FLOOR]), floor);
    }
    EXPECT_EQ(parameters(sim), stored);
    applyParameter(sim, PARAMETER_COUNT, 1.0);  // past the table: nothing
    EXPECT_EQ(parameters(sim), stored);
}

// A value the step cannot use is refused with one line naming the
// parameter, the value and the reason, and the old value stays; a usable
// one, however extreme, is taken. Integers and flags take any value.
TEST(Parameters, ValuesTheStepCannotUseAreRefusedAndTheOldValueStays)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        int id;
        double value;
        const char* line;  // what stderr says; null when the value is taken
    };
    const Case cases[] = {
        {CONTROL_CUBE_SPACING, nan, "viscofluid: cubeSpacing nan: not a finite number; it stays 0.7\n"},
        {CONTROL_CUBE_SPACING, 0.0, "viscofluid: cubeSpacing 0: a grid step must be 0.001 or more; it stays 0.7\n"},
        {CONTROL_CUBE_SPACING, -0.0, "viscofluid: cubeSpacing -0: a grid step must be 0.001 or more; it stays 0.7\n"},
        {CONTROL_CUBE_SPACING, -1.0, "viscofluid: cubeSpacing -1: a grid step must be 0.001 or more; it stays 0.7\n"},
        {CONTROL_CUBE_SPACING, 1e-45,
         "viscofluid: cubeSpacing 1e-45: a grid step must be 0.001 or more; it stays 0.7\n"},
        {CONTROL_CUBE_SPACING, 0.000999,
         "viscofluid: cubeSpacing 0.000999: a grid step must be 0.001 or more; it stays 0.7\n"},
        {CONTROL_CUBE_SPACING, 0.001, nullptr},
        {CONTROL_CUBE_SPACING, 1e30, nullptr},
        {CONTROL_CUBE_SPACING, inf, "viscofluid: cubeSpacing inf: not a finite number; it stays 0.7\n"},
        {CONTROL_MC_RESOLUTION, 0.0, "viscofluid: mcResolution 0: a grid step must be 0.001 or more; it stays 0.1\n"},
        {CONTROL_MC_RESOLUTION, -inf, "viscofluid: mcResolution -inf: not a finite number; it stays 0.1\n"},
        {CONTROL_MC_RESOLUTION, 0.02, nullptr},
        {CONTROL_GRAVITY, nan, "viscofluid: gravity nan: not a finite number; it stays 0\n"},
        {CONTROL_GRAVITY, -inf, "viscofluid: gravity -inf: not a finite number; it stays 0\n"},
        {CONTROL_GRAVITY, -1e30, nullptr},
        {CONTROL_H, inf, "viscofluid: h inf: not a finite number; it stays 0.8\n"},
        {CONTROL_DT, nan, "viscofluid: dt nan: not a finite number; it stays 1\n"},
        {CONTROL_DT, 0.0, nullptr},  // not a grid step: what 0 does is the step's business
        {CONTROL_VEL_AMP, inf, "viscofluid: velAmp inf: not a finite number; it stays 0.01\n"},
        {CONTROL_RATE, inf, nullptr},   // truncated, saturating
        {CONTROL_PAUSED, nan, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PARAMETERS[c.id].name) + " " + std::to_string(c.value));
        Simulation sim;
        std::vector<double> expected = parameters(sim);
        ::testing::internal::CaptureStderr();
        sim.setParameter(c.id, c.value);
        const std::string line = ::testing::internal::GetCapturedStderr();
        if (c.line) {
            EXPECT_EQ(line, c.line);
        } else {
            EXPECT_EQ(line, "");
            applyParameter(sim, c.id, c.value);  // what was taken, as the table stores it
            expected = parameters(sim);
        }
        EXPECT_EQ(parameters(sim), expected);
    }
}

// A refused grid step leaves the physics on: the liquid keeps its springs.
TEST(Parameters, ARefusedGridStepKeepsTheLiquidTogether)
{
    Simulation sim;
    sim.allocateParticles();
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    ::testing::internal::CaptureStderr();
    sim.setParameter(CONTROL_CUBE_SPACING, std::nan(""));
    ::testing::internal::GetCapturedStderr();
    for (int i = 0; i < 3; ++i) sim.step();
    EXPECT_EQ(sim.cubeSpacing, 0.7);
    EXPECT_FALSE(sim.springs.empty());
}

}  // namespace
