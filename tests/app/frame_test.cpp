// One frame of the display callback in a GLUT window, with the panel, the
// Lab and the recording handed in as probes: the order of the frame's parts,
// the background only when both checkboxes are ticked, one simulation step
// per frame (and the Lab told whether it ran), in a large scene run while
// the frame draws the liquid it starts from, each frame on the screen from
// the next frame's swap, the camera transform left on the modelview matrix,
// and the surface kept up to date while paused.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app/camera.h"
#include "app/frame.h"
#include "app/app_context.h"
#include "tests/app/test_context.h"
#include "render/scene_setup.h"
#include "sim/parameter_table.h"
#include "tests/support/glut_window.h"

namespace {

AppContext& context = testContext();
Simulation& simulation = context.simulation;
ViewState& viewState = context.view;

// What the probes saw during the last frame.
struct Probe {
    std::vector<std::string> calls;
    int enable = 0;
    int cubeMapping = 1;
    bool recording = false;
    double turnPerFrame = 0.0;  // what advanceRecording adds to angleY
    bool springs = false;
    GLubyte corner[4] = {0, 0, 0, 0};  // top-left pixel of the finished picture
    GLubyte centre[5 * 4] = {};        // a column of 5 pixels round the window's centre, as captured
    GLubyte nearCentre[4] = {};        // a pixel 8 left of the window's centre, under the panel
    GLfloat modelview[16] = {};
    std::vector<std::string> swapped;  // at each buffer swap, the top-left pixel of the picture swapped in
};
Probe probe;

}  // namespace

// The test program is linked with --wrap=glutSwapBuffers, so every swap of
// the frames under test comes here first: it is noted with the picture it
// puts on the screen.
extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers()
{
    probe.calls.push_back("swap");
    GLubyte rgba[4] = {};
    glFinish();
    glReadBuffer(GL_BACK);
    glReadPixels(2, 765, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    probe.swapped.push_back(std::to_string(rgba[0]) + "," + std::to_string(rgba[1]) + "," + std::to_string(rgba[2]));
    __real_glutSwapBuffers();
}

namespace {

// The panel and the recording, as the frame sees them.
const FrameParts PROBES = {
    [] {
        probe.calls.push_back("advance");
        viewState.angleY += probe.turnPerFrame;
    },
    [] { return probe.enable != 0 && probe.cubeMapping != 0; },
    [](bool stepped) { probe.calls.push_back(stepped ? "stepped" : "paused"); },
    [] { return probe.springs; },
    [] { return probe.recording; },
    [] {
        probe.calls.push_back("capture");
        glFinish();
        glReadBuffer(GL_BACK);
        glReadPixels(512, 382, 1, 5, GL_RGBA, GL_UNSIGNED_BYTE, probe.centre);
    },
    [] {
        probe.calls.push_back("panel");
        glFinish();
        glReadBuffer(GL_BACK);
        glReadPixels(2, 765, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe.corner);
        glReadPixels(504, 384, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe.nearCentre);
        glGetFloatv(GL_MODELVIEW_MATRIX, probe.modelview);
    },
};

// One frame with the probes.
void probedFrame() { drawFrame(context, PROBES); }

class Frame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool open = false;
        if (open) return;
        open = true;
        openTestWindow("frame tests");
        initGraphics(simulation);  // from the repository root: the real pictures
        reshape(1024, 768);
    }
    void SetUp() override
    {
        // Every test starts from the start values and an empty scene,
        // whatever the tests before it changed.
        applyStartValues(simulation);
        simulation.reset();
        probe = Probe{};
        viewState.angleX = 0.0;
        viewState.angleY = 0.0;
        simulation.paused = 0;
        simulation.mcEnabled = 0;
        context.frameWaiting = false;  // no frame of an earlier test to swap in
    }
};

struct BackgroundCase {
    int enable, cubeMapping;
    bool shown;
};

class FrameBackground : public Frame, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(FrameBackground, IsDrawnOnlyWhenBothCheckboxesAreTicked)
{
    ASSERT_NE(backgroundTexture, 0u) << "images/forest_back.jpg did not load";
    probe.enable = GetParam().enable;
    probe.cubeMapping = GetParam().cubeMapping;
    probedFrame();
    const bool clearGrey = probe.corner[0] == 89 && probe.corner[1] == 89 && probe.corner[2] == 89;
    EXPECT_EQ(!clearGrey, GetParam().shown)
        << int(probe.corner[0]) << " " << int(probe.corner[1]) << " " << int(probe.corner[2]);
}

INSTANTIATE_TEST_SUITE_P(Checkboxes, FrameBackground,
                         ::testing::Values(BackgroundCase{0, 0, false}, BackgroundCase{1, 0, false},
                                           BackgroundCase{0, 1, false}, BackgroundCase{1, 1, true}),
                         [](const ::testing::TestParamInfo<BackgroundCase>& info) {
                             return "Enable" + std::to_string(info.param.enable) + "CubeMapping" +
                                    std::to_string(info.param.cubeMapping);
                         });

