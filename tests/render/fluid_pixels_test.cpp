// The liquid drawn from the spheres' display lists gives the very pixels of
// GLUT's spheres made and sent one by one: a scene of overlapping particles
// and the obstacle, in the program's lit and culled state, as spheres and as
// the surface (plain and mirrored), before and after the radii change.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <vector>

#include "render/fluid_drawing.h"
#include "render/scene_setup.h"
#include "tests/support/one_by_one_fluid.h"
#include "tests/render/gl_test_window.h"

namespace {

const int WIDTH = 1024, HEIGHT = 768;

struct SceneCase {
    const char* name;
    uint8_t surface, cubeMapping, obstacle;
};

class SameFrame : public ::testing::TestWithParam<SceneCase> {
protected:
    static void SetUpTestSuite()
    {
        openTestWindow();
        // The program's start-up state, with a sky box of six plain colours.
        ScratchDir dir;
        const char* faces[6] = {"left", "right", "top", "bottom", "back", "front"};
        const Rgb colours[6] = {{220, 40, 40},  {40, 200, 40},  {40, 40, 220},
                                {220, 220, 40}, {40, 210, 210}, {210, 40, 210}};
        for (int i = 0; i < 6; ++i)
            writeJpeg(std::string("images/forest_") + faces[i] + ".jpg", 64, 64, [&](int, int) { return colours[i]; });
        initGraphicsForSuite(simulation);
    }
    static void TearDownTestSuite()
    {
        releaseFluidDrawing();
        releaseStaticScene();
        endGraphicsForSuite();
    }

    void SetUp() override
    {
        const SceneCase& c = GetParam();
        // A jittered lattice of overlapping particles round the obstacle, and
        // two that are skipped.
        uint32_t seed = 12345;
        auto jitter = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
        };
        for (int i = 0; i < 256; ++i) {
            const double x = (i % 8) * 0.22 - 0.8, y = ((i / 8) % 8) * 0.2 + 0.3, z = (i / 64) * 0.25 - 0.4;
            addParticle(x + 0.08 * jitter(), y + 0.08 * jitter(), z + 0.08 * jitter(), 1);
        }
        addParticle(0.0, 2.5, 0.0, 0);
        addParticle(0.0, -0.5, 0.0, 2);
        for (Particle& p : records) simulation.particles.push_back(&p);

        simulation.mcEnabled = c.surface;
        simulation.cubeMapping = c.cubeMapping;
        simulation.collisionEnabled = c.obstacle;
        simulation.particleRadius = 0.1;
        simulation.sphereCenter = {0.3, 1.2, -0.2, 0};
        simulation.sphereRadius = 0.8;
        simulation.triangles.clear();
        if (c.surface) {
            simulation.extractSurface();
            ASSERT_GT(simulation.triangles.size(), 1000u);
        }
        // The first mirrored frame after the cube map is loaded comes out one
        // level lighter or darker in places than the frames after it,
        // whichever way it is drawn: one frame each way before comparing.
        frame(drawFluidOneByOne);
        frame(drawFluid);
    }
    void TearDown() override
    {
        simulation.particles.clear();
        simulation.triangles.clear();
    }

    void addParticle(double x, double y, double z, int32_t active)
    {
        records.push_back(Particle{});
        records.back().pos = {x, y, z, 1};
        records.back().active = active;
    }

    // The frame's view and static scene, then `draw`; the whole back buffer.
    static std::vector<GLubyte> frame(void (*draw)(const Simulation&))
    {
        glViewport(0, 0, WIDTH, HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, double(WIDTH) / HEIGHT, 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(0.0f, -1.0f, -5.0f);
        glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
        glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
        glCallList(sceneListBase);
        glCallList(sceneListBase + 1);
        draw(simulation);
        std::vector<GLubyte> pixels(size_t(WIDTH) * HEIGHT * 4);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Draws the scene both ways and compares every pixel.
    static void expectSamePixels(const char* when)
    {
        const std::vector<GLubyte> before = frame(drawFluidOneByOne);
        const std::vector<GLubyte> now = frame(drawFluid);
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < before.size(); i += 4) {
            if (before[i] == now[i] && before[i + 1] == now[i + 1] && before[i + 2] == now[i + 2]) continue;
            if (differing++ == 0) first = i / 4;
        }
        EXPECT_EQ(differing, 0u) << when << ": first at x " << first % WIDTH << ", y " << first / WIDTH;
        // Not an empty picture: the liquid or the obstacle covers a good part.
        size_t background = 0;
        for (size_t i = 0; i < now.size(); i += 4) background += now[i] == 89 && now[i + 1] == 89 && now[i + 2] == 89;
        EXPECT_LT(background, now.size() / 4 * 9 / 10) << when;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << when;
    }

    std::list<Particle> records;  // stable addresses
};

TEST_P(SameFrame, AsGlutSpheresMadeOneByOneBeforeAndAfterTheRadiiChange)
{
    expectSamePixels("first radii");
    simulation.particleRadius = 0.13;
    simulation.sphereRadius = 0.55;
    simulation.sphereCenter = {-0.2, 0.9, 0.3, 0};
    expectSamePixels("radii changed");
    expectSamePixels("the same radii again");
    releaseFluidDrawing();
    expectSamePixels("after the lists were deleted");
}

INSTANTIATE_TEST_SUITE_P(Scenes, SameFrame,
                         ::testing::Values(SceneCase{"SpheresAndObstacle", 0, 1, 1}, SceneCase{"Spheres", 0, 0, 0},
                                           SceneCase{"MirroredSurfaceAndObstacle", 1, 1, 1},
                                           SceneCase{"PlainSurfaceAndObstacle", 1, 0, 1}),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

}  // namespace
