// The window callbacks in a GLUT window: reshape's projection and drag
// scales (kept for a window without area), where a left press pours, and
// how right drags turn the camera and other buttons end them.
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/camera.h"
#include "app/app_context.h"
#include "tests/app/test_context.h"
#include "tests/support/glut_window.h"

namespace {

AppContext& context = testContext();
Simulation& simulation = context.simulation;
ViewState& viewState = context.view;

class Callbacks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { openTestWindow("camera tests"); }
    void SetUp() override
    {
        viewState = ViewState{};
        simulation.allocateParticles();
        simulation.posAmp = 0.0;
        simulation.velAmp = 0.0;
        simulation.rate = 12;
    }

    static void projection(GLfloat m[16]) { glGetFloatv(GL_PROJECTION_MATRIX, m); }

    // The frame's camera transform for the current angles.
    static void cameraTransform()
    {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, -1.0f, -static_cast<float>(viewState.distance));
        glRotatef(static_cast<float>(viewState.angleY), 0.0f, 1.0f, 0.0f);
        glRotatef(static_cast<float>(viewState.angleX), 1.0f, 0.0f, 0.0f);
    }
};

TEST_F(Callbacks, ReshapeSetsThePerspectiveAndTheDragScales)
{
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1.0f, 2.0f, 3.0f);
    reshape(800, 600);

    GLfloat actual[16], expected[16];
    projection(actual);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(45.0, 800.0 / 600.0, 0.1, 100.0);
    projection(expected);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << i;

    GLint viewport[4], mode = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    EXPECT_EQ(viewState.windowWidth, 800u);
    EXPECT_EQ(viewState.windowHeight, 600u);
    EXPECT_DOUBLE_EQ(viewState.degreesPerPixelX, 180.0 / 800);
    EXPECT_DOUBLE_EQ(viewState.degreesPerPixelY, 180.0 / 600);
}

class ReshapeWithoutArea : public Callbacks, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ReshapeWithoutArea, KeepsTheLastProjectionSizeAndScales)
{
    reshape(1024, 768);
    GLfloat before[16], after[16];
    projection(before);
    reshape(GetParam().first, GetParam().second);
    projection(after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(viewState.windowWidth, 1024u);
    EXPECT_EQ(viewState.windowHeight, 768u);
    EXPECT_DOUBLE_EQ(viewState.degreesPerPixelX, 180.0 / 1024);
    EXPECT_DOUBLE_EQ(viewState.degreesPerPixelY, 180.0 / 768);

    // Dragging and pouring still work on the kept scales.
    mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 0, 0);
    motion(512, 0);
    EXPECT_DOUBLE_EQ(viewState.angleY, 90.0);
    cameraTransform();
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 512, 384);
    EXPECT_EQ(simulation.particles.size(), 12u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReshapeWithoutArea,
                         ::testing::Values(std::make_pair(0, 768), std::make_pair(1024, 0), std::make_pair(0, 0)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

struct PourCase {
    int width, height;      // of the window
    int x, y;               // the pointer
    double worldX, worldY;  // where the burst lands with both angles 0 (z = 0)
};

class Pouring : public Callbacks, public ::testing::WithParamInterface<PourCase> {};

// The burst lands on the world plane z = 0 (5 in front of the eye) exactly
// under the pointer: taken through the projection the window set, it shows
// at the pressed pixel, whatever the window's shape.
TEST_P(Pouring, LeftPressPoursOneBurstUnderThePointer)
{
    const PourCase& c = GetParam();
    reshape(c.width, c.height);
    cameraTransform();
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, c.x, c.y);
    ASSERT_EQ(simulation.particles.size(), 12u);
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (const Particle* p : simulation.particles) {
        EXPECT_NEAR(p->pos.x, c.worldX, 1e-5);
        EXPECT_NEAR(p->pos.y, c.worldY, 1e-5);
        EXPECT_NEAR(p->pos.z, 0.0, 1e-5);
        GLdouble windowX = 0, windowY = 0, depth = 0;
        ASSERT_TRUE(
            gluProject(p->pos.x, p->pos.y, p->pos.z, modelview, projection, viewport, &windowX, &windowY, &depth));
        EXPECT_NEAR(windowX, c.x, 0.01);
        EXPECT_NEAR(windowY, c.height - c.y, 0.01);  // OpenGL counts rows from the bottom
    }
    // Holding the button and moving, then releasing, pours nothing more.
    motion(c.x + 50, c.y + 50);
    mouse(GLUT_LEFT_BUTTON, GLUT_UP, c.x + 50, c.y + 50);
    EXPECT_EQ(simulation.particles.size(), 12u);
    EXPECT_EQ(viewState.angleX, 0.0);
    EXPECT_EQ(viewState.angleY, 0.0);
}

// The window centre is nx = ny = 0; the top-left pixel nx = -0.5, ny = 0.5.
// At depth 5 the view is 10 tan(22.5 degrees) = 4.1421356 high and aspect
// times that wide; the eye-space point lands 1 higher in the world.
INSTANTIATE_TEST_SUITE_P(Points, Pouring,
                         ::testing::Values(PourCase{1024, 768, 512, 384, 0.0, 1.0},
                                           PourCase{1024, 768, 0, 0, -2.7614237, 3.0710678},
                                           PourCase{1024, 768, 768, 576, 1.3807119, -0.0355339},
                                           PourCase{800, 800, 0, 0, -2.0710678, 3.0710678},
                                           PourCase{800, 800, 700, 750, 1.5533009, -0.8121843},
                                           PourCase{1200, 400, 1150, 20, 5.6954365, 2.8639610}),
                         [](const ::testing::TestParamInfo<PourCase>& info) {
                             const PourCase& c = info.param;
                             return "Window" + std::to_string(c.width) + "x" + std::to_string(c.height) + "At" +
                                    std::to_string(c.x) + "x" + std::to_string(c.y);
                         });

TEST_F(Callbacks, NoPourBeforeTheWindowHasASize)
{
    cameraTransform();
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10);
    EXPECT_TRUE(simulation.particles.empty());
    EXPECT_EQ(simulation.pool.size(), 256u);
}

