// PLY export, read back with a small PLY reader of the test's own: the
// header's lines, the parameters in its comments, the vertex and face
// counts, every value as a float in list order, and the faces' winding.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/ply_export.h"
#include "tests/sim/sim_fixture.h"

namespace {

// A binary little-endian PLY file as the reader understood it: the header's
// lines, and per element its property names and its rows (a list property
// gives its count, then its items).
struct PlyFile {
    std::vector<std::string> header;  // every line up to "end_header", without line ends
    struct Element {
        std::string name;
        // The number of rows the header declares. After a successful read, rows holds exactly this
        // many entries.
        size_t count = 0;
        std::vector<std::string> properties;  // "float x", "list uchar int vertex_indices"
        std::vector<std::vector<double>> rows;
    };
    std::vector<Element> elements;
    // The length of the data after the end_header line. It is set only once every element has been
    // read, so it stays 0 when reading fails.
    size_t bodyBytes = 0;

    const Element* element(const std::string& name) const
    {
        for (const Element& e : elements)
            if (e.name == name) return &e;
        return nullptr;
    }
    std::vector<std::string> comments() const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the line's start, so this is a
        // prefix test. The prefix is 8 characters long, which is what substr drops.
        for (const std::string& line : header)
            if (line.rfind("comment ", 0) == 0) out.push_back(line.substr(8));
        return out;
    }
};

size_t sizeOf(const std::string& type)
{
    // A size of 0 marks a type the reader does not know. readPly has to test for it before it
    // calls valueAt, which would otherwise read no bytes and return 0 as a float.
    if (type == "uchar" || type == "char") return 1;
    if (type == "int" || type == "uint" || type == "float") return 4;
    return 0;
}

// Reads one little-endian value of `type` at `at`.
double valueAt(const std::string& bytes, size_t at, const std::string& type)
{
    uint32_t u = 0;
    // Goes from the last byte to the first, so the result does not depend on the byte order of the
    // machine running the test. The bytes 00 00 80 3f build up as 3f, 3f80, 3f8000, 3f800000,
    // which is the float 1.0. The cast to uint8_t keeps a byte of 80 or more from being
    // sign-extended over the bits already gathered.
    for (size_t i = sizeOf(type); i-- > 0;) u = (u << 8) | static_cast<uint8_t>(bytes[at + i]);
    if (type == "uchar" || type == "uint") return u;
    // The narrowing restores the sign: the byte ff arrives here as 255 and leaves as -1.
    if (type == "char") return static_cast<int8_t>(u);
    if (type == "int") return static_cast<int32_t>(u);
    // What is left is a float, whose bits are copied as they are; a numeric conversion would turn
    // the pattern 3f800000 into 1065353216.
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Empty string when the bytes are a file the reader understands.
std::string readPly(const std::string& bytes, PlyFile& ply)
{
    // The one read position for header and body: the body starts right after the line end of
    // end_header.
    size_t at = 0;
    while (true) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos) return "no end_header";
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        // The search for line ends has to stop here, because a byte of the binary body may equal
        // '\n' by chance.
        if (line == "end_header") break;
        ply.header.push_back(line);
        // Each buffer has room for the 63 characters the formats allow and the terminating zero.
        char word[64] = {}, a[64] = {}, b[64] = {}, c[64] = {};
        unsigned long count = 0;
        // The order of the tests matters: a list line would also match the plain property format,
        // with "list" taken as the type and the count's type as the name.
        if (std::sscanf(line.c_str(), "element %63s %lu", word, &count) == 2) {
            ply.elements.push_back({word, count, {}, {}});
        } else if (std::sscanf(line.c_str(), "property list %63s %63s %63s", a, b, c) == 3) {
            // A property belongs to the element declared last, so there has to be one.
            if (ply.elements.empty()) return "property before element";
            ply.elements.back().properties.push_back(std::string("list ") + a + " " + b + " " + c);
        } else if (std::sscanf(line.c_str(), "property %63s %63s", a, b) == 2) {
            if (ply.elements.empty()) return "property before element";
            ply.elements.back().properties.push_back(std::string(a) + " " + b);
        }
    }
    const size_t bodyStart = at;
    // The body has no separators: elements follow in header order, row after row, with each row's
    // properties side by side. One wrong size or count therefore shifts everything behind it.
    for (PlyFile::Element& e : ply.elements) {
        for (size_t row = 0; row < e.count; ++row) {
            std::vector<double> values;
            for (const std::string& property : e.properties) {
                char a[64] = {}, b[64] = {}, c[64] = {};
                if (std::sscanf(property.c_str(), "list %63s %63s %63s", a, b, c) == 3) {
                    // Both types are checked before anything is read, since a size of 0 would
                    // leave the position where it was.
                    if (sizeOf(a) == 0 || sizeOf(b) == 0) return "unknown type in " + property;
                    if (at + sizeOf(a) > bytes.size()) return "file ends in " + e.name;
                    const double n = valueAt(bytes, at, a);
                    at += sizeOf(a);
                    // The count stays in the row ahead of its items, so a face with corners 0, 1
                    // and 2 becomes {3, 0, 1, 2}.
                    values.push_back(n);
                    for (int k = 0; k < static_cast<int>(n); ++k) {
                        if (at + sizeOf(b) > bytes.size()) return "file ends in " + e.name;
                        values.push_back(valueAt(bytes, at, b));
                        at += sizeOf(b);
                    }
                } else {
                    // Only the type is needed here: "float x" leaves "float" in a.
                    std::sscanf(property.c_str(), "%63s", a);
                    if (sizeOf(a) == 0) return "unknown type in " + property;
                    if (at + sizeOf(a) > bytes.size()) return "file ends in " + e.name;
                    values.push_back(valueAt(bytes, at, a));
                    at += sizeOf(a);
                }
            }
            e.rows.push_back(values);
        }
    }
    ply.bodyBytes = at - bodyStart;
    // Catches a header that declares too few rows; one that declares too many runs into the "file
    // ends in" returns above.
    if (at != bytes.size()) return "bytes left after the last element";
    return "";
}

