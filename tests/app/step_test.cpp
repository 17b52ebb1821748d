// One step at a time, and steps spaced out: the real program under its own
// X server, used through its panel and Lab. A lone particle under gravity
// tells how many steps ran: each adds the same speed, so its exported
// velocity counts them, and its place in the view shows each one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/app/particle_export.h"
#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "ui/glui.h"

namespace {

class Stepping : public ProgramTest {
protected:
    // Paused, one particle poured at rest at the screen's centre, (0, 1, 0)
    // in the world, pulled down by `gravity`.
    void pourOneParticle(const char* gravity)
    {
        clickControl("PAUSE");
        typeInto("Rate", "1");
        typeInto("Pos. Amp.", "0");
        typeInto("Vel. Amp", "0");
        typeInto("Gravity", gravity);
        pour(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
    }

    // "Export", and the lone particle written.
    ExportedParticle exported()
    {
        clickControl("Export");
        ++exports_;
        const std::string out = waitForStdoutLines(exports_, 30.0);
        std::vector<ExportedParticle> particles;
        std::string error;
        char name[32];
        std::snprintf(name, sizeof name, "particles%05d.ply", exports_);
        EXPECT_TRUE(readParticleExport(workDir / "exports" / name, particles, error)) << error << "\n" << out;
        EXPECT_EQ(particles.size(), 1u);
        return particles.empty() ? ExportedParticle{} : particles[0];
    }

    void choose(const char* label, int index)
    {
        clickControl(label);
        const GLUI_Rect item = programLayout().item_rect(label, index, WINDOW_WIDTH, WINDOW_HEIGHT);
        ASSERT_FALSE(item.empty()) << "no item " << index << " of \"" << label << "\"";
        click(server, window, item.centre_x(), item.centre_y(), 1);
        sleepSeconds(0.1);
    }

    int exports_ = 0;
};

bool blue(Pixel p) { return isBlue(p); }

TEST_F(Stepping, StepAdvancesExactlyOneStepWhilePausedAndTheViewShowsIt)
{
    pourOneParticle("0.1");
    const ExportedParticle poured = exported();
    EXPECT_EQ(poured.vy, 0.0f);
    double x0, y0;
    ASSERT_TRUE(centreOf(screenshot(server, window), blue, x0, y0));

    clickControl("Step");
    sleepSeconds(0.3);
    const ExportedParticle one = exported();
    EXPECT_NEAR(one.vy, -0.1, 1e-6);
    EXPECT_NEAR(one.y, poured.y - 0.1, 1e-6);
    EXPECT_EQ(one.x, poured.x);

    sleepSeconds(0.5);  // still paused: frames go on, steps do not
    const ExportedParticle still = exported();
    EXPECT_EQ(still.y, one.y);
    EXPECT_EQ(still.vy, one.vy);

    clickControl("Step");
    sleepSeconds(0.3);
    const ExportedParticle two = exported();
    EXPECT_NEAR(two.vy, -0.2, 1e-6);
    EXPECT_NEAR(two.y, poured.y - 0.3, 1e-6);

    double x2, y2;
    ASSERT_TRUE(centreOf(screenshot(server, window), blue, x2, y2));
    EXPECT_NEAR(x2, x0, 2.0);
    EXPECT_GT(y2 - y0, 30.0) << "the particle did not move down the view";  // 0.3 is about 55 pixels
}

TEST_F(Stepping, ASpeedSpacesTheStepsOutAndFullStepsEveryFrame)
{
    const double g = 0.000002;  // k steps give a speed of k * g; even 1000 steps leave the particle above the plane
    pourOneParticle("0.000002");
    choose("Speed", 1);  // 1 step a second
    clickControl("PAUSE");
    sleepSeconds(3.0);
    const double slow = -exported().vy / g;
    // The machine may be loaded: the ranges allow for the clicks' latency.
    EXPECT_GE(slow, 1.5);
    EXPECT_LE(slow, 6.5);

    choose("Speed", 2);  // 5 a second
    sleepSeconds(2.0);
    const double five = -exported().vy / g - slow;
    EXPECT_GE(five, 6.0);
    EXPECT_LE(five, 16.0);

    choose("Speed", 0);  // "Full": a step in every frame, far more than 5 a second
    sleepSeconds(2.0);
    const double full = -exported().vy / g - slow - five;
    EXPECT_GE(full, 20.0);
}

}  // namespace
