// The frame capture in a real GLUT window (needs an X display): a recorded
// frame is the whole window as drawn before the panel, top row first, pixel
// for pixel what glReadPixels of that frame gives. Prints what a recorded
// frame costs the drawing thread here.
#define GL_GLEXT_PROTOTYPES
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "tests/app/test_context.h"
#include "app/recording.h"
#include "tests/support/glut_window.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_folder.h"
#include "ui/control_panel.h"
#include "ui/glui.h"

namespace {

AppContext& context = testContext();
Simulation& simulation = context.simulation;
ViewState& viewState = context.view;

const int WIDTH = 1024, HEIGHT = 768;

class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        const int window = openTestWindow("capture tests");
        if (GLUI_Master.glui_count() == 0) createControlPanel(context.panel, window, simulation, PanelActions{});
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
    const TempFolder folder("capture_test");
    const WorkingDirectory inFolder(folder.path());
    viewState.windowWidth = WIDTH;
    viewState.windowHeight = HEIGHT;

    const int frames = 5;
    startRecording(context, 0.0f, frames);
    double captureMs = 0.0;
    ::testing::internal::CaptureStdout();
    while (true) {
        advanceRecording(context);
        if (!recordingActive(context)) break;
        // The view: red over blue.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, HEIGHT / 2, WIDTH, HEIGHT / 2);
        clearTo(1.0f, 0.0f, 0.0f);
        glScissor(0, 0, WIDTH, HEIGHT / 2);
        clearTo(0.0f, 0.0f, 1.0f);
        glDisable(GL_SCISSOR_TEST);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        captureFrame(context);
        captureMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        GLUI_Master.draw();
        glutSwapBuffers();
    }
    waitForRecordedFrames(context);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::printf("recorded frame, drawing thread's share (read-back start): %.1f ms at %d x %d\n", captureMs / frames,
                WIDTH, HEIGHT);
    EXPECT_EQ(out.substr(0, 21), "shots/image00001.png\n");

    PngPicture picture;
    ASSERT_TRUE(readPng("shots/image00005.png", picture));
    EXPECT_EQ(picture.width, WIDTH);
    EXPECT_EQ(picture.height, HEIGHT);
    EXPECT_EQ(picture.rgbText(0, 0), "255,0,0");
    EXPECT_EQ(picture.rgbText(0, HEIGHT - 1), "0,0,255");
    EXPECT_EQ(picture.rgbText(WIDTH - 10, 10), "255,0,0");  // where the panel is drawn afterwards
    EXPECT_EQ(picture.rgbText(WIDTH - 10, HEIGHT - 10), "0,0,255");
}

TEST_F(Capture, ARecordedFrameHoldsExactlyThePixelsOfItsFrame)
{
    const TempFolder folder("capture_test");
    const WorkingDirectory inFolder(folder.path());
    viewState.windowWidth = WIDTH;
    viewState.windowHeight = HEIGHT;

    // Each frame is noise of its own in every channel; the frame's pixels
    // are read here with a plain glReadPixels before the capture, and the
    // panel and a clear are drawn over them afterwards, before the swap.
    const int frames = 3;
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> expected;
    startRecording(context, 0.0f, frames);
    ::testing::internal::CaptureStdout();
    while (true) {
        advanceRecording(context);
        if (!recordingActive(context)) break;
        std::vector<uint8_t> noise(static_cast<size_t>(WIDTH) * HEIGHT * 4);
        for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() >> 24);
        glWindowPos2i(0, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
        std::vector<uint8_t> read(noise.size());
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        expected.push_back(read);

        captureFrame(context);
        clearTo(0.0f, 1.0f, 0.0f);
        GLUI_Master.draw();
        glutSwapBuffers();
    }
    waitForRecordedFrames(context);
    ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(expected.size(), static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        char name[32];
        std::snprintf(name, sizeof name, "shots/image%05d.png", i + 1);
        PngPicture picture;
        ASSERT_TRUE(readPng(name, picture));
        ASSERT_EQ(picture.width, WIDTH);
        ASSERT_EQ(picture.height, HEIGHT);
        // glReadPixels gives the bottom row first; the file the top row.
        size_t differing = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            const uint8_t* want = &expected[i][static_cast<size_t>(HEIGHT - 1 - y) * WIDTH * 4];
            differing += std::memcmp(want, picture.pixel(0, y), static_cast<size_t>(WIDTH) * 4) != 0 ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << "rows that differ from the frame's own pixels";
    }
}

}  // namespace