TEST_F(Frame, RecordingBookkeepingComesFirstAndTheCaptureOnlyWhileRecording)
{
    probedFrame();
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"advance", "stepped", "panel"}));
    probe.calls.clear();
    probe.recording = true;
    simulation.paused = 1;
    probedFrame();
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"advance", "paused", "swap", "capture", "panel"}));
}

// Each frame is put on the screen once, at the swap of the frame after it,
// which comes after that frame's step (so the step runs while the renderer
// finishes the frame before): here each frame's windows mark the top-left
// corner with a colour of their own, and each swap shows the colour of the
// frame before.
TEST_F(Frame, EachFrameReachesTheScreenAtTheNextFramesSwapAfterItsStep)
{
    static const GLubyte MARKS[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    static int mark = 0;
    FrameParts parts = PROBES;
    parts.drawWindows = [] {
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 758, 10, 10);
        glClearColor(MARKS[mark][0] / 255.0f, MARKS[mark][1] / 255.0f, MARKS[mark][2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glPopAttrib();
    };
    for (mark = 0; mark < 3; ++mark) drawFrame(context, parts);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"advance", "stepped", "advance", "stepped", "swap", "advance",
                                                     "stepped", "swap"}));
    EXPECT_EQ(probe.swapped, (std::vector<std::string>{"255,0,0", "0,255,0"}));
    EXPECT_TRUE(context.frameWaiting);  // the last one, at the next frame
}

// A running frame of a large enough scene draws the liquid as its step
// found it while the step runs on its own thread, and the panel comes after
// the step: a particle in the middle of the view that one step takes 2 to
// the side is drawn where it was, the simulation has stepped when the panel
// draws, and the paused frame after it draws the particle where it now is.
// The rest of the scene is a block out of sight below the view.
TEST_F(Frame, DrawsTheLiquidTheStepStartsFromWhileTheStepRuns)
{
    struct StartPool {
        ~StartPool()
        {
            simulation.maxParticles = 256;
            simulation.allocateParticles();
        }
    } startPool;
    simulation.maxParticles = static_cast<uint32_t>(STEP_ALONGSIDE_FROM);
    simulation.allocateParticles();
    simulation.posAmp = 0.0;
    simulation.velAmp = 0.0;
    simulation.rate = static_cast<int32_t>(STEP_ALONGSIDE_FROM);
    simulation.paused = 1;
    probedFrame();  // leaves the camera transform for the pour
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 100, 384);
    mouse(GLUT_LEFT_BUTTON, GLUT_UP, 100, 384);
    ASSERT_EQ(simulation.particles.size(), STEP_ALONGSIDE_FROM);
    for (size_t i = 1; i < simulation.particles.size(); ++i)
        simulation.particles[i]->pos = {0.3 * static_cast<double>(i % 16) - 2.25, -4.0 - 0.3 * static_cast<double>(i / 256),
                                        0.3 * static_cast<double>(i / 16 % 16) - 2.25, 1.0};
    Particle* p = simulation.particles.front();
    p->pos = {0.0, 1.0, 0.0, 1.0};  // the camera looks at (0, 1, 0)
    p->vel = {2.0 / simulation.dt, 0.0, 0.0, 0.0};
    simulation.rehash();  // each listed under the cell of its new place
    simulation.paused = 0;
    probe.calls.clear();
    const auto blue = [] { return probe.nearCentre[2] > probe.nearCentre[0] + 60; };

    probedFrame();
    EXPECT_TRUE(blue()) << "the particle is not drawn where the step found it";
    EXPECT_NEAR(p->pos.x, 2.0, 1e-9) << "the step had not run when the panel drew";
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"advance", "swap", "stepped", "panel"}));

    simulation.paused = 1;
    probe.calls.clear();
    probedFrame();
    EXPECT_FALSE(blue()) << "a paused frame still draws the particle where it was";
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"advance", "paused", "swap", "panel"}));
}

// A spring at rest across the middle of the view is a white line there in
// the captured picture while the springs are shown, and absent otherwise.
TEST_F(Frame, SpringsAreInTheCapturedPictureOnlyWhileShown)
{
    simulation.allocateParticles();
    Particle* ends[2] = {simulation.pool[0], simulation.pool[1]};
    simulation.pool.erase(simulation.pool.begin(), simulation.pool.begin() + 2);
    ends[0]->pos = {-1.0, 1.0, 0.0, 0.0};  // the camera looks at (0, 1, 0)
    ends[1]->pos = {1.0, 1.0, 0.0, 0.0};
    for (Particle* p : ends) {
        p->active = 1;
        simulation.particles.push_back(p);
    }
    simulation.springs.push_back(new Spring{ends[0], ends[1], 2.0});
    simulation.paused = 1;
    probe.recording = true;
    // White, blended half over the grey by line smoothing: well above the
    // clear colour's 89 in every channel.
    auto whiteAtCentre = [] {
        for (int i = 0; i < 5; ++i)
            if (probe.centre[4 * i] > 150 && probe.centre[4 * i + 1] > 150 && probe.centre[4 * i + 2] > 150)
                return true;
        return false;
    };
    probedFrame();
    EXPECT_FALSE(whiteAtCentre());
    probe.springs = true;
    probedFrame();
    EXPECT_TRUE(whiteAtCentre());
    simulation.allocateParticles();  // deletes the spring
}

