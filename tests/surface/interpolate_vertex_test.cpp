// The vertex on a crossed cell edge: the snapping rules with their 1e-7
// tolerance, and the linear interpolation of position and normal.
#include <gtest/gtest.h>

#include <cstring>

#include "surface/marching_cubes.h"

namespace {

FieldSample sample(double value, Vec4 normal, Vec4 pos)
{
    FieldSample s;
    s.value = value;
    s.normal = normal;
    s.pos = pos;
    return s;
}

bool sameBits(const FieldSample& a, const FieldSample& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(InterpolateVertex, SnapsToAnEndWithinTheTolerance)
{
    const FieldSample a = sample(1.0, {1, 2, 3, 7}, {0.5, 0.25, -1, 9});
    const FieldSample b = sample(2.0, {-1, 0, 4, 8}, {0.75, 0.25, -1, 6});
    struct Case {
        const char* what;
        double iso;
        FieldSample a, b;
        const FieldSample* expected;  // nullptr: interpolated
    };
    const FieldSample zero = sample(0.0, {1, 1, 1, 0}, {0, 0, 0, 0});
    const FieldSample one = sample(1.0, {2, 2, 2, 0}, {1, 1, 1, 0});
    FieldSample nearA = b;
    nearA.value = 1.0 + 0.5e-7;  // a and b within 1e-7 of each other
    const Case cases[] = {
        {"level within 1e-7 of a", 1.0 + 0.9e-7, a, b, &a},
        {"level within 1e-7 of b", 2.0 - 0.9e-7, a, b, &b},
        {"level equal to a", 1.0, a, b, &a},
        {"level near both: a wins", 1.0, a, nearA, &a},
        {"ends within 1e-7, level away from both", 5.0, a, nearA, &a},
        {"level exactly 1e-7 from a is not within", 1e-7, zero, one, nullptr},
    };
    for (const Case& c : cases) {
        const FieldSample v = interpolateVertex(c.iso, c.a, c.b);
        if (c.expected) {
            EXPECT_TRUE(sameBits(v, *c.expected)) << c.what;
        } else {
            EXPECT_FALSE(sameBits(v, c.a)) << c.what;
            EXPECT_FALSE(sameBits(v, c.b)) << c.what;
        }
    }
}

TEST(InterpolateVertex, InterpolatesPositionAndNormalLinearly)
{
    // mu = (1.5 - 1) / (3 - 1) = 1/4, every product and sum exact.
    const FieldSample a = sample(1.0, {4, -8, 0, 0}, {0, 1, 2, 0});
    const FieldSample b = sample(3.0, {0, 8, 16, 0}, {4, 9, -2, 0});
    const FieldSample v = interpolateVertex(1.5, a, b);
    EXPECT_EQ(v.pos.x, 1.0);
    EXPECT_EQ(v.pos.y, 3.0);
    EXPECT_EQ(v.pos.z, 1.0);
    EXPECT_EQ(v.normal.x, 3.0);
    EXPECT_EQ(v.normal.y, -4.0);
    EXPECT_EQ(v.normal.z, 4.0);

    // From the other end the same crossing is found: mu = 3/4 back from b.
    const FieldSample w = interpolateVertex(1.5, b, a);
    EXPECT_EQ(w.pos.x, 1.0);
    EXPECT_EQ(w.normal.z, 4.0);
}
