// Values at a surface's vertices from the points' values: the field-weighted
// mean of the points within h (against a plain sum over every point, written
// here), and the nearest point's value where none reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "surface/vertex_values.h"

namespace {

// Checks valuesAtVertices against a brute-force answer and against literal values.
// plainWeightedMean visits every point, weighs those with r < h by (1 - r / h) squared and divides
// the weighted sum by the total weight. With no point in reach that is 0 / 0, so the first test
// places each vertex near a point, and the second covers the vertices out of reach without calling
// it.
double plainWeightedMean(const std::vector<Vec4>& points, const std::vector<float>& values, double h, const Vec4& v)
{
    double w = 0.0, s = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double dx = v.x - points[i].x, dy = v.y - points[i].y, dz = v.z - points[i].z;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (r >= h) continue;
        w += (1 - r / h) * (1 - r / h);
        s += (1 - r / h) * (1 - r / h) * values[i];
    }
    return s / w;
}

TEST(VertexValues, AreTheFieldWeightedMeanOfThePointsWithinReach)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> in(-2.0, 2.0);
    std::vector<Vec4> points;
    std::vector<float> values;
    for (int i = 0; i < 300; ++i) {
        points.push_back({in(random), in(random) * 0.5, in(random), 1});
        values.push_back(static_cast<float>(i % 17));
    }
    std::vector<SurfaceTriangle> triangles(40);
    for (SurfaceTriangle& t : triangles)
        for (FieldSample& v : t.vertices) {
            const Vec4& near = points[random() % points.size()];
            // The offset is about 0.27 long, below the reach of 0.8, so at least this point counts
            // and the plain mean never divides by zero.
            v.pos = {near.x + 0.1, near.y - 0.2, near.z + 0.15, 1};
        }
    std::vector<float> out;
    valuesAtVertices(points, values, 0.8, triangles, out);
    ASSERT_EQ(out.size(), 120u);
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[3 * t + k], plainWeightedMean(points, values, 0.8, triangles[t].vertices[k].pos), 1e-4);
}

TEST(VertexValues, AVertexOutOfReachTakesTheNearestPointsValue)
{
    const std::vector<Vec4> points = {{0, 0, 0, 1}, {3, 0, 0, 1}};
    const std::vector<float> values = {1.0f, 5.0f};
    SurfaceTriangle t;
    // Distances to the two points are 2 and 5, then 2 and 1, then about 3.04 and 0.5. Only the
    // last vertex has a point within 0.8, and the mean of that single point is its own value, 5.
    t.vertices[0].pos = {-2, 0, 0, 1};
    t.vertices[1].pos = {2.0, 0, 0, 1};
    t.vertices[2].pos = {3, 0.5, 0, 1};
    std::vector<float> out;
    valuesAtVertices(points, values, 0.8, {t}, out);
    EXPECT_EQ(out, (std::vector<float>{1.0f, 5.0f, 5.0f}));
    // out still holds three values from the call above, so this also shows that they are replaced.
    valuesAtVertices({}, {}, 0.8, {t}, out);
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

}  // namespace
