// The drawing of the liquid and the obstacle: spheres where the active
// particles are, the surface's triangles as given (mirrored or plain), the
// obstacle last in its own colour, and the state left on return.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/fluid_drawing.h"
#include "tests/render/feedback.h"
#include "tests/render/gl_test_window.h"

namespace {

struct Colour {
    float r, g, b, a;
};
const Colour BLUE{0.1f, 0.2f, 1.0f, 1.0f}, WHITE{1, 1, 1, 1}, PINK{1.0f, 0.4f, 1.0f, 1.0f};
// Four different values, so that a coordinate that was generated or put in the wrong place shows
// up in the comparisons.
const float TEX_COORD[4] = {0.25f, 0.5f, 0.75f, 1.0f};  // the current one, as the test leaves it

bool colourIs(const FeedbackVertex& v, Colour c)
{
    return std::fabs(v.r - c.r) < 1e-5f && std::fabs(v.g - c.g) < 1e-5f && std::fabs(v.b - c.b) < 1e-5f &&
           std::fabs(v.a - c.a) < 1e-5f;
}

float distance(const FeedbackVertex& v, const Vec4& centre)
{
    return static_cast<float>(std::sqrt((v.x - centre.x) * (v.x - centre.x) + (v.y - centre.y) * (v.y - centre.y) +
                                        (v.z - centre.z) * (v.z - centre.z)));
}

// The tests draw the global simulation, so SetUp puts the fields they rely on into a known state.
// A test adds its particles with addParticle, hands them over with one publish, then draws.
class FluidDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        openTestWindow();
        // Undone by glPopAttrib in TearDown. Texture images are not part of the attribute stack,
        // so the grey faces set below stay behind.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        useWorldView();
        // Unlit, so that feedback reports the current colour; every face kept.
        glDisable(GL_LIGHTING);
        // A culled polygon leaves nothing in the feedback buffer, so the polygon counts would
        // otherwise depend on winding.
        glDisable(GL_CULL_FACE);
        // The triangles below have normals of length 2 and 5; the expected texture coordinates are
        // those of unit normals.
        glEnable(GL_NORMALIZE);
        // This only chooses how coordinates are generated. Switching the generation on is left to
        // the drawing code, which is what the tests look at.
        for (GLenum coordinate : {GL_S, GL_T, GL_R}) glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
        // A complete (1 x 1) cube map: OpenGL generates coordinates only for
        // a texture unit that can sample.
        const GLubyte grey[3] = {128, 128, 128};
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, grey);
        // The default minifying filter uses mipmaps, and with level 0 alone the cube map would
        // count as incomplete.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexCoord4fv(TEX_COORD);

        simulation.particles.clear();
        simulation.triangles.clear();
        simulation.mcEnabled = 0;
        simulation.cubeMapping = 1;
        simulation.collisionEnabled = 0;
        simulation.particleRadius = 0.15;
        simulation.sphereCenter = {0.3, 1.2, -0.2, 0};
        simulation.sphereRadius = 0.8;
    }
    // The simulation holds pointers into records, which dies with the fixture, so the list is
    // emptied here.
    void TearDown() override
    {
        simulation.particles.clear();
        simulation.triangles.clear();
        glPopAttrib();
    }

    // Only stores the particle; the simulation does not see it until publish.
    Particle* addParticle(double x, double y, double z, int32_t active)
    {
        records.push_back(Particle{});
        records.back().pos = {x, y, z, 1};
        records.back().active = active;
        return &records.back();
    }
    // Appends a pointer to every record, so a second call in one test would hand over the earlier
    // particles twice.
    void publish()
    {
        for (Particle& p : records) simulation.particles.push_back(&p);
    }

    // A right triangle with legs of 0.5 in a plane of constant z, with its right angle at the
    // given point. The normal is stored as given, neither normalised nor related to the triangle's
    // plane.
    static SurfaceTriangle triangle(double x, double y, double z, Vec4 normal)
    {
        SurfaceTriangle t;
        const double offsets[3][2] = {{0, 0}, {0.5, 0}, {0, 0.5}};
        for (int k = 0; k < 3; ++k) {
            t.vertices[k].pos = {x + offsets[k][0], y + offsets[k][1], z, 0};
            t.vertices[k].normal = normal;
        }
        return t;
    }

    std::list<Particle> records;  // stable addresses
};

