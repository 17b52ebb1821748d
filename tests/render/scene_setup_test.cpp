// The start-up state and the two display lists of the static scene: the
// floor grid's lines, the axes' arrows, and what calling the lists leaves.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/scene_setup.h"
#include "tests/render/feedback.h"
#include "tests/render/gl_test_window.h"

namespace {

// Checks the GL state and the display lists that initGraphics leaves, by calling the lists in
// feedback mode and comparing the returned vertices with the expected positions and colours.
// Start-up runs once for each suite, in a directory without pictures, and what it prints is kept
// in a static string because every test gets a fixture object of its own. Each test runs between a
// push and a pop of all attributes, nested inside the suite's own pair, so its changes do not
// reach the next test.
class StaticScene : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        openTestWindow();
        // Lives only until this function returns, so the tests themselves run in the original
        // working directory.
        ScratchDir dir;  // no pictures: the scene must not depend on them
        ::testing::internal::CaptureStderr();
        initGraphicsForSuite(simulation);
        startUpMessages = ::testing::internal::GetCapturedStderr();
    }
    static void TearDownTestSuite()
    {
        releaseStaticScene();
        endGraphicsForSuite();
    }
    // Matrix contents are not among the attributes saved, so the tests that capture vertices call
    // useWorldView themselves.
    void SetUp() override { glPushAttrib(GL_ALL_ATTRIB_BITS); }
    void TearDown() override { glPopAttrib(); }

    static std::string startUpMessages;
};
std::string StaticScene::startUpMessages;

bool colourIs(const FeedbackVertex& v, float r, float g, float b)
{
    return std::fabs(v.r - r) < 1e-5f && std::fabs(v.g - g) < 1e-5f && std::fabs(v.b - b) < 1e-5f &&
           std::fabs(v.a - 1.0f) < 1e-5f;
}