// In ControlId order, the order in which parameters(sim) lists the values, because
// expectParticleHeader compares the two index by index.
const std::vector<std::string> PARAMETER_NAMES = {
    "gravity",
    "h",
    "dt",
    "gamma",
    "sigma",
    "beta",
    "alpha",
    "kSpring",
    "k",
    "kNear",
    "rho0",
    "cubeSpacing",
    "rate",
    "paused",
    "mcResolution",
    "mcIsoLevel",
    "mcEnabled",
    "cubeMapping",
    "particleRadius",
    "sphereRadius",
    "mu",
    "dStick",
    "collisionEnabled",
    "kStick",
    "posAmp",
    "velAmp",
};

// The header of a particle file: the format, a comment per parameter (name,
// then a value that reads back as the same double), six float properties.
void expectParticleHeader(const PlyFile& ply, const Simulation& sim)
{
    // A failed ASSERT leaves only this helper, not the test that called it. The callers go on to
    // use elements.at(), which throws if the element is not there.
    ASSERT_GE(ply.header.size(), 2u);
    EXPECT_EQ(ply.header[0], "ply");
    EXPECT_EQ(ply.header[1], "format binary_little_endian 1.0");
    std::vector<std::string> names;
    std::vector<double> values;
    for (const std::string& comment : ply.comments()) {
        const size_t space = comment.find(' ');
        const std::string name = comment.substr(0, space);
        // Comments that do not begin with a known name are passed over, so the header may hold
        // other remarks. Names are gathered in file order with repeats kept, so a missing, doubled
        // or misplaced parameter makes the list comparison fail.
        for (const std::string& known : PARAMETER_NAMES) {
            if (name != known) continue;
            names.push_back(name);
            values.push_back(std::strtod(comment.c_str() + space + 1, nullptr));
        }
    }
    EXPECT_EQ(names, PARAMETER_NAMES);
    const std::vector<double> expected = parameters(sim);
    // Bounded by both lists, since a failed EXPECT above does not stop the function. The bytes are
    // compared because == would accept 0.0 where -0.0 was stored.
    for (size_t i = 0; i < values.size() && i < expected.size(); ++i)
        EXPECT_EQ(std::memcmp(&values[i], &expected[i], sizeof(double)), 0)
            << names[i] << " reads back as " << values[i];
    ASSERT_EQ(ply.elements.size(), 1u);
    EXPECT_EQ(ply.elements[0].name, "vertex");
    EXPECT_EQ(ply.elements[0].properties,
              (std::vector<std::string>{"float x", "float y", "float z", "float vx", "float vy", "float vz"}));
}

