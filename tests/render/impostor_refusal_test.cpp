// Where OpenGL offers no GLSL 1.20 (here Mesa told to report OpenGL 2.0, set
// before the window's context is made, so this is a program of its own),
// smooth spheres are refused once with a line on stderr, and the liquid is
// drawn as the faceted spheres, pixel for pixel.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/fluid_drawing.h"
#include "render/scene_setup.h"
#include "render/sphere_impostors.h"
#include "tests/render/gl_test_window.h"

namespace {

const bool OLD_GL = setenv("MESA_GL_VERSION_OVERRIDE", "2.0", 1) == 0;

std::vector<GLubyte> frame(const FluidLook& look)
{
    glViewport(0, 0, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1024.0 / 768, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, -1.0f, -5.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawFluid(simulation, look);
    std::vector<GLubyte> pixels(1024 * 768 * 4);
    glFinish();
    glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST(ImpostorRefusal, FallsBackToTheFacetedSpheresWithAMessage)
{
    ASSERT_TRUE(OLD_GL);
    openTestWindow();
    ScratchDir dir;
    initGraphics(simulation);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).substr(0, 3), "2.0");
    std::vector<Particle> records(30);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].active = 1;
        records[i].pos = {-1.5 + 0.3 * double(i % 10), 0.5 + 0.3 * double(i / 10), 0.0, 1};
        simulation.particles.push_back(&records[i]);
    }
    const std::vector<GLubyte> faceted = frame(FluidLook{});
    FluidLook smooth;
    smooth.smoothSpheres = true;
    testing::internal::CaptureStderr();
    const std::vector<GLubyte> first = frame(smooth);
    const std::vector<GLubyte> second = frame(smooth);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, faceted);
    EXPECT_EQ(second, faceted);
    // One line, naming the version found.
    EXPECT_EQ(err.rfind("viscofluid: smooth spheres: OpenGL 2.0", 0), 0u) << err;
    const std::string reason = " has no GLSL 1.20; the spheres are drawn as before\n";
    ASSERT_GT(err.size(), reason.size());
    EXPECT_EQ(err.substr(err.size() - reason.size()), reason) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_FALSE(sphereImpostorsAvailable());
    simulation.particles.clear();
    releaseFluidDrawing();
    releaseStaticScene();
}

}  // namespace