TEST_F(Callbacks, RightDragTurnsByHalfATurnPerWindowSpan)
{
    reshape(1024, 768);
    mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 0, 0);
    motion(1023, 0);
    motion(1023, 767);
    EXPECT_NEAR(viewState.angleY, 179.82421875, 1e-9);
    EXPECT_NEAR(viewState.angleX, 179.765625, 1e-9);
    motion(0, 0);  // back again: angles are neither wrapped nor limited
    EXPECT_NEAR(viewState.angleY, 0.0, 1e-9);
    EXPECT_NEAR(viewState.angleX, 0.0, 1e-9);
    EXPECT_TRUE(simulation.particles.empty());
}

class EndingTheDrag : public Callbacks, public ::testing::WithParamInterface<int> {};

TEST_P(EndingTheDrag, AnyReleaseEndsItAndAMiddlePressDoesNothing)
{
    reshape(1024, 768);
    mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 100, 100);
    mouse(GLUT_MIDDLE_BUTTON, GLUT_DOWN, 150, 150);
    motion(200, 100);  // still dragging: the middle press changed nothing
    const double turned = viewState.angleY;
    EXPECT_DOUBLE_EQ(turned, 100 * 180.0 / 1024);
    mouse(GetParam(), GLUT_UP, 200, 100);
    motion(600, 500);
    EXPECT_EQ(viewState.angleY, turned);
    EXPECT_EQ(viewState.angleX, 0.0);
    EXPECT_TRUE(simulation.particles.empty());
    keyboard('a', 10, 10);
    EXPECT_EQ(viewState.angleY, turned);
}

// The wheel: each turn up brings the eye a tenth nearer, each turn down
// takes it as far away, within its limits; it never ends a drag, and a pour
// at any distance lands on the plane through the origin under the pointer.
TEST_F(Callbacks, TheWheelZoomsWithinItsLimitsAndPoursStillLandUnderThePointer)
{
    reshape(1024, 768);
    mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 100, 100);
    mouse(3, GLUT_DOWN, 100, 100);
    mouse(3, GLUT_UP, 100, 100);
    EXPECT_DOUBLE_EQ(viewState.distance, 4.5);
    EXPECT_EQ(viewState.dragging, 1) << "a wheel turn ended the drag";
    mouse(GLUT_RIGHT_BUTTON, GLUT_UP, 100, 100);
    mouse(4, GLUT_DOWN, 100, 100);
    EXPECT_DOUBLE_EQ(viewState.distance, 5.0);
    for (int i = 0; i < 100; ++i) mouse(3, GLUT_DOWN, 100, 100);
    EXPECT_EQ(viewState.distance, VIEW_NEAREST);
    for (int i = 0; i < 100; ++i) mouse(4, GLUT_DOWN, 100, 100);
    EXPECT_EQ(viewState.distance, VIEW_FARTHEST);
    EXPECT_TRUE(simulation.particles.empty());

    viewState.angleY = 30.0;
    viewState.angleX = -20.0;
    for (double distance : {VIEW_NEAREST, 2.5, 12.0, VIEW_FARTHEST}) {
        viewState.distance = distance;
        cameraTransform();
        simulation.reset();
        mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 300, 200);
        mouse(GLUT_LEFT_BUTTON, GLUT_UP, 300, 200);
        ASSERT_EQ(simulation.particles.size(), 12u);
        GLdouble modelview[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        const Vec4& p = simulation.particles.front()->pos;
        GLdouble windowX = 0, windowY = 0, depth = 0;
        ASSERT_TRUE(gluProject(p.x, p.y, p.z, modelview, projection, viewport, &windowX, &windowY, &depth));
        EXPECT_NEAR(windowX, 300, 0.01) << distance;
        EXPECT_NEAR(windowY, 768 - 200, 0.01) << distance;
        // On the plane through the origin facing the camera: its eye depth is the distance.
        const double eyeZ = modelview[2] * p.x + modelview[6] * p.y + modelview[10] * p.z + modelview[14];
        EXPECT_NEAR(eyeZ, -distance, 1e-4) << distance;
    }
    resetView(viewState);
    EXPECT_EQ(viewState.angleX, 0.0);
    EXPECT_EQ(viewState.angleY, 0.0);
    EXPECT_EQ(viewState.distance, VIEW_DISTANCE);
}

INSTANTIATE_TEST_SUITE_P(Buttons, EndingTheDrag,
                         ::testing::Values(GLUT_LEFT_BUTTON, GLUT_MIDDLE_BUTTON, GLUT_RIGHT_BUTTON));

}  // namespace
