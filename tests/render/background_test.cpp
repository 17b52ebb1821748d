// The background picture: loaded upright at its own size (rows of any
// length), shown on the quad behind the scene, and left out, with one line
// on stderr, when its file is missing, unreadable or larger than a texture
// can be.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/background.h"
#include "render/scene_setup.h"
#include "tests/render/gl_test_window.h"

namespace {

const Rgb TOP_LEFT{220, 30, 30}, TOP_RIGHT{30, 200, 30}, BOTTOM_LEFT{30, 30, 220}, BOTTOM_RIGHT{220, 220, 30};
const Rgb CLEAR{89, 89, 89};

class Background : public ::testing::Test {
protected:
    void SetUp() override
    {
        openTestWindow();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        // The program's view: 45 degrees, 4:3, eye at the origin.
        glViewport(0, 0, 1024, 768);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 1024.0 / 768.0, 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_LIGHTING);
        glClearColor(0.35f, 0.35f, 0.35f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        releaseStaticScene();
        glPopAttrib();
    }

    // Loads the scene from the scratch directory; returns what went to stderr.
    static std::string build()
    {
        ::testing::internal::CaptureStderr();
        buildStaticScene();
        return ::testing::internal::GetCapturedStderr();
    }
};

struct PictureSize {
    int width, height;
};

class BackgroundPicture : public Background, public ::testing::WithParamInterface<PictureSize> {};

TEST_P(BackgroundPicture, IsShownUprightAndUnmirroredBehindTheScene)
{
    const PictureSize size = GetParam();
    ScratchDir dir;
    writeJpeg("images/forest_back.jpg", size.width, size.height, [&](int x, int y) {
        const bool left = 2 * x < size.width, top = 2 * y < size.height;
        return top ? (left ? TOP_LEFT : TOP_RIGHT) : (left ? BOTTOM_LEFT : BOTTOM_RIGHT);
    });
    EXPECT_EQ(build(), "");
    ASSERT_NE(backgroundTexture, 0u);

    drawBackgroundQuad();
    // The quad fills the view; each quarter of the window shows the same
    // quarter of the picture (window rows counted from the bottom).
    EXPECT_TRUE(near(backPixel(256, 576), TOP_LEFT, 16)) << toString(backPixel(256, 576));
    EXPECT_TRUE(near(backPixel(768, 576), TOP_RIGHT, 16)) << toString(backPixel(768, 576));
    EXPECT_TRUE(near(backPixel(256, 192), BOTTOM_LEFT, 16)) << toString(backPixel(256, 192));
    EXPECT_TRUE(near(backPixel(768, 192), BOTTOM_RIGHT, 16)) << toString(backPixel(768, 192));
    EXPECT_TRUE(near(backPixel(0, 767), TOP_LEFT, 16)) << toString(backPixel(0, 767));
    // The quad switches texturing off and lighting back on.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// 37 x 21 has rows of 111 bytes, not a multiple of 4.
INSTANTIATE_TEST_SUITE_P(Sizes, BackgroundPicture,
                         ::testing::Values(PictureSize{64, 64}, PictureSize{37, 21}, PictureSize{300, 200}),
                         [](const ::testing::TestParamInfo<PictureSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The window's colour and depth, for comparing two ways of drawing a frame.
struct Buffers {
    std::vector<GLubyte> colour;
    std::vector<GLuint> depth;
    bool operator==(const Buffers& other) const { return colour == other.colour && depth == other.depth; }
};

Buffers readBuffers()
{
    Buffers b;
    b.colour.resize(1024 * 768 * 4);
    b.depth.resize(1024 * 768);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, b.colour.data());
    glReadPixels(0, 0, 1024, 768, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, b.depth.data());
    return b;
}

void useView(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A frame cleared to the background from the copy has the colour and the
// depth of one cleared and drawn with the quad, for the window's own view,
// views the quad does not fill (wide, tall, off the corner) and the window's
// view again, once the copy had to follow the other views.
TEST_F(Background, ClearingToItGivesTheColourAndDepthOfTheQuad)
{
    ScratchDir dir;
    writeJpeg("images/forest_back.jpg", 300, 200, [](int x, int y) {
        return Rgb{(x * 7) % 256, (y * 13) % 256, (x * y) % 256};
    });
    EXPECT_EQ(build(), "");
    ASSERT_NE(backgroundTexture, 0u);
    glEnable(GL_DEPTH_TEST);  // as the program draws
    struct View {
        int x, y, width, height;
    };
    const View views[] = {
        {0, 0, 1024, 768}, {0, 200, 1024, 256}, {100, 0, 300, 768}, {37, 53, 640, 480}, {0, 0, 1024, 768}};
    for (const View& v : views) {
        SCOPED_TRACE(std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.width) + " x " +
                     std::to_string(v.height));
        useView(v.x, v.y, v.width, v.height);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);  // whatever was there before
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0.35f, 0.35f, 0.35f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawBackgroundQuad();
        const Buffers quad = readBuffers();

        clearToBackground(1024, 768);  // the first frame of this view draws the quad and keeps a copy
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0.35f, 0.35f, 0.35f, 1.0f);
        clearToBackground(1024, 768);
        const Buffers copied = readBuffers();
        EXPECT_TRUE(copied == quad);
        // What the quad leaves besides its pixels.
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{v.x, v.y, v.width, v.height}));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// The picture lies behind the whole scene: a square 20 from the eye, far
// beyond the quad at 8.1, is drawn over it, whether the frame drew the quad
// or cleared to its copy, and one nearer still is drawn over that.
TEST_F(Background, HidesNothingOfTheSceneHoweverFarItReaches)
{
    ScratchDir dir;
    writeJpeg("images/forest_back.jpg", 64, 64, [](int, int) { return TOP_LEFT; });
    EXPECT_EQ(build(), "");
    ASSERT_NE(backgroundTexture, 0u);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    const auto square = [](float z, float half, Rgb c) {
        glColor3ub(static_cast<GLubyte>(c.r), static_cast<GLubyte>(c.g), static_cast<GLubyte>(c.b));
        glBegin(GL_QUADS);
        glVertex3f(-half, -half, z);
        glVertex3f(half, -half, z);
        glVertex3f(half, half, z);
        glVertex3f(-half, half, z);
        glEnd();
    };
    const Rgb FAR{30, 220, 220}, NEAR{240, 240, 240};
    for (const bool fromCopy : {false, true, true}) {  // the second copy frame copies what the first kept
        SCOPED_TRACE(fromCopy ? "cleared to the copy" : "the quad drawn");
        if (fromCopy) {
            clearToBackground(1024, 768);
        } else {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            drawBackgroundQuad();
        }
        glDisable(GL_LIGHTING);
        square(-20.0f, 2.0f, FAR);
        square(-30.0f, 1.0f, BOTTOM_RIGHT);  // behind the far square: hidden by it
        square(-5.0f, 0.2f, NEAR);
        EXPECT_TRUE(near(backPixel(512, 384), NEAR, 2)) << toString(backPixel(512, 384));
        EXPECT_TRUE(near(backPixel(512 + 60, 384), FAR, 2)) << toString(backPixel(512 + 60, 384));
        EXPECT_TRUE(near(backPixel(5, 5), TOP_LEFT, 16)) << toString(backPixel(5, 5));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Background, ReleaseDeletesTheListsAndTheTextureAndABuildMakesThemAgain)
{
    ScratchDir dir;
    writeJpeg("images/forest_back.jpg", 8, 8, [](int, int) { return TOP_LEFT; });
    EXPECT_EQ(build(), "");
    const GLuint lists = sceneListBase, texture = backgroundTexture;
    ASSERT_TRUE(glIsList(lists) && glIsList(lists + 1) && glIsTexture(texture));

    releaseStaticScene();
    EXPECT_FALSE(glIsList(lists));
    EXPECT_FALSE(glIsList(lists + 1));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(sceneListBase, 0u);
    EXPECT_EQ(backgroundTexture, 0u);
    drawBackgroundQuad();  // nothing left to show
    EXPECT_TRUE(near(backPixel(512, 384), CLEAR, 1)) << toString(backPixel(512, 384));
    releaseStaticScene();  // twice is harmless

    EXPECT_EQ(build(), "");
    EXPECT_TRUE(glIsList(sceneListBase) && glIsList(sceneListBase + 1) && glIsTexture(backgroundTexture));
    drawBackgroundQuad();
    EXPECT_TRUE(near(backPixel(512, 384), TOP_LEFT, 16)) << toString(backPixel(512, 384));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

struct BrokenFile {
    const char* name;
    const char* contents;  // null: no file at all
};

class BrokenBackground : public Background, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenBackground, IsReportedOnceAndNotDrawn)
{
    ScratchDir dir;
    if (GetParam().contents != nullptr) writeTextFile("images/forest_back.jpg", GetParam().contents);
    const std::string messages = build();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    EXPECT_NE(messages.find("images/forest_back.jpg\""), std::string::npos) << messages;
    EXPECT_EQ(backgroundTexture, 0u);

    drawBackgroundQuad();
    EXPECT_TRUE(near(backPixel(512, 384), CLEAR, 1)) << toString(backPixel(512, 384));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenBackground,
                         ::testing::Values(BrokenFile{"Missing", nullptr}, BrokenFile{"Empty", ""},
                                           BrokenFile{"NotAPicture", "this is not a JPEG file\n"}),
                         [](const ::testing::TestParamInfo<BrokenFile>& info) { return info.param.name; });

TEST_F(Background, OversizedPictureIsReportedWithItsSizeAndTheLimitAndNotDrawn)
{
    // The largest side: what OpenGL allows a 2-D texture, and at most 8192.
    GLint glMaxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glMaxSide);
    const int maxSide = std::min(glMaxSide, 8192);
    const std::string limit = "at most " + std::to_string(maxSide) + " x " + std::to_string(maxSide);
    struct Case {
        int width, height;                  // of the picture written
        int declaredWidth, declaredHeight;  // in its header
    } cases[] = {
        {128, 128, 65500, 8000},
        {maxSide + 1, 8, maxSide + 1, 8},
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.declaredWidth) + " x " + std::to_string(c.declaredHeight);
        SCOPED_TRACE(size);
        ScratchDir dir;
        writeJpeg("images/forest_back.jpg", c.width, c.height, [](int x, int y) {
            return Rgb{x * 7 % 256, y * 13 % 256, (x + y) % 256};
        });
        if (c.declaredWidth != c.width) patchJpegSize("images/forest_back.jpg", c.declaredWidth, c.declaredHeight);
        const std::string messages = build();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
        for (const std::string& text : {std::string("images/forest_back.jpg\""), size + " pixels", limit})
            EXPECT_NE(messages.find(text), std::string::npos) << text << " not in:\n" << messages;
        EXPECT_EQ(backgroundTexture, 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
