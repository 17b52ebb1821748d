// Which frames run a step: every one at "Full", one per 1/N second at N
// steps a second whatever the frame rate, none while paused but the one
// "Step" asks for, and no burst of steps to catch up after a pause or slow
// frames.
#include <gtest/gtest.h>

#include <vector>

#include "app/step_pacing.h"

namespace {

// The frames, at `frameMs` apart from 0 to `untilMs`, that ran a step.
std::vector<double> steppedFrames(StepPacing& pacing, int rate, double frameMs, double untilMs, double fromMs = 0.0)
{
    std::vector<double> stepped;
    for (double t = fromMs; t < untilMs; t += frameMs)
        if (stepThisFrame(pacing, rate, false, t)) stepped.push_back(t);
    return stepped;
}

TEST(StepPacing, FullStepsEveryFrameAndASpeedSpacesTheSteps)
{
    const struct {
        int rate;
        double frameMs, untilMs;
        size_t steps;
    } cases[] = {
        {0, 7.0, 1000.0, 143},  // "Full": every frame
        {1, 10.0, 3000.0, 3},   // at 0, 1000, 2000
        {5, 10.0, 1000.0, 5},    {30, 5.0, 1000.0, 30},
        {30, 100.0, 1000.0, 10},  // frames slower than the speed: one step each, no bursts
    };
    for (const auto& c : cases) {
        StepPacing pacing;
        EXPECT_EQ(steppedFrames(pacing, c.rate, c.frameMs, c.untilMs).size(), c.steps)
            << c.rate << " steps/s, a frame every " << c.frameMs << " ms";
    }

    StepPacing pacing;
    const std::vector<double> five = steppedFrames(pacing, 5, 10.0, 1000.0);
    ASSERT_EQ(five.size(), 5u);
    for (size_t i = 0; i < five.size(); ++i) EXPECT_NEAR(five[i], 200.0 * i, 10.0) << i;
}

TEST(StepPacing, WhilePausedOnlyTheRequestedStepRunsOnce)
{
    StepPacing pacing;
    EXPECT_FALSE(stepThisFrame(pacing, 0, true, 0.0));
    pacing.stepRequested = true;
    EXPECT_TRUE(stepThisFrame(pacing, 0, true, 10.0));
    EXPECT_FALSE(stepThisFrame(pacing, 0, true, 20.0));
    pacing.stepRequested = true;  // at a slow speed too, at once
    EXPECT_TRUE(stepThisFrame(pacing, 1, true, 30.0));
    EXPECT_FALSE(stepThisFrame(pacing, 1, true, 40.0));
}

TEST(StepPacing, ASpeedResumedAfterAPauseStepsAtOnceThenAtItsPace)
{
    StepPacing pacing;
    EXPECT_EQ(steppedFrames(pacing, 5, 10.0, 500.0).size(), 3u);  // 0, 200, 400
    for (double t = 500.0; t < 5000.0; t += 10.0) EXPECT_FALSE(stepThisFrame(pacing, 5, true, t));
    const std::vector<double> after = steppedFrames(pacing, 5, 10.0, 5500.0, 5000.0);
    ASSERT_EQ(after.size(), 3u);  // no catching up on the paused seconds
    EXPECT_EQ(after[0], 5000.0);
    EXPECT_NEAR(after[1], 5200.0, 10.0);

    // Another speed starts its own pace from the frame it is chosen in.
    const std::vector<double> faster = steppedFrames(pacing, 30, 1.0, 5600.0, 5505.0);
    ASSERT_FALSE(faster.empty());
    EXPECT_EQ(faster[0], 5505.0);
}

}  // namespace
