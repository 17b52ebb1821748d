// The Simulation's start state, setParameter's mapping of ControlIds and
// the parameter table behind it.
#include <cmath>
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

}  // namespace