TEST(PlyExport, ParticlesReadBackAsFloatsInListOrder)
{
    Simulation sim;
    sim.allocateParticles();
    // Values that only read back exactly with every digit.
    sim.setParameter(CONTROL_GRAVITY, 0.01f);
    sim.setParameter(CONTROL_H, 1.0 / 3.0);
    sim.setParameter(CONTROL_DT, 0.7);
    sim.setParameter(CONTROL_RATE, 7);
    sim.setParameter(CONTROL_COLLISION_ENABLED, 1);
    // Far below the range of a float, and zero if written with a fixed number of decimals, so the
    // text needs an exponent and the value must not pass through a float.
    sim.setParameter(CONTROL_K, 1e-300);
    // Equal to 0.0 under ==; only the byte comparison in expectParticleHeader sees a lost sign.
    sim.setParameter(CONTROL_MU, -0.0);
    for (int burst = 0; burst < 3; ++burst) {
        sim.emitParticles(frontCameraMatrix(), 0.3 * burst, 0.2);
        for (int i = 0; i < 4; ++i) sim.step();
    }
    // Fixes the number of particles, so that the loop over the rows cannot pass by having nothing
    // to compare.
    ASSERT_EQ(sim.particles.size(), 21u);

    PlyFile ply;
    ASSERT_EQ(readPly(particlesPly(sim), ply), "");
    expectParticleHeader(ply, sim);
    const PlyFile::Element& vertices = ply.elements.at(0);
    ASSERT_EQ(vertices.count, sim.particles.size());
    // Six floats of 4 bytes per particle: 21 * 24 = 504 bytes.
    EXPECT_EQ(ply.bodyBytes, 21u * 6 * 4);
    for (size_t i = 0; i < vertices.rows.size(); ++i) {
        const Particle* p = sim.particles[i];
        // Compared as floats: every value read is a float widened exactly.
        const std::vector<float> read(vertices.rows[i].begin(), vertices.rows[i].end());
        const std::vector<float> expected = {float(p->pos.x), float(p->pos.y), float(p->pos.z),
                                             float(p->vel.x), float(p->vel.y), float(p->vel.z)};
        EXPECT_EQ(read, expected) << "particle " << i << " (id " << p->id << ")";
    }
}

TEST(PlyExport, AnEmptySceneHasNoVerticesButItsParameters)
{
    Simulation sim;
    // Allocation fills the pool and leaves the particle list empty, so there is nothing to export
    // but the header.
    sim.allocateParticles();
    PlyFile ply;
    ASSERT_EQ(readPly(particlesPly(sim), ply), "");
    expectParticleHeader(ply, sim);
    EXPECT_EQ(ply.elements.at(0).count, 0u);
    EXPECT_EQ(ply.bodyBytes, 0u);
}

SurfaceTriangle triangleAt(double x, Vec4 normal)
{
    // For x = 2 the corners are (2, 1, 0), (2.5, 1, -0.25) and (2, 1.5, -0.5). All three get the
    // normal passed in, which need not be perpendicular to the triangle.
    SurfaceTriangle t;
    const double corners[3][2] = {{0, 0}, {0.5, 0}, {0, 0.5}};
    for (int k = 0; k < 3; ++k) {
        t.vertices[k].pos = Vec4{x + corners[k][0], 1.0 + corners[k][1], -0.25 * k, 1.0};
        t.vertices[k].normal = normal;
        t.vertices[k].value = 1.5;
    }
    return t;
}

void expectSurfaceHeader(const PlyFile& ply, size_t triangles)
{
    ASSERT_GE(ply.header.size(), 2u);
    EXPECT_EQ(ply.header[0], "ply");
    EXPECT_EQ(ply.header[1], "format binary_little_endian 1.0");
    ASSERT_EQ(ply.elements.size(), 2u);
    EXPECT_EQ(ply.elements[0].name, "vertex");
    // Vertices are not shared between triangles: each triangle brings its own three.
    EXPECT_EQ(ply.elements[0].count, 3 * triangles);
    EXPECT_EQ(ply.elements[0].properties,
              (std::vector<std::string>{"float x", "float y", "float z", "float nx", "float ny", "float nz"}));
    EXPECT_EQ(ply.elements[1].name, "face");
    EXPECT_EQ(ply.elements[1].count, triangles);
    EXPECT_EQ(ply.elements[1].properties, (std::vector<std::string>{"list uchar int vertex_indices"}));
    // A vertex takes 24 bytes and a face 13, one for the count and 12 for three indices. Seven
    // triangles give 7 * 72 + 7 * 13 = 595 bytes.
    EXPECT_EQ(ply.bodyBytes, 3 * triangles * 6 * 4 + triangles * (1 + 3 * 4));
    // Someone reading the file learns what a zero normal means.
    bool explained = false;
    for (const std::string& comment : ply.comments())
        explained = explained || comment.find("zero") != std::string::npos;
    EXPECT_TRUE(explained);
}

