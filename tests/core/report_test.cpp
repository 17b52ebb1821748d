// The report path: every line goes to stderr as it always did, and the
// window's notices get the recent ones, newest last, the oldest dropped once
// too old or too many, also when many threads report at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/report.h"

namespace {

using Clock = std::chrono::steady_clock;

class Reports : public ::testing::Test {
protected:
    void SetUp() override { forgetReports(); }
    void TearDown() override { forgetReports(); }
};

}  // namespace

TEST_F(Reports, EachLineGoesToStderrAndToTheRecentLines)
{
    ::testing::internal::CaptureStderr();
    report("\"Gravity\" 1e40", "beyond single precision; kept 0");
    report("images/forest_top.jpg", "cannot load");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "viscofluid: \"Gravity\" 1e40: beyond single precision; kept 0\n"
              "viscofluid: images/forest_top.jpg: cannot load\n");
    EXPECT_EQ(recentReports(5.0, 4), (std::vector<std::string>{"\"Gravity\" 1e40: beyond single precision; kept 0",
                                                              "images/forest_top.jpg: cannot load"}));
}

TEST_F(Reports, OnlyTheNewestWithinTheTimeAreShown)
{
    ::testing::internal::CaptureStderr();
    for (int i = 1; i <= 6; ++i) report("line", std::to_string(i));
    ::testing::internal::GetCapturedStderr();
    const Clock::time_point now = Clock::now();
    EXPECT_EQ(recentReports(5.0, 3, now), (std::vector<std::string>{"line: 4", "line: 5", "line: 6"}));
    EXPECT_EQ(recentReports(5.0, 0, now), std::vector<std::string>{});
    // Seen from later on, they have all gone.
    EXPECT_EQ(recentReports(5.0, 3, now + std::chrono::seconds(6)), std::vector<std::string>{});
    // Seen from before they were made, none is shown yet.
    EXPECT_EQ(recentReports(5.0, 3, now - std::chrono::seconds(60)), std::vector<std::string>{});
}

TEST_F(Reports, ManyThreadsReportingKeepEveryLineWholeAndABoundedNumber)
{
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) report("thread " + std::to_string(t), "line " + std::to_string(i));
        });
    for (std::thread& thread : threads) thread.join();
    const std::string out = ::testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = 0; (at = out.find("viscofluid: thread ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 800u);
    const std::vector<std::string> kept = recentReports(60.0, 1000);
    EXPECT_EQ(kept.size(), REPORTS_KEPT);
    for (const std::string& line : kept) EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
}
