// The panel and the frame capture in a real GLUT window (needs an X display):
// the panel covers only the right edge, opaque, and looks the same whatever
// texture state the 3-D view left on (the cube map and texture generation
// garble its text otherwise), and gives that state back; a recorded frame is
// the whole window as drawn before the panel, top row first. Prints what a
// panel frame and a recorded frame cost here.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/recording.h"
#include "ui/control_panel.h"
#include "ui/glui.h"

namespace {

const int kWidth = 1024, kHeight = 768;

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        static int window = 0;
        if (!window) {
            int argc = 1;
            char name[] = "ui_tests";
            char* argv[] = {name, nullptr};
            glutInit(&argc, argv);
            glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
            glutInitWindowSize(kWidth, kHeight);
            glutInitWindowPosition(0, 0);
            window = glutCreateWindow("ui tests");
            glutDisplayFunc([] {});
            for (int i = 0; i < 20; ++i) glutMainLoopEvent();
        }
        if (GLUI_Master.guis.empty()) createControlPanel(window);
        GLUI_Master.reshape_event(kWidth, kHeight);
        glViewport(0, 0, kWidth, kHeight);
        ASSERT_EQ(glutGet(GLUT_WINDOW_WIDTH), kWidth);
        ASSERT_EQ(glutGet(GLUT_WINDOW_HEIGHT), kHeight);
    }

    // The back buffer, bottom row first.
    static std::vector<unsigned char> readBack(int x, int y, int w, int h)
    {
        std::vector<unsigned char> p(static_cast<size_t>(w) * h * 4);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    static std::string pixel(int x, int yFromTop)
    {
        const std::vector<unsigned char> p = readBack(x, kHeight - 1 - yFromTop, 1, 1);
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
    static void clearTo(float r, float g, float b)
    {
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

// The state a frame of the 3-D view may leave behind: a mirrored surface's
// cube map with normal-map texture generation, lighting, a camera matrix.
void leaveViewState()
{
    static GLuint cube = 0;
    if (!cube) {
        glGenTextures(1, &cube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
        std::vector<unsigned char> red(16 * 16 * 3);
        for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE,
                         red.data());
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glEnable(GL_TEXTURE_CUBE_MAP);
    for (GLenum coord : {GL_S, GL_T, GL_R}) glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glEnable(GL_LIGHTING);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, -1.0f, -5.0f);
}

TEST_F(Window, PanelCoversTheRightEdgeAloneLooksTheSameOverAnyStateAndGivesItBack)
{
    const int panelX = kWidth - GLUI_PANEL_WIDTH;
    clearTo(0.0f, 0.5f, 0.0f);
    GLUI_Master.draw();
    const std::vector<unsigned char> clean = readBack(panelX, 0, GLUI_PANEL_WIDTH, kHeight);
    EXPECT_EQ(pixel(panelX - 1, 300), "0,128,0");  // the view beside it
    EXPECT_EQ(pixel(kWidth - 2, kHeight - 2), "204,204,204");  // opaque to the bottom

    leaveViewState();
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    clearTo(0.0f, 0.5f, 0.0f);
    GLUI_Master.draw();
    EXPECT_EQ(readBack(panelX, 0, GLUI_PANEL_WIDTH, kHeight), clean);

    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(std::vector<GLfloat>(before, before + 16), std::vector<GLfloat>(after, after + 16));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, kWidth, kHeight}));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T) && glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // What a panel frame costs here (a figure, not a test).
    const int frames = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        GLUI_Master.draw();
        glFinish();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("panel drawing: %.2f ms per frame at %d x %d\n", ms / frames, kWidth, kHeight);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
}

TEST_F(Window, ARecordedFrameIsTheWholeWindowWithoutThePanelTopRowFirst)
{
    char pattern[] = "/tmp/ui_window_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(pattern), 0);
    viewState.windowWidth = kWidth;
    viewState.windowHeight = kHeight;

    const int frames = 5;
    startRecording(0.0f, frames);
    double captureMs = 0.0;
    ::testing::internal::CaptureStdout();
    while (true) {
        advanceRecording();
        if (!recordingActive()) break;
        // The view: red over blue.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, kHeight / 2, kWidth, kHeight / 2);
        clearTo(1.0f, 0.0f, 0.0f);
        glScissor(0, 0, kWidth, kHeight / 2);
        clearTo(0.0f, 0.0f, 1.0f);
        glDisable(GL_SCISSOR_TEST);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        captureFrame();
        captureMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        GLUI_Master.draw();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::printf("recorded frame (read back, flip, PNG): %.1f ms at %d x %d\n", captureMs / frames, kWidth, kHeight);
    EXPECT_EQ(out.substr(0, 21), "shots/image00001.png\n");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, "shots/image00005.png"));
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> picture(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, picture.data(), 0, nullptr));
    EXPECT_EQ(image.width, static_cast<unsigned>(kWidth));
    EXPECT_EQ(image.height, static_cast<unsigned>(kHeight));
    auto at = [&](int x, int y) {
        const unsigned char* p = &picture[(static_cast<size_t>(y) * kWidth + x) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    EXPECT_EQ(at(0, 0), "255,0,0");
    EXPECT_EQ(at(0, kHeight - 1), "0,0,255");
    EXPECT_EQ(at(kWidth - 10, 10), "255,0,0");  // where the panel is drawn afterwards
    EXPECT_EQ(at(kWidth - 10, kHeight - 10), "0,0,255");

    ASSERT_EQ(chdir(previous), 0);
    std::system((std::string("rm -rf '") + pattern + "'").c_str());
}

}  // namespace