// Normals come out of unit length whatever their size, and as (0, 0, 0)
// when they have no length or no finite one.
TEST(PlyExport, SurfaceNormalsAreUnitOrZero)
{
    const double nan = std::nan("");
    struct Case {
        Vec4 normal, unit;
    };
    // The first normal has length 5, hence 0.6 and 0.8. In the second, w must stay out of the
    // length: with the 7 included, x would come out near -0.27. The squares of 1e-300 underflow to
    // zero and those of 1e300 overflow to infinity, so a plain root of the sum of squares would
    // fail both cases.
    const Case cases[] = {
        {{0, 3, 4, 0}, {0, 0.6, 0.8, 0}},
        {{-2, 0, 0, 7}, {-1, 0, 0, 0}},
        {{1e-300, 1e-300, 0, 0}, {std::sqrt(0.5), std::sqrt(0.5), 0, 0}},
        {{1e300, -1e300, 0, 0}, {std::sqrt(0.5), -std::sqrt(0.5), 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{nan, 1, 0, 0}, {0, 0, 0, 0}},
        {{HUGE_VAL, 1, 0, 0}, {0, 0, 0, 0}},
    };
    std::vector<SurfaceTriangle> triangles;
    // The case number is also the x offset, so a triangle written in the wrong place shows in its
    // positions.
    for (size_t i = 0; i < std::size(cases); ++i) triangles.push_back(triangleAt(double(i), cases[i].normal));

    PlyFile ply;
    ASSERT_EQ(readPly(surfacePly(triangles), ply), "");
    expectSurfaceHeader(ply, triangles.size());
    const std::vector<std::vector<double>>& rows = ply.elements.at(0).rows;
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::vector<double>& row = rows.at(3 * i + k);
            const Vec4& pos = triangles[i].vertices[k].pos;
            EXPECT_EQ(row[0], float(pos.x));
            EXPECT_EQ(row[1], float(pos.y));
            EXPECT_EQ(row[2], float(pos.z));
            // The tolerance covers rounding to float, at most about 3e-8 for values below 1. A NaN
            // in the file fails too, as it is not near anything.
            EXPECT_NEAR(row[3], cases[i].unit.x, 1e-7) << "case " << i;
            EXPECT_NEAR(row[4], cases[i].unit.y, 1e-7) << "case " << i;
            EXPECT_NEAR(row[5], cases[i].unit.z, 1e-7) << "case " << i;
        }
    }
}