TEST_F(FluidDrawing, ParticlesAreBlueSpheresOfTheirRadiusWhereTheActiveOnesAre)
{
    addParticle(-1.0, 0.5, 0.0, 1);
    addParticle(1.0, -0.5, 0.5, 1);
    addParticle(0.0, 2.0, 0.0, 0);   // in the pool's state: skipped
    addParticle(0.0, -2.0, 0.0, 2);  // not exactly 1: skipped
    publish();
    const auto polygons = onlyPolygons(captureFeedback([] { drawFluid(simulation); }));
    ASSERT_FALSE(polygons.empty());

    const Vec4 a = records.front().pos, b = std::next(records.begin())->pos;
    int aroundA = 0, aroundB = 0;
    float farthestA = 0, farthestB = 0;
    for (const FeedbackPrimitive& polygon : polygons) {
        // The centres are about 2.29 apart and the radius is 0.15, so the first vertex is enough
        // to tell which sphere a polygon belongs to.
        const float da = distance(polygon.vertices[0], a), db = distance(polygon.vertices[0], b);
        (da < db ? aroundA : aroundB)++;
        for (const FeedbackVertex& v : polygon.vertices) {
            ASSERT_TRUE(colourIs(v, BLUE));
            // With the surface off, cube mapping changes nothing: no generated coordinates.
            ASSERT_EQ(v.s, TEX_COORD[0]);
            ASSERT_EQ(v.p, TEX_COORD[2]);
            if (da < db)
                farthestA = std::max(farthestA, distance(v, a));
            else
                farthestB = std::max(farthestB, distance(v, b));
        }
    }
    EXPECT_GT(aroundA, 0);
    // Both spheres are expected to be cut into the same number of polygons, whatever that number
    // is.
    EXPECT_EQ(aroundA, aroundB);
    // This also catches the particles to be skipped. If both were drawn, one would be counted to
    // each side and the counts would still agree, but the one at (0, 2, 0) lies about 1.80 from a,
    // far beyond 0.15.
    EXPECT_NEAR(farthestA, 0.15f, 1e-3f);
    EXPECT_NEAR(farthestB, 0.15f, 1e-3f);
}

class SurfaceDrawing : public FluidDrawing, public ::testing::WithParamInterface<int> {};