TEST_F(StaticScene, StartUpFillsThePoolAndLeavesTexturingOff)
{
    EXPECT_EQ(simulation.pool.size(), 256u);
    EXPECT_TRUE(simulation.particles.empty());
    for (GLenum capability : {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R})
        EXPECT_FALSE(glIsEnabled(capability)) << std::hex << capability;
    for (GLenum capability : {GL_LIGHTING, GL_LIGHT0, GL_DEPTH_TEST, GL_CULL_FACE, GL_COLOR_MATERIAL, GL_BLEND})
        EXPECT_TRUE(glIsEnabled(capability)) << std::hex << capability;
    // Without pictures: one line per failed load, six faces and the background.
    EXPECT_EQ(std::count(startUpMessages.begin(), startUpMessages.end(), '\n'), 7) << startUpMessages;
    // GL keeps an error until it is read, so one raised during start-up shows here too, unless an
    // earlier test has read it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(StaticScene, GridIsTwentyOneLinesEachWayInUnlitGrey)
{
    useWorldView();
    // Switched on so that the list has to switch it off itself: lit lines would not come back in
    // the plain 0.8 grey.
    glEnable(GL_LIGHTING);
    const auto lines = onlyLines(captureFeedback([] { glCallList(sceneListBase); }));
    ASSERT_EQ(lines.size(), 42u);

    std::vector<float> alongZ, alongX;  // where each family crosses the other axis
    for (const FeedbackPrimitive& line : lines) {
        const FeedbackVertex& a = line.vertices[0];
        const FeedbackVertex& b = line.vertices[1];
        for (const FeedbackVertex& v : {a, b}) {
            EXPECT_NEAR(v.y, 0.0f, 1e-5f);
            EXPECT_TRUE(colourIs(v, 0.8f, 0.8f, 0.8f)) << v.r << " " << v.g << " " << v.b;
        }
        // Equal x at both ends means the line runs along z. The ends may come in either order,
        // hence the min and max below.
        if (std::fabs(a.x - b.x) < 1e-4f) {
            alongZ.push_back(a.x);
            EXPECT_NEAR(std::min(a.z, b.z), -2.0f, 1e-4f);
            EXPECT_NEAR(std::max(a.z, b.z), 2.0f, 1e-4f);
        } else if (std::fabs(a.z - b.z) < 1e-4f) {
            alongX.push_back(a.z);
            EXPECT_NEAR(std::min(a.x, b.x), -2.0f, 1e-4f);
            EXPECT_NEAR(std::max(a.x, b.x), 2.0f, 1e-4f);
        } else {
            ADD_FAILURE() << "a grid line parallel to neither axis";
        }
    }
    ASSERT_EQ(alongZ.size(), 21u);
    ASSERT_EQ(alongX.size(), 21u);
    // Sorting frees the check from the drawing order. The k-th line must then lie at -2 + 0.2k,
    // from -2 through 0 at k = 10 to 2, so a line drawn twice in place of another fails.
    std::sort(alongZ.begin(), alongZ.end());
    std::sort(alongX.begin(), alongX.end());
    for (int k = 0; k <= 20; ++k) {
        EXPECT_NEAR(alongZ[k], -2.0f + 0.2f * k, 1e-4f);
        EXPECT_NEAR(alongX[k], -2.0f + 0.2f * k, 1e-4f);
    }
}

TEST_F(StaticScene, AxesAreUnlitArrowsAlongXYZAroundAGreyCentre)
{
    useWorldView();
    glEnable(GL_LIGHTING);
    // Culled polygons never reach the feedback buffer; without this, points on faces turned away
    // would be missing from the reach and spread.
    glDisable(GL_CULL_FACE);
    const auto polygons = onlyPolygons(captureFeedback([] { glCallList(sceneListBase + 1); }));
    ASSERT_FALSE(polygons.empty());

    // Per arrow: the farthest point along its axis and off it.
    float reach[3] = {0, 0, 0}, spread[3] = {0, 0, 0};
    bool sawCentre = false;
    for (const FeedbackPrimitive& polygon : polygons) {
        for (const FeedbackVertex& v : polygon.vertices) {
            const float p[3] = {v.x, v.y, v.z};
            int axis = -1;
            // The colour alone tells which arrow a vertex belongs to: red for x, green for y and
            // blue for z. Anything else must be the grey centre, within 0.02 of the origin.
            if (colourIs(v, 1, 0, 0))
                axis = 0;
            else if (colourIs(v, 0, 1, 0))
                axis = 1;
            else if (colourIs(v, 0, 0, 1))
                axis = 2;
            if (axis < 0) {
                ASSERT_TRUE(colourIs(v, 0.5f, 0.5f, 0.5f)) << v.r << " " << v.g << " " << v.b;
                EXPECT_LE(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.0201f);
                sawCentre = true;
                continue;
            }
            // The arrows start at the origin and point only the positive way.
            EXPECT_GE(p[axis], -1e-4f);
            reach[axis] = std::max(reach[axis], p[axis]);
            // The distance from the arrow's own axis, taken over the other two coordinates: for y,
            // axis 1, these are p[2] and p[0].
            const float off = std::sqrt(p[(axis + 1) % 3] * p[(axis + 1) % 3] + p[(axis + 2) % 3] * p[(axis + 2) % 3]);
            spread[axis] = std::max(spread[axis], off);
        }
    }
    EXPECT_TRUE(sawCentre);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(reach[axis], 0.6f, 1e-3f) << "axis " << axis;
        EXPECT_NEAR(spread[axis], 0.015f, 1e-3f) << "axis " << axis;
    }
}

struct ListCallCase {
    bool lighting;
    GLfloat colour[4];
};

// As a suite of its own it runs the inherited set-up again, so initGraphics is called once more on
// the same simulation.
class StaticSceneState : public StaticScene, public ::testing::WithParamInterface<ListCallCase> {};

TEST_P(StaticSceneState, CallingTheListsKeepsColourAndLighting)
{
    const ListCallCase& c = GetParam();
    c.lighting ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
    glColor4fv(c.colour);
    glCallList(sceneListBase);
    glCallList(sceneListBase + 1);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour[i], c.colour[i]);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, c.lighting);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Neither colour is one the lists are seen to draw with, so a list that left its own colour behind
// would be caught.
INSTANTIATE_TEST_SUITE_P(LightingOnAndOff, StaticSceneState,
                         ::testing::Values(ListCallCase{true, {0.3f, 0.6f, 0.9f, 0.5f}},
                                           ListCallCase{false, {1.0f, 0.0f, 0.25f, 1.0f}}),
                         [](const ::testing::TestParamInfo<ListCallCase>& info) {
                             // Test names must be unique within the suite, so a further case with
                             // the same lighting would need another naming rule.
                             return info.param.lighting ? "Lit" : "Unlit";
                         });

}  // namespace