// An extracted surface: one face per triangle, listing its three vertices
// in drawing order, so each face turns counter-clockwise round the outward
// normals as the triangle does.
TEST(PlyExport, SurfaceFacesKeepTheTrianglesAndTheirWinding)
{
    Simulation sim;
    sim.allocateParticles();
    // Off in the start state, and needed for the step below to leave triangles to export.
    sim.setParameter(CONTROL_MC_ENABLED, 1);
    sim.setParameter(CONTROL_MC_RESOLUTION, 0.2);
    seedRandom(5);
    sim.emitParticles(frontCameraMatrix(), 0.0, 0.0);
    sim.step();
    // Without this an empty surface would pass: the loop would not run, and 0 outward faces would
    // equal 0 faces.
    ASSERT_GT(sim.triangles.size(), 50u);

    PlyFile ply;
    ASSERT_EQ(readPly(surfacePly(sim.triangles), ply), "");
    expectSurfaceHeader(ply, sim.triangles.size());
    const std::vector<std::vector<double>>& vertices = ply.elements.at(0).rows;
    const std::vector<std::vector<double>>& faces = ply.elements.at(1).rows;
    size_t outward = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        // Triangle 2 has to read {3, 6, 7, 8}. This is an ASSERT because the indices are used
        // below to look up vertices.
        ASSERT_EQ(faces[i], (std::vector<double>{3, double(3 * i), double(3 * i + 1), double(3 * i + 2)})) << i;
        for (int k = 0; k < 3; ++k) {
            const Vec4& pos = sim.triangles[i].vertices[k].pos;
            EXPECT_EQ(vertices[3 * i + k][0], float(pos.x));
            EXPECT_EQ(vertices[3 * i + k][1], float(pos.y));
            EXPECT_EQ(vertices[3 * i + k][2], float(pos.z));
        }
        // The face's own orientation, from its corners as the file lists them.
        const std::vector<double>& a = vertices[size_t(faces[i][1])];
        // Entry 0 of a face row is the count, so the corners are entries 1 to 3.
        const std::vector<double>& b = vertices[size_t(faces[i][2])];
        const std::vector<double>& c = vertices[size_t(faces[i][3])];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of the edges from a points to the side from which a, b, c run
        // counter-clockwise.
        const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        double along = 0;
        // Columns 3 to 5 hold the normal. Only the sign of the sum matters, so the three normals
        // are added without averaging. With corners (0,0,0), (1,0,0), (0,1,0) and normals (0,0,1)
        // the result is 3; swapping the last two corners gives -3.
        for (int d = 0; d < 3; ++d) along += cross[d] * (a[3 + d] + b[3 + d] + c[3 + d]);
        // A triangle without area gives 0 and is not counted, so it would fail the comparison
        // below.
        outward += along > 0 ? 1 : 0;
    }
    EXPECT_EQ(outward, faces.size());
}

// A surface of tens of thousands of triangles, whose bytes are stored in
// pieces on several threads: every vertex and every face in its place, the
// pieces' seams and the last, shorter piece included.
TEST(PlyExport, ALargeSurfaceListsEveryTriangleInOrder)
{
    // Matched by index with units below. Neighbouring triangles get different normals, so a shift
    // by one triangle shows in the normals as well as in x.
    const Vec4 normals[] = {{0, 3, 4, 0}, {-2, 0, 0, 7}, {0, 0, 0, 0}, {0, 0, 1e-300, 0}};
    const Vec4 units[] = {{0, 0.6, 0.8, 0}, {-1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}};
    std::vector<SurfaceTriangle> triangles;
    // The count is odd, so it cannot be divided evenly into pieces of an even size. Steps of 0.001
    // stay distinct as floats up to the last x of about 20.
    for (size_t i = 0; i < 20011; ++i) triangles.push_back(triangleAt(0.001 * double(i), normals[i % 4]));

    PlyFile ply;
    ASSERT_EQ(readPly(surfacePly(triangles), ply), "");
    expectSurfaceHeader(ply, triangles.size());
    const std::vector<std::vector<double>>& vertices = ply.elements.at(0).rows;
    const std::vector<std::vector<double>>& faces = ply.elements.at(1).rows;
    for (size_t i = 0; i < triangles.size(); ++i) {
        // ASSERT rather than EXPECT: one misplaced piece would otherwise report thousands of
        // failures.
        ASSERT_EQ(faces[i], (std::vector<double>{3, double(3 * i), double(3 * i + 1), double(3 * i + 2)})) << i;
        for (int k = 0; k < 3; ++k) {
            const Vec4& pos = triangles[i].vertices[k].pos;
            const Vec4& unit = units[i % 4];
            const std::vector<double>& row = vertices[3 * i + k];
            ASSERT_EQ(row.size(), 6u);
            for (int d = 0; d < 3; ++d)
                ASSERT_EQ(row[d], float((&pos.x)[d])) << "triangle " << i << ", vertex " << k;
            for (int d = 0; d < 3; ++d)
                ASSERT_NEAR(row[3 + d], (&unit.x)[d], 1e-7) << "triangle " << i << ", vertex " << k;
        }
    }
}

TEST(PlyExport, AnEmptySurfaceHasNoVerticesAndNoFaces)
{
    PlyFile ply;
    // Both elements are still declared, with a count of 0, and the remark about zero normals is
    // still expected.
    ASSERT_EQ(readPly(surfacePly({}), ply), "");
    expectSurfaceHeader(ply, 0);
}

}  // namespace