TEST_F(Frame, LeavesTheCameraTransformOfThisFramesAngles)
{
    viewState.angleX = 20.0;
    viewState.angleY = 30.0;
    probe.turnPerFrame = 15.0;  // the recording's turn shows in the same frame
    probedFrame();

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, -1.0f, -5.0f);
    glRotatef(45.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    GLfloat expected[16], now[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, expected);
    glPopMatrix();
    glGetFloatv(GL_MODELVIEW_MATRIX, now);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(probe.modelview[i], expected[i]) << i;  // while the panel draws
        EXPECT_EQ(now[i], expected[i]) << i;              // and between frames
    }
}

TEST_F(Frame, AdvancesTheSimulationOneStepPerFrameUnlessPaused)
{
    simulation.allocateParticles();
    simulation.posAmp = 0.0;
    simulation.velAmp = 0.0;
    simulation.rate = 1;
    probedFrame();  // leaves the camera transform for the pour
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 100, 384);
    ASSERT_EQ(simulation.particles.size(), 1u);
    Particle* p = simulation.particles.front();
    p->vel = {0.01, 0.0, 0.0, 0.0};
    const double x0 = p->pos.x;

    probedFrame();
    probedFrame();
    EXPECT_NEAR(p->pos.x, x0 + 2 * simulation.dt * 0.01, 1e-12);
    simulation.paused = 1;
    probedFrame();
    EXPECT_NEAR(p->pos.x, x0 + 2 * simulation.dt * 0.01, 1e-12);
}

// While paused with the surface on, a frame extracts the surface again when
// it no longer matches the liquid or its settings, and only then (a paused
// step() itself returns at once). Seen through the triangles: emptied before
// the frame, they come back only if the frame extracted.
struct PausedChange {
    const char* name;
    void (*change)();
    bool extracts;
};

std::ostream& operator<<(std::ostream& os, const PausedChange& c) { return os << c.name; }

class PausedSurface : public Frame, public ::testing::WithParamInterface<PausedChange> {};

TEST_P(PausedSurface, IsExtractedAgainWhenItNoLongerMatches)
{
    simulation.allocateParticles();
    probedFrame();  // leaves the camera transform for the pour
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 512, 384);
    mouse(GLUT_LEFT_BUTTON, GLUT_UP, 512, 384);
    simulation.setParameter(CONTROL_PAUSED, 1.0);
    simulation.triangles.clear();
    simulation.setParameter(CONTROL_MC_ENABLED, 1.0);
    probedFrame();
    ASSERT_FALSE(simulation.triangles.empty()) << "no surface once \"Enable\" is ticked while paused";
    simulation.triangles.clear();
    probedFrame();
    ASSERT_TRUE(simulation.triangles.empty()) << "extracted again with nothing changed";

    GetParam().change();
    simulation.triangles.clear();
    probedFrame();
    EXPECT_EQ(!simulation.triangles.empty(), GetParam().extracts);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PausedSurface,
    ::testing::Values(PausedChange{"Nothing", [] {}, false},
                      PausedChange{"Pour",
                                   [] {
                                       mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 600, 384);
                                       mouse(GLUT_LEFT_BUTTON, GLUT_UP, 600, 384);
                                   },
                                   true},
                      PausedChange{"H", [] { simulation.setParameter(CONTROL_H, 0.9); }, true},
                      PausedChange{"Resolution", [] { simulation.setParameter(CONTROL_MC_RESOLUTION, 0.09); }, true},
                      PausedChange{"Surface", [] { simulation.setParameter(CONTROL_MC_ISO_LEVEL, 1.4); }, true},
                      PausedChange{"EnableClearedAndTicked",
                                   [] {
                                       simulation.setParameter(CONTROL_MC_ENABLED, 0.0);
                                       probedFrame();
                                       simulation.setParameter(CONTROL_MC_ENABLED, 1.0);
                                   },
                                   true},
                      PausedChange{"ParticleRadius", [] { simulation.setParameter(CONTROL_PARTICLE_RADIUS, 0.2); },
                                   false}),
    [](const ::testing::TestParamInfo<PausedChange>& info) { return std::string(info.param.name); });

}  // namespace