// A particle is published as well, so a count of exactly two polygons shows that no sphere was
// drawn beside the surface.
TEST_P(SurfaceDrawing, IsTheTriangleListAsGivenInsteadOfTheParticles)
{
    const bool mirrored = GetParam() != 0;
    simulation.mcEnabled = 1;
    simulation.cubeMapping = static_cast<uint8_t>(GetParam());
    addParticle(-1.0, 0.5, 0.0, 1);
    publish();
    // The normals are deliberately not of unit length: {3, 4, 0} has length 5 and must give the
    // coordinates 0.6, 0.8, 0. The modelview matrix is the identity, so eye space and world space
    // agree.
    simulation.triangles = {triangle(-1, -1, 0.5, {0, 0, 2, 0}), triangle(1, 1, -0.5, {3, 4, 0, 0})};

    const auto polygons = onlyPolygons(captureFeedback([] { drawFluid(simulation); }));
    // Fatal on failure, because the loop below indexes both polygons.
    ASSERT_EQ(polygons.size(), 2u);
    for (size_t t = 0; t < 2; ++t) {
        ASSERT_EQ(polygons[t].vertices.size(), 3u);
        // triangle() gives its three vertices the same normal, so the first one serves for all.
        const Vec4 n = simulation.triangles[t].vertices[0].normal;
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        for (int k = 0; k < 3; ++k) {
            const FeedbackVertex& v = polygons[t].vertices[k];
            const Vec4& expected = simulation.triangles[t].vertices[k].pos;
            EXPECT_NEAR(v.x, expected.x, 1e-4);
            EXPECT_NEAR(v.y, expected.y, 1e-4);
            EXPECT_NEAR(v.z, expected.z, 1e-4);
            EXPECT_TRUE(colourIs(v, mirrored ? WHITE : BLUE));
            if (mirrored) {  // looked up by the (eye-space, normalised) normal
                EXPECT_NEAR(v.s, n.x / length, 1e-5);
                EXPECT_NEAR(v.t, n.y / length, 1e-5);
                // The third texture coordinate, generated as GL_R, is the one that FeedbackVertex
                // calls p.
                EXPECT_NEAR(v.p, n.z / length, 1e-5);
            } else {
                // Compared exactly: with generation off, the current coordinate should come
                // through without any arithmetic on it.
                EXPECT_EQ(v.s, TEX_COORD[0]);
                EXPECT_EQ(v.t, TEX_COORD[1]);
                EXPECT_EQ(v.p, TEX_COORD[2]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CubeMapping, SurfaceDrawing, ::testing::Values(0, 1));

struct ObstacleCase {
    const char* name;
    uint8_t surface;  // with a particle when off, with no triangle when on
};

class ObstacleDrawing : public FluidDrawing, public ::testing::WithParamInterface<ObstacleCase> {};

// Feedback keeps the drawing order, so once a pink polygon has been seen, any polygon of another
// colour after it means that liquid came later.
TEST_P(ObstacleDrawing, ComesAfterTheLiquidInItsOwnColourWhereTheSphereIs)
{
    simulation.collisionEnabled = 1;
    // SetUp left the triangle list empty, so with the surface on the obstacle should be all there
    // is to draw, although a particle is published.
    simulation.mcEnabled = GetParam().surface;
    addParticle(-2.0, -2.0, 0.0, 1);
    publish();
    const auto polygons = onlyPolygons(captureFeedback([] { drawFluid(simulation); }));

    bool sawObstacle = false;
    float farthest = 0;
    for (const FeedbackPrimitive& polygon : polygons) {
        const bool obstacle = colourIs(polygon.vertices[0], PINK);
        if (!obstacle) {
            EXPECT_FALSE(sawObstacle) << "liquid drawn after the obstacle";
            EXPECT_FALSE(GetParam().surface) << "a sphere drawn with the surface on";
            continue;
        }
        sawObstacle = true;
        for (const FeedbackVertex& v : polygon.vertices)
            farthest = std::max(farthest, distance(v, simulation.sphereCenter));
    }
    EXPECT_TRUE(sawObstacle);
    // The sphere reaches up to y = 1.2 + 0.8 = 2.0, inside the viewed box of 3, so clipping does
    // not move its farthest vertices.
    EXPECT_NEAR(farthest, 0.8f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(LiquidModes, ObstacleDrawing,
                         ::testing::Values(ObstacleCase{"Spheres", 0}, ObstacleCase{"EmptySurface", 1}),
                         [](const ::testing::TestParamInfo<ObstacleCase>& info) { return info.param.name; });

// Every combination of surface, cube mapping and obstacle.
class DrawingState : public FluidDrawing, public ::testing::WithParamInterface<int> {};

// The parameter's three bits are the flags. For example 3 is a mirrored surface without obstacle
// and ends in white; 2 is cube mapping with the surface off, which has no effect on spheres and
// ends in blue; 5 has the obstacle and ends in pink.
TEST_P(DrawingState, MatrixIsRestoredTexturingIsOffAndTheLastColourStays)
{
    simulation.mcEnabled = (GetParam() & 1) != 0;
    simulation.cubeMapping = (GetParam() & 2) != 0;
    simulation.collisionEnabled = (GetParam() & 4) != 0;
    // A particle and a triangle are both supplied, so that either liquid mode has something to
    // draw and sets its colour.
    addParticle(0.5, 0.5, 0.5, 1);
    publish();
    simulation.triangles = {triangle(0, 0, 0, {0, 1, 0, 0})};

    // Away from the identity, a matrix that was reset instead of restored would be noticed. The
    // comparison below is exact, so undoing a translation by its opposite could fail through
    // rounding.
    glTranslatef(0.0f, -1.0f, -5.0f);
    glRotatef(33.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(-12.0f, 1.0f, 0.0f, 0.0f);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    // Differs from all three expected colours, alpha included, so a colour that was never set
    // cannot pass.
    glColor4f(0.7f, 0.7f, 0.7f, 0.3f);
    glEnable(GL_BLEND);  // as the scene has it
    drawFluid(simulation);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]) << i;
    for (GLenum capability : {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R})
        EXPECT_FALSE(glIsEnabled(capability)) << std::hex << capability;
    // The obstacle comes last and so decides first. White needs the surface and cube mapping
    // together.
    const Colour expected = simulation.collisionEnabled                        ? PINK
                            : (simulation.mcEnabled && simulation.cubeMapping) ? WHITE
                                                                               : BLUE;
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], expected.r);
    EXPECT_FLOAT_EQ(colour[1], expected.g);
    EXPECT_FLOAT_EQ(colour[2], expected.b);
    EXPECT_FLOAT_EQ(colour[3], expected.a);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The end of the range is excluded: 0 to 7, the eight combinations of three flags.
INSTANTIATE_TEST_SUITE_P(Flags, DrawingState, ::testing::Range(0, 8));

}  // namespace

// Coloured by a quantity, each sphere and each surface vertex takes the
// colour handed for it; colours that do not fit the scene leave the plain
// blue.
TEST_F(FluidDrawing, ColoursHandedPerParticleOrVertexReplaceTheBlue)
{
    addParticle(-1.0, 0.5, 0.0, 1);
    addParticle(1.0, -0.5, 0.5, 1);
    publish();
    // Three floats, red, green and blue, for each particle in the order of publishing: the first
    // red, the second green. Alpha is expected to come out as 1.
    const std::vector<float> particleColours = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    FluidLook look;
    // The look holds only a pointer, so the vector has to live until the drawing is done.
    look.particleColours = &particleColours;
    const auto spheres = onlyPolygons(captureFeedback([&] { drawFluid(simulation, look); }));
    ASSERT_FALSE(spheres.empty());
    const Vec4 a = records.front().pos, b = std::next(records.begin())->pos;
    for (const FeedbackPrimitive& polygon : spheres) {
        const bool nearA = distance(polygon.vertices[0], a) < distance(polygon.vertices[0], b);
        for (const FeedbackVertex& v : polygon.vertices)
            ASSERT_TRUE(colourIs(v, nearA ? Colour{1, 0, 0, 1} : Colour{0, 1, 0, 1}));
    }

    // Three floats where two particles need six. The whole list is then to be ignored, so even the
    // first sphere must be blue, not red.
    const std::vector<float> tooFew = {1.0f, 0.0f, 0.0f};
    look.particleColours = &tooFew;
    for (const FeedbackPrimitive& polygon : onlyPolygons(captureFeedback([&] { drawFluid(simulation, look); })))
        ASSERT_TRUE(colourIs(polygon.vertices[0], BLUE));

    // The look still points at the short particle list, which must not disturb the colours of the
    // surface.
    simulation.mcEnabled = 1;
    simulation.cubeMapping = 0;
    simulation.triangles = {triangle(-1, -1, 0.5, {0, 0, 2, 0})};
    // Nine floats for one triangle: its corners in order are red, green and blue.
    const std::vector<float> vertexColours = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    look.vertexColours = &vertexColours;
    const auto surface = onlyPolygons(captureFeedback([&] { drawFluid(simulation, look); }));
    ASSERT_EQ(surface.size(), 1u);
    EXPECT_TRUE(colourIs(surface[0].vertices[0], Colour{1, 0, 0, 1}));
    EXPECT_TRUE(colourIs(surface[0].vertices[1], Colour{0, 1, 0, 1}));
    EXPECT_TRUE(colourIs(surface[0].vertices[2], Colour{0, 0, 1, 1}));
}

// A picture that keeps the surface holds a copy of every triangle, byte for
// byte, whatever the simulation then does to its own: surfaces of one piece,
// of several with a short last one (copied on the pool), a smaller one after
// a larger, and none.
TEST(FluidPicture, KeepsACopyOfEveryTriangleThatOutlivesTheSimulations)
{
    Simulation sim{};
    sim.mcEnabled = 1;
    // One picture serves all the counts, so it has to grow from 5 to 30000 triangles and then
    // shrink to 16385 and to none, without keeping leftovers.
    FluidPicture picture;
    uint32_t seed = 99;
    for (const size_t count : {size_t{5}, size_t{30000}, size_t{8192 * 2 + 1}, size_t{0}}) {
        sim.triangles.assign(count, SurfaceTriangle{});
        for (SurfaceTriangle& t : sim.triangles)
            for (FieldSample& v : t.vertices) {
                // Unsigned arithmetic wraps modulo 2 to the 32nd, so the fixed seed gives the same
                // sequence in each run. The changing values make a piece copied to the wrong place
                // differ from what is expected.
                seed = seed * 1664525u + 1013904223u;
                v = FieldSample{double(seed), {double(seed >> 3), 1, 2, 0}, {3, double(seed >> 7), 4, 1}};
            }
        // Copied before the picture is taken, since the simulation's own triangles are overwritten
        // below.
        const std::vector<SurfaceTriangle> expected = sim.triangles;
        takeFluidPicture(sim, true, picture);
        // Overwriting and then halving the list exposes a picture that merely refers to the
        // simulation's triangles: it would show blank ones, and 2 instead of 5.
        std::fill(sim.triangles.begin(), sim.triangles.end(), SurfaceTriangle{});
        sim.triangles.resize(count / 2);
        ASSERT_EQ(picture.triangles->size(), count);
        // An empty vector may return a null pointer from data(), which memcmp does not accept even
        // for zero bytes.
        if (count > 0)
            EXPECT_EQ(std::memcmp(picture.triangles->data(), expected.data(), count * sizeof(SurfaceTriangle)), 0)
                << count << " triangles";
    }
}
