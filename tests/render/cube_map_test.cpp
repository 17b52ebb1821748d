// The environment cube map: six faces of one square size with complete
// mipmap chains, each from its picture, even when pictures are missing,
// unreadable, corrupt or of another size; and the liquid surface mirroring
// the face that its normal points at.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "render/cube_map.h"
#include "render/fluid_drawing.h"
#include "tests/render/feedback.h"
#include "tests/render/gl_test_window.h"

namespace {

// Pictures in the order of the faces +x, -x, +y, -y, +z, -z.
const char* const PICTURES[6] = {"images/forest_left.jpg",   "images/forest_right.jpg", "images/forest_top.jpg",
                                 "images/forest_bottom.jpg", "images/forest_back.jpg",  "images/forest_front.jpg"};
const Rgb COLOURS[6] = {{220, 40, 40}, {40, 200, 40}, {40, 40, 220}, {220, 220, 40}, {40, 210, 210}, {210, 40, 210}};
const Rgb BLANK{89, 89, 89};

void writeFace(int index, int width, int height)
{
    writeJpeg(PICTURES[index], width, height, [&](int, int) { return COLOURS[index]; });
}

// A picture whose colours hardly compress, so that its data is most of the file.
void writeNoisyJpeg(const std::string& path, int width, int height)
{
    writeJpeg(path, width, height, [](int x, int y) {
        const unsigned h = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
        return Rgb{static_cast<int>(h >> 24), static_cast<int>((h >> 16) & 0xFF), static_cast<int>((h >> 8) & 0xFF)};
    });
}

class CubeMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        openTestWindow();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        emptyCubeMap();
    }
    void TearDown() override { glPopAttrib(); }

    // Starts from an empty cube map, whatever was loaded before.
    static void emptyCubeMap()
    {
        for (int face = 0; face < 6; ++face) {
            for (int level = 0; level < 12; ++level)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE,
                             nullptr);
        }
    }

    static std::string load()
    {
        ::testing::internal::CaptureStderr();
        loadCubeMap();
        return ::testing::internal::GetCapturedStderr();
    }

    // Checks that face `index` holds every level from side x side down to
    // 1 x 1, in `colour` at the top and the bottom of the chain.
    static void expectCompleteFace(int index, int side, Rgb colour)
    {
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + index;
        int level = 0;
        for (int size = side; size >= 1; size /= 2, ++level) {
            GLint width = 0, height = 0;
            glGetTexLevelParameteriv(face, level, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(face, level, GL_TEXTURE_HEIGHT, &height);
            EXPECT_EQ(width, size) << "face " << index << " level " << level;
            EXPECT_EQ(height, size) << "face " << index << " level " << level;
        }
        GLint beyond = -1;
        glGetTexLevelParameteriv(face, level, GL_TEXTURE_WIDTH, &beyond);
        EXPECT_EQ(beyond, 0) << "face " << index << " has a level past 1 x 1";

        for (int l : {0, level - 1}) {
            const int size = side >> l;
            std::vector<GLubyte> pixels(static_cast<size_t>(size) * size * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(face, l, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
            const size_t centre = (static_cast<size_t>(size / 2) * size + size / 2) * 3;
            const Rgb texel{pixels[centre], pixels[centre + 1], pixels[centre + 2]};
            EXPECT_TRUE(near(texel, colour, 12)) << "face " << index << " level " << l << ": " << toString(texel);
        }
    }
};

TEST_F(CubeMap, SixPicturesGiveSixFacesWithCompleteMipmapChains)
{
    ScratchDir dir;
    for (int i = 0; i < 6; ++i) writeFace(i, 64, 64);
    EXPECT_EQ(load(), "");
    for (int i = 0; i < 6; ++i) expectCompleteFace(i, 64, COLOURS[i]);

    // Configured, not switched on: the surface switches it on itself.
    for (GLenum capability : {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R})
        EXPECT_FALSE(glIsEnabled(capability)) << std::hex << capability;
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CubeMap, FaultyPicturesAreReportedAndTheirFacesStayComplete)
{
    ScratchDir dir;
    // +x missing, +y not a picture, -y of another, non-square size.
    writeFace(1, 64, 64);
    writeTextFile(PICTURES[2], "not a picture");
    writeFace(3, 32, 48);
    writeFace(4, 64, 64);
    writeFace(5, 64, 64);
    const std::string messages = load();

    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 3) << messages;
    for (const char* name : {"images/forest_left.jpg", "images/forest_top.jpg", "images/forest_bottom.jpg"})
        EXPECT_NE(messages.find(name), std::string::npos) << name << " not named in:\n" << messages;

    for (int i = 0; i < 6; ++i) expectCompleteFace(i, 64, i == 0 || i == 2 ? BLANK : COLOURS[i]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CubeMap, DamagedOrOversizedPicturesAreReportedAndLeftOut)
{
    // The largest face side: what OpenGL allows, and at most 8192.
    GLint glMaxSide = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &glMaxSide);
    const int maxSide = std::min(glMaxSide, 8192);
    const std::string limit = "at most " + std::to_string(maxSide) + " x " + std::to_string(maxSide);

    // Each case writes one bad face; the other five are good 64 x 64 pictures.
    struct Case {
        const char* name;
        int face;
        std::function<void(const char* path)> write;
        std::vector<std::string> said;  // besides the file's name, on the one line
    } cases[] = {
        {"cut short and closed with an end marker",
         3,
         [](const char* path) {
             writeNoisyJpeg(path, 64, 64);
             cutJpegInHalf(path);
         },
         {"Corrupt JPEG data: premature end of data segment"}},
        {"header declares more rows than the data holds",
         0,
         [](const char* path) {
             writeNoisyJpeg(path, 64, 64);
             patchJpegSize(path, 64, 128);
         },
         {"Corrupt JPEG data: premature end of data segment"}},
        // 13 GB for its scaled copy if it were loaded.
        {"header declares 65500 x 8000 pixels",
         0,
         [](const char* path) {
             writeNoisyJpeg(path, 128, 128);
             patchJpegSize(path, 65500, 8000);
         },
         {"65500 x 8000 pixels", limit}},
        // As the first face it would set the side of all six.
        {"first picture wider than a face can be",
         0,
         [&](const char* path) { writeNoisyJpeg(path, maxSide + 1, 8); },
         {std::to_string(maxSide + 1) + " x 8 pixels", limit}},
        {"picture taller than a face can be",
         4,
         [&](const char* path) { writeNoisyJpeg(path, 8, maxSide + 1); },
         {"8 x " + std::to_string(maxSide + 1) + " pixels", limit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        emptyCubeMap();
        for (int i = 0; i < 6; ++i) {
            if (i == c.face) {
                c.write(PICTURES[i]);
            } else {
                writeFace(i, 64, 64);
            }
        }
        const std::string messages = load();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
        // Named by its full path.
        const std::string name = std::filesystem::current_path().string() + "/" + PICTURES[c.face];
        EXPECT_NE(messages.find("\"" + name + "\""), std::string::npos) << messages;
        for (const std::string& text : c.said) EXPECT_NE(messages.find(text), std::string::npos) << messages;
        for (int i = 0; i < 6; ++i) expectCompleteFace(i, 64, i == c.face ? BLANK : COLOURS[i]);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(CubeMap, NoPicturesAtAllGiveBlankFaces)
{
    ScratchDir dir;
    const std::string messages = load();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 6) << messages;
    for (int i = 0; i < 6; ++i) expectCompleteFace(i, 1, BLANK);
}

// A mirrored surface facing along `normal` shows the face the normal points at.
struct MirrorCase {
    const char* name;
    double normal[3];
    int face;
};

class SurfaceMirror : public CubeMap, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(SurfaceMirror, ShowsTheFaceItsNormalPointsAt)
{
    ScratchDir dir;
    for (int i = 0; i < 6; ++i) writeFace(i, 64, 64);
    EXPECT_EQ(load(), "");

    // A flat triangle across the middle of the view, facing the viewer.
    simulation.particles.clear();
    simulation.mcEnabled = 1;
    simulation.cubeMapping = 1;
    simulation.collisionEnabled = 0;
    SurfaceTriangle triangle;
    const double corners[3][2] = {{-2, -2}, {2, -2}, {0, 2}};
    for (int k = 0; k < 3; ++k) {
        FieldSample& v = triangle.vertices[k];
        v.pos = {corners[k][0], corners[k][1], 0, 0};
        v.normal = {GetParam().normal[0], GetParam().normal[1], GetParam().normal[2], 0};
    }
    simulation.triangles = {triangle};

    useWorldView();
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawFluid(simulation);
    const Rgb seen = backPixel(512, 384);
    EXPECT_TRUE(near(seen, COLOURS[GetParam().face], 12)) << toString(seen);
    simulation.triangles.clear();
    simulation.mcEnabled = 0;
}

INSTANTIATE_TEST_SUITE_P(Normals, SurfaceMirror,
                         ::testing::Values(MirrorCase{"PlusX", {3, 0, 0}, 0}, MirrorCase{"MinusX", {-1, 0, 0}, 1},
                                           MirrorCase{"PlusY", {0, 0.5, 0}, 2}, MirrorCase{"MinusY", {0, -2, 0}, 3},
                                           MirrorCase{"PlusZ", {0, 0, 1}, 4}, MirrorCase{"MinusZ", {0, 0, -1}, 5}),
                         [](const ::testing::TestParamInfo<MirrorCase>& info) { return info.param.name; });

}  // namespace
