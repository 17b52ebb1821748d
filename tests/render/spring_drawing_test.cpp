// The springs as lines: one line per spring between its particles, blue when
// compressed, white at rest, red when stretched (in full at a strain of
// gamma), unlit and over what is drawn before; nothing without springs; the
// OpenGL state given back.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>

#include "render/spring_drawing.h"
#include "tests/render/feedback.h"
#include "tests/render/gl_test_window.h"

namespace {

// Checks the output of drawSprings from two sides: captured feedback primitives for geometry and
// colour, and back buffer pixels for what ends up visible. The tests share the global simulation,
// so the fixture empties it before and after each test and fills it with pointers to particles and
// springs that the fixture itself owns. Tests add particles first, then springs between the
// returned pointers, then draw. SetUp turns lighting and depth testing on, and the tests build on
// that state.
class SpringDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        openTestWindow();
        // Pushed before any state is changed, so that the pop in TearDown undoes it all. The
        // attribute stack does not hold matrix contents: a test's glTranslatef is not undone by
        // the pop.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        useWorldView();
        // The scene's state: lit, so that a lit line would not keep its colour.
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_DEPTH_TEST);
        simulation.particles.clear();
        simulation.springs.clear();
        // Set anew for each test, because the strain cases overwrite it in the shared simulation.
        simulation.gamma = 0.1;
    }
    void TearDown() override
    {
        // The simulation holds plain pointers into this fixture's lists, which die with the
        // fixture; clearing them here keeps the next test from seeing dangling ones.
        simulation.particles.clear();
        simulation.springs.clear();
        glPopAttrib();
    }

    Particle* addParticle(double x, double y, double z)
    {
        particles.push_back(Particle{});
        particles.back().pos = {x, y, z, 1};
        particles.back().active = 1;
        simulation.particles.push_back(&particles.back());
        return &particles.back();
    }
    void addSpring(Particle* a, Particle* b, double restLength)
    {
        springs.push_back(Spring{a, b, restLength});
        simulation.springs.push_back(&springs.back());
    }

    std::list<Particle> particles;  // stable addresses
    std::list<Spring> springs;
};

// One spring and the colour expected at both its ends. The strain is (length - restLength) /
// restLength, and its share of gamma, capped at 1, fades out the other channels. For length 0.84,
// rest length 0.8 and gamma 0.1 the strain is 0.05, half of gamma, so green and blue drop to 0.5.
struct StrainCase {
    const char* name;
    double length, restLength, gamma;
    float r, g, b;
};

class SpringColours : public SpringDrawing, public ::testing::WithParamInterface<StrainCase> {};

TEST_P(SpringColours, FollowTheStrainAsAShareOfGamma)
{
    const StrainCase& c = GetParam();
    simulation.gamma = c.gamma;
    Particle* a = addParticle(-1.0, 0.5, 0.2);
    // (0.6, 0.8) is a unit vector, so the particles lie exactly c.length apart, on a slant that
    // tests x and y together.
    Particle* b = addParticle(-1.0 + c.length * 0.6, 0.5 + c.length * 0.8, 0.2);
    addSpring(a, b, c.restLength);

    const auto all = captureFeedback([] { drawSprings(simulation); });
    const auto lines = onlyLines(all);
    // One primitive in all and one line among them: nothing but the line was drawn.
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    const FeedbackVertex* ends[2] = {&lines[0].vertices[0], &lines[0].vertices[1]};
    const Particle* at[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(ends[k]->x, at[k]->pos.x, 1e-4);
        EXPECT_NEAR(ends[k]->y, at[k]->pos.y, 1e-4);
        EXPECT_NEAR(ends[k]->z, at[k]->pos.z, 1e-4);
        EXPECT_NEAR(ends[k]->r, c.r, 1e-4);
        EXPECT_NEAR(ends[k]->g, c.g, 1e-4);
        EXPECT_NEAR(ends[k]->b, c.b, 1e-4);
        EXPECT_NEAR(ends[k]->a, 1.0f, 1e-6);
    }
}

// With gamma or the rest length at 0 the plain quotient would divide by zero; these cases expect
// the full colour for the direction of the strain instead.
INSTANTIATE_TEST_SUITE_P(Strains, SpringColours,
                         ::testing::Values(StrainCase{"AtRest", 0.8, 0.8, 0.1, 1, 1, 1},
                                           StrainCase{"CompressedByGamma", 0.72, 0.8, 0.1, 0, 0, 1},
                                           StrainCase{"CompressedByHalfGamma", 0.76, 0.8, 0.1, 0.5f, 0.5f, 1},
                                           StrainCase{"CompressedFarBeyondGamma", 0.1, 0.8, 0.1, 0, 0, 1},
                                           StrainCase{"StretchedByHalfGamma", 0.84, 0.8, 0.1, 1, 0.5f, 0.5f},
                                           StrainCase{"StretchedByGamma", 0.88, 0.8, 0.1, 1, 0, 0},
                                           StrainCase{"StretchedFarBeyondGamma", 1.6, 0.8, 0.1, 1, 0, 0},
                                           StrainCase{"StretchedWithAWiderGamma", 0.9, 0.6, 1.0, 1, 0.5f, 0.5f},
                                           StrainCase{"StretchedWithGammaZero", 0.81, 0.8, 0.0, 1, 0, 0},
                                           StrainCase{"CompressedWithGammaZero", 0.79, 0.8, 0.0, 0, 0, 1},
                                           StrainCase{"RestLengthZero", 0.3, 0.0, 0.1, 1, 0, 0}),
                         [](const ::testing::TestParamInfo<StrainCase>& info) { return info.param.name; });

