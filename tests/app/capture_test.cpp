// The frame capture in a real GLUT window (needs an X display): a recorded
// frame is the whole window as drawn before the panel, top row first. Prints
// what a recorded frame costs here.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/globals.h"
#include "app/recording.h"
#include "tests/support/glut_window.h"
#include "tests/support/png_file.h"
#include "ui/control_panel.h"
#include "ui/glui.h"

namespace {

const int WIDTH = 1024, HEIGHT = 768;

class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        const int window = openTestWindow("capture tests");
        if (GLUI_Master.glui_count() == 0) createControlPanel(window, simulation, PanelActions{});
        GLUI_Master.reshape_event(WIDTH, HEIGHT);
        glViewport(0, 0, WIDTH, HEIGHT);
        ASSERT_EQ(glutGet(GLUT_WINDOW_WIDTH), WIDTH);
        ASSERT_EQ(glutGet(GLUT_WINDOW_HEIGHT), HEIGHT);
    }

    static void clearTo(float r, float g, float b)
    {
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

TEST_F(Capture, ARecordedFrameIsTheWholeWindowWithoutThePanelTopRowFirst)
{
    char pattern[] = "/tmp/capture_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(pattern), 0);
    viewState.windowWidth = WIDTH;
    viewState.windowHeight = HEIGHT;

    const int frames = 5;
    startRecording(0.0f, frames);
    double captureMs = 0.0;
    ::testing::internal::CaptureStdout();
    while (true) {
        advanceRecording();
        if (!recordingActive()) break;
        // The view: red over blue.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, HEIGHT / 2, WIDTH, HEIGHT / 2);
        clearTo(1.0f, 0.0f, 0.0f);
        glScissor(0, 0, WIDTH, HEIGHT / 2);
        clearTo(0.0f, 0.0f, 1.0f);
        glDisable(GL_SCISSOR_TEST);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        captureFrame();
        captureMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        GLUI_Master.draw();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::printf("recorded frame (read back, flip, PNG): %.1f ms at %d x %d\n", captureMs / frames, WIDTH, HEIGHT);
    EXPECT_EQ(out.substr(0, 21), "shots/image00001.png\n");

    PngPicture picture;
    ASSERT_TRUE(readPng("shots/image00005.png", picture));
    EXPECT_EQ(picture.width, WIDTH);
    EXPECT_EQ(picture.height, HEIGHT);
    EXPECT_EQ(picture.rgbText(0, 0), "255,0,0");
    EXPECT_EQ(picture.rgbText(0, HEIGHT - 1), "0,0,255");
    EXPECT_EQ(picture.rgbText(WIDTH - 10, 10), "255,0,0");  // where the panel is drawn afterwards
    EXPECT_EQ(picture.rgbText(WIDTH - 10, HEIGHT - 10), "0,0,255");

    ASSERT_EQ(chdir(previous), 0);
    std::system((std::string("rm -rf '") + pattern + "'").c_str());
}

}  // namespace
