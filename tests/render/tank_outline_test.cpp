// The tank's outline: grey lines where its upright edges and its floor and
// top rectangles project, nothing between them, and the OpenGL state as it
// was.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

#include "render/tank_outline.h"
#include "tests/render/gl_test_window.h"

namespace {

// Seen straight on from 30 away, level with the middle of the tank.
TEST(TankOutline, EdgesWhereTheWallsStand)
{
    openTestWindow();
    glViewport(0, 0, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1024.0 / 768, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, -2.5f, -30.0f);
    glClearColor(0.35f, 0.35f, 0.35f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    glColor4f(0.1f, 0.2f, 1.0f, 1.0f);
    drawTankOutline(4.9);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[2], 1.0f);

    // A world point's pixel: f = cot(22.5 degrees) over the eye's depth.
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    auto column = [&](double x, double z) { return 512.0 + 384.0 * f * x / (30.0 - z); };
    auto row = [&](double y, double z) { return 384.0 + 384.0 * f * (y - 2.5) / (30.0 - z); };
    const Rgb grey{204, 204, 204}, background{89, 89, 89};
    // The front uprights at x = +-4.9, z = 4.9, half-way up.
    for (const double x : {-4.9, 4.9}) {
        const int c = static_cast<int>(std::lround(column(x, 4.9) - 0.5));
        bool found = false;
        for (int dx = -1; dx <= 1; ++dx) found = found || near(backPixel(c + dx, 384), grey, 40);
        EXPECT_TRUE(found) << "upright at x " << x << ", column " << c;
    }
    // The top's front edge, above the middle.
    const int top = static_cast<int>(std::lround(row(5.0, 4.9) - 0.5));
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy) found = found || near(backPixel(512, top + dy), grey, 40);
    EXPECT_TRUE(found) << "top edge at row " << top;
    // Inside the outline, between the lines: the background.
    EXPECT_TRUE(near(backPixel(512, 384), background, 2)) << toString(backPixel(512, 384));
    EXPECT_TRUE(near(backPixel(300, 300), background, 2)) << toString(backPixel(300, 300));
}

}  // namespace
