// The program's messages in its window, with the real program: each line it
// writes on stderr shows over the top of the view, newest last, a few at a
// time, and is gone a few seconds later; it is never in a recorded frame;
// the messages missing before are there: letters typed into a number field,
// and a click when every particle is in the scene.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"

namespace {

// The notices' box: the panel's grey inside a dark outline.
bool isNoticeGrey(Pixel p) { return p.r == 204 && p.g == 204 && p.b == 204; }

class Notices : public ProgramTest {
protected:
    // The lines on stderr, without the program's name: what the notices say.
    std::vector<std::string> messages()
    {
        std::istringstream lines(programStderr(program));
        std::vector<std::string> said;
        for (std::string line; std::getline(lines, line);) {
            const std::string name = "viscofluid: ";
            if (line.rfind(name, 0) == 0) said.push_back(line.substr(name.size()));
        }
        return said;
    }
    std::string waitForMessage(size_t count)
    {
        for (int i = 0; i < 100 && messages().size() < count; ++i) sleepSeconds(0.1);
        const std::vector<std::string> said = messages();
        return said.size() >= count ? said[count - 1] : std::string();
    }
    // Whether a notice's box is drawn in row `row` now.
    bool rowShown(int row)
    {
        const GLUI_Rect r = noticeRect(row);
        return countPixels(screenshot(server, window), r.x, r.y, r.x + r.w, r.y + r.h, isNoticeGrey) > r.w * r.h / 2;
    }
};

}  // namespace

TEST_F(Notices, LettersInANumberFieldAreSaidInTheWindowForAFewSeconds)
{
    EXPECT_FALSE(rowShown(0));
    typeInto("K", "abc");
    const std::string said = waitForMessage(1);
    // Said no later than now: two seconds from here it is still shown,
    // however long its first frame took to come.
    const auto saidBy = std::chrono::steady_clock::now();
    EXPECT_EQ(said, "\"K\": \"abc\" is not a number; it stays 0.004");
    EXPECT_TRUE(noticeComesToShow(0, said));
    EXPECT_FALSE(rowShown(1));
    std::this_thread::sleep_until(saidBy + std::chrono::seconds(2));
    EXPECT_TRUE(noticeShows(0, said)) << "gone too soon";
    bool gone = false;
    for (int i = 0; i < 80 && !gone; ++i) {
        sleepSeconds(0.1);
        gone = !rowShown(0);
    }
    EXPECT_TRUE(gone) << "still shown 10 s on";
}

TEST_F(Notices, NewestLastAFewAtATime)
{
    for (const char* field : {"K", "Knear", "Rho0", "Sigma"}) typeInto(field, "x");
    waitForMessage(4);  // the last Enter may still wait for its frame
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 4u) << programStderr(program);
    EXPECT_TRUE(noticeComesToShow(0, said[1]));
    EXPECT_TRUE(noticeShows(1, said[2]));
    EXPECT_TRUE(noticeShows(2, said[3]));
    EXPECT_FALSE(rowShown(3));
}

TEST_F(Notices, AClickWithEveryParticleInTheSceneSaysSo)
{
    clickControl("PAUSE");  // so that none of them flies out of the box
    typeInto("Rate", "200");
    pour(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
    click(server, window, WINDOW_WIDTH / 2 - 40, WINDOW_HEIGHT / 2, 1);
    EXPECT_EQ(waitForMessage(1), "All 256 particles are in the scene: only 56 of 200 poured");
    EXPECT_TRUE(lineComesToShow("Particle count", "Particles 256 of 256"));
    click(server, window, WINDOW_WIDTH / 2 + 40, WINDOW_HEIGHT / 2, 1);
    const std::string said = waitForMessage(2);
    EXPECT_EQ(said, "All 256 particles are in the scene: nothing poured");
    // Below the first message while that is still shown, on top once it went.
    EXPECT_GE(noticeRowComingToShow(said), 0);
}

TEST_F(Notices, AreNeverInARecordedFrame)
{
    // The frame count first, so that the recording starts one click after
    // the notice shows, well within the time it stays.
    typeInto("# of Frames :", "3");
    typeInto("K", "abc");
    ASSERT_TRUE(noticeComesToShow(0, waitForMessage(1)));
    clickControl("Start Recording");
    EXPECT_TRUE(rowShown(0)) << "the notice went before the frames were recorded";
    waitForStdoutLines(3, 30.0);
    sleepSeconds(0.3);
    const GLUI_Rect r = noticeRect(0);
    for (const char* name : {"image00001.png", "image00002.png", "image00003.png"}) {
        Screenshot frame;
        ASSERT_TRUE(readPngPicture(workDir / "shots" / name, frame)) << name;
        EXPECT_EQ(countPixels(frame, r.x, r.y, r.x + r.w, r.y + 3 * GLUI_ROW_PITCH, isNoticeGrey), 0) << name;
        EXPECT_TRUE(isClearGrey(frame.at(r.x + 10, r.y + 8))) << name;
    }
}