TEST_F(SpringDrawing, EverySpringIsOneLineInListOrder)
{
    Particle* p[4] = {addParticle(0, 0, 0), addParticle(1, 0, 0), addParticle(1, 1, 0), addParticle(0, 1, 1)};
    addSpring(p[0], p[1], 1.0);
    // Runs from the higher index to the lower, so that swapped ends would show.
    addSpring(p[2], p[1], 1.0);
    // The ends are sqrt(2), about 1.41, apart: a strain of about 1.83, far beyond gamma 0.1.
    addSpring(p[3], p[0], 0.5);  // stretched: red
    const auto all = captureFeedback([] { drawSprings(simulation); });
    ASSERT_EQ(onlyLines(all).size(), 3u);
    ASSERT_EQ(all.size(), 3u);
    const Spring* order[3] = {&springs.front(), &*std::next(springs.begin()), &springs.back()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(all[i].vertices[0].x, order[i]->a->pos.x, 1e-4) << i;
        EXPECT_NEAR(all[i].vertices[0].y, order[i]->a->pos.y, 1e-4) << i;
        EXPECT_NEAR(all[i].vertices[1].x, order[i]->b->pos.x, 1e-4) << i;
        EXPECT_NEAR(all[i].vertices[1].z, order[i]->b->pos.z, 1e-4) << i;
    }
    // The two springs before it are at rest and white, so a green of 0 also tells the third from
    // them.
    EXPECT_NEAR(all[2].vertices[0].g, 0.0f, 1e-4);
}

TEST_F(SpringDrawing, NothingIsDrawnWithoutSprings)
{
    addParticle(0, 0, 0);
    addParticle(0.5, 0, 0);
    EXPECT_TRUE(captureFeedback([] { drawSprings(simulation); }).empty());
}

TEST_F(SpringDrawing, LinesShowOverWhatIsDrawnNearerTheEye)
{
    // A grey square in front of the spring (the view looks down -z).
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Unlit, so that the square keeps its colour: 0.3 * 255 = 76.5, the 77 expected below.
    glDisable(GL_LIGHTING);
    glColor3f(0.3f, 0.3f, 0.3f);
    glBegin(GL_QUADS);
    // At z = 2 the square writes a nearer depth than the spring's z = -1, so a depth-tested line
    // would be hidden.
    glVertex3f(-2, -2, 2);
    glVertex3f(2, -2, 2);
    glVertex3f(2, 2, 2);
    glVertex3f(-2, 2, 2);
    glEnd();
    glEnable(GL_LIGHTING);
    // The scene's smoothed lines. A spring at rest across the window, behind
    // the square, along the middle of pixel row 384.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
    // The view's height of 6 covers 768 rows; the centre of row 384 is at 3 * (769 / 768 - 1),
    // about 0.0039.
    const double row = 3.0 * (2.0 * 384.5 / 768.0 - 1.0);
    addSpring(addParticle(-1.5, row, -1), addParticle(1.5, row, -1), 3.0);
    drawSprings(simulation);
    // The line's pixel row in the middle of the window: white, over the grey.
    const Rgb onLine = backPixel(512, 384);
    const Rgb off = backPixel(512, 300);
    EXPECT_TRUE(near(off, {77, 77, 77}, 2)) << toString(off);
    // Not a full 255, since smoothing may blend some of the grey into the line.
    EXPECT_GT(onLine.r, 200) << toString(onLine);
    // Compared with its own red: equal channels mean white or grey, whatever the coverage.
    EXPECT_TRUE(near(onLine, {onLine.r, onLine.r, onLine.r}, 2)) << toString(onLine);
}

struct StateCase {
    const char* name;
    bool lighting, depthTest, texture2d;
};

class SpringDrawingState : public SpringDrawing, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SpringDrawingState, IsGivenBackAsItWas)
{
    const StateCase& c = GetParam();
    c.lighting ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
    c.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    c.texture2d ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
    // About 0.707 long against 0.9, so it is drawn in full blue, unlike the current colour set
    // below. The order in which the two addParticle calls run is unspecified, but each pointer
    // still reaches its own parameter.
    addSpring(addParticle(0, 0, 0), addParticle(0.5, 0.5, 0), 0.9);
    // Moves the matrix away from the plain world view, so that merely setting that view again
    // would not pass.
    glTranslatef(0.1f, 0.2f, 0.3f);
    const GLfloat colour[4] = {0.3f, 0.6f, 0.9f, 0.5f};
    glColor4fv(colour);
    GLfloat before[16], after[16], now[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);

    drawSprings(simulation);

    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // Compared exactly: undoing a change by arithmetic could leave rounding errors.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]) << i;
    glGetFloatv(GL_CURRENT_COLOR, now);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(now[i], colour[i]) << i;
    EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, c.lighting);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depthTest);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.texture2d);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The case with both off catches a draw that ends by enabling lighting or depth testing regardless
// of how it found them.
INSTANTIATE_TEST_SUITE_P(States, SpringDrawingState,
                         ::testing::Values(StateCase{"LitDepthTested", true, true, false},
                                           StateCase{"UnlitNoDepthTest", false, false, false},
                                           StateCase{"Textured", true, true, true}),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

}  // namespace
