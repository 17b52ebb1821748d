// The marching-cubes tables: the edge table against its rule, and every row of
// the triangle table for its edges, its orientation and its closure, each
// checked on a unit cube.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "surface/marching_cubes_tables.h"

namespace {

bool inside(int c, int corner) { return (c >> corner & 1) != 0; }

// The triangles of row c, as triples of edge numbers.
std::vector<std::array<int, 3>> trianglesOf(int c)
{
    std::vector<std::array<int, 3>> out;
    for (int t = 0; t < 16 && triangleTable[c][t] != -1; t += 3)
        out.push_back({triangleTable[c][t], triangleTable[c][t + 1], triangleTable[c][t + 2]});
    return out;
}

struct P3 {
    double x, y, z;
};
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Corner n of the unit cube in world axes (x, y, z).
P3 cornerAt(int n) { return {double(cornerOffsets[n][0]), double(cornerOffsets[n][1]), double(cornerOffsets[n][2])}; }
P3 edgeMidpoint(int e)
{
    const P3 a = cornerAt(edgeCorners[e][0]), b = cornerAt(edgeCorners[e][1]);
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

// The six faces, each as its four corners in order around it.
const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

bool edgeOnFace(int e, const int* face)
{
    int hits = 0;
    for (int q = 0; q < 4; ++q)
        if (face[q] == edgeCorners[e][0] || face[q] == edgeCorners[e][1]) ++hits;
    return hits == 2;
}

}  // namespace

TEST(EdgeTable, SetsExactlyTheEdgesWhoseCornersDiffer)
{
    for (int c = 0; c < 256; ++c) {
        int expected = 0;
        for (int e = 0; e < 12; ++e)
            if (inside(c, edgeCorners[e][0]) != inside(c, edgeCorners[e][1])) expected |= 1 << e;
        EXPECT_EQ(edgeTable[c], expected) << "case " << c;
        EXPECT_EQ(edgeTable[255 - c], edgeTable[c]) << "case " << c;
    }
    const int firstSixteen[16] = {0x0,   0x109, 0x203, 0x30a, 0x406, 0x50f, 0x605, 0x70c,
                                  0x80c, 0x905, 0xa0f, 0xb06, 0xc0a, 0xd03, 0xe09, 0xf00};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(edgeTable[c], firstSixteen[c]) << "case " << c;
}

TEST(TriangleTable, RowsListTheCrossedEdgesAndEndWithMinusOne)
{
    for (int c = 0; c < 256; ++c) {
        int t = 0;
        while (t < 16 && triangleTable[c][t] != -1) ++t;
        ASSERT_LT(t, 16) << "row " << c << " has no ending -1";
        EXPECT_EQ(t % 3, 0) << "row " << c;
        for (int rest = t; rest < 16; ++rest) EXPECT_EQ(triangleTable[c][rest], -1) << "row " << c;

        int used = 0;
        for (const auto& tri : trianglesOf(c)) {
            for (int e : tri) {
                ASSERT_GE(e, 0);
                ASSERT_LT(e, 12);
                used |= 1 << e;
            }
            EXPECT_TRUE(tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2]) << "row " << c;
        }
        EXPECT_EQ(used, edgeTable[c]) << "row " << c;
    }

    EXPECT_EQ(triangleTable[0][0], -1);
    EXPECT_EQ(triangleTable[255][0], -1);
    const std::vector<std::pair<int, std::vector<int>>> known = {
        {1, {0, 8, 3}}, {2, {0, 1, 9}}, {3, {1, 8, 3, 9, 8, 1}}, {7, {2, 8, 3, 2, 10, 8, 10, 9, 8}}, {254, {0, 3, 8}},
    };
    for (const auto& [c, entries] : known) {
        for (size_t t = 0; t < entries.size(); ++t) EXPECT_EQ(triangleTable[c][t], entries[t]) << "row " << c;
        EXPECT_EQ(triangleTable[c][entries.size()], -1) << "row " << c;
    }
}

// With inside corners at 1 and outside at 0 and the level at 1/2, the vertices
// sit at the edge midpoints. Each triangle's winding normal must point from
// the inside ends of its three edges toward their outside ends.
TEST(TriangleTable, EveryTriangleWindsCounterClockwiseSeenFromOutside)
{
    for (int c = 0; c < 256; ++c) {
        for (const auto& tri : trianglesOf(c)) {
            const P3 a = edgeMidpoint(tri[0]), b = edgeMidpoint(tri[1]), d = edgeMidpoint(tri[2]);
            const P3 n = cross(b - a, d - a);
            double outward = 0.0;
            for (int e : tri) {
                int in = edgeCorners[e][0], out = edgeCorners[e][1];
                if (!inside(c, in)) std::swap(in, out);
                outward += dot(n, cornerAt(out) - cornerAt(in));
            }
            EXPECT_GT(outward, 0.0) << "row " << c << " triangle " << tri[0] << " " << tri[1] << " " << tri[2];
        }
    }
}

// Within a cell the triangles form a consistently wound sheet whose rim runs
// over the cube faces. Where a face has two diagonal corners inside and the
// other two outside, the sheet cuts off each inside corner; since that rule
// depends on the face alone, the cell sharing the face draws the same rim and
// the surface closes across cells.
TEST(TriangleTable, EachCaseIsASheetThatMeetsItsNeighbours)
{
    for (int c = 0; c < 256; ++c) {
        std::map<std::pair<int, int>, int> directed;
        for (const auto& tri : trianglesOf(c))
            for (int s = 0; s < 3; ++s) ++directed[{tri[s], tri[(s + 1) % 3]}];

        std::map<int, int> rimBalance;
        std::set<std::pair<int, int>> rim;
        for (const auto& [seg, count] : directed) {
            EXPECT_EQ(count, 1) << "row " << c << " repeats segment " << seg.first << "-" << seg.second;
            if (directed.count({seg.second, seg.first})) continue;  // shared inside the cell
            bool onAFace = false;
            for (const auto& face : faces) onAFace |= edgeOnFace(seg.first, face) && edgeOnFace(seg.second, face);
            EXPECT_TRUE(onAFace) << "row " << c << " leaves segment " << seg.first << "-" << seg.second << " open";
            ++rimBalance[seg.first];
            --rimBalance[seg.second];
            rim.insert({std::min(seg.first, seg.second), std::max(seg.first, seg.second)});
        }
        for (const auto& [edge, balance] : rimBalance) EXPECT_EQ(balance, 0) << "row " << c << " rim at edge " << edge;

        for (const auto& face : faces) {
            const bool d0 = inside(c, face[0]), d1 = inside(c, face[1]);
            if (d0 == d1 || inside(c, face[2]) != d0 || inside(c, face[3]) != d1) continue;
            for (int q = 0; q < 4; ++q) {
                if (!inside(c, face[q])) continue;
                // the two face edges at this corner
                int cut[2], found = 0;
                for (int e = 0; e < 12; ++e)
                    if (edgeOnFace(e, face) && (edgeCorners[e][0] == face[q] || edgeCorners[e][1] == face[q]))
                        cut[found++] = e;
                ASSERT_EQ(found, 2);
                EXPECT_TRUE(rim.count({std::min(cut[0], cut[1]), std::max(cut[0], cut[1])}))
                    << "row " << c << " does not cut off corner " << face[q];
            }
        }
    }
}
