// The recording's counting and files, without a window: N frames write
// exactly shots/image00001.png to image0000N.png, each turned by the speed,
// the names on stdout once written, in order; 0 records nothing; a negative
// count is refused; the folder is made when missing; an earlier recording's
// files are moved aside whole before the first frame; a failed write stops the
// recording with one line on stderr and nothing after it is written; the
// pictures are stored top row first. Stopping keeps the files written, and
// the status line tells each state. A count too large for the free disk
// space starts with one warning line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "tests/app/test_context.h"
#include "app/recording.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_folder.h"

namespace {

AppContext& context = testContext();
Simulation& simulation = context.simulation;
ViewState& viewState = context.view;

// Runs each test in a fresh scratch directory.
class Recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewState.angleY = 0.0;
        startRecording(context, 0.0f, 0);  // idle
    }
    // Frames as display runs them, with a 2 x 2 picture, then waits for the
    // writer; returns stdout.
    static std::string runFrames(int frames)
    {
        const unsigned char pixels[16] = {};
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < frames; ++i) {
            advanceRecording(context);
            if (recordingActive(context)) saveRecordedFrame(context, 2, 2, pixels);
        }
        waitForRecordedFrames(context);
        return ::testing::internal::GetCapturedStdout();
    }
    static bool exists(const char* path)
    {
        struct stat s;
        return stat(path, &s) == 0;
    }

    TempFolder folder{"recording_test"};
    WorkingDirectory inFolder{folder.path()};
};

TEST_F(Recording, NFramesWriteExactlyNFilesNumberedFromOneEachTurned)
{
    startRecording(context, 2.5f, 3);
    ASSERT_TRUE(recordingActive(context));
    const std::string out = runFrames(10);
    EXPECT_EQ(out, "shots/image00001.png\nshots/image00002.png\nshots/image00003.png\n");
    EXPECT_TRUE(exists("shots/image00003.png"));  // the folder was made
    EXPECT_FALSE(exists("shots/image00004.png"));
    EXPECT_FALSE(recordingActive(context));
    EXPECT_EQ(viewState.angleY, 7.5);
}

TEST_F(Recording, StartingAgainRestartsTheNumbering)
{
    startRecording(context, 1.0f, 5);
    runFrames(2);
    startRecording(context, 1.0f, 1);
    EXPECT_EQ(runFrames(3), "shots/image00001.png\n");
    EXPECT_EQ(viewState.angleY, 3.0);
}

TEST_F(Recording, AnEarlierRecordingsFilesAreMovedAsideWholeBeforeTheFirstFrame)
{
    namespace fs = std::filesystem;
    // Left by earlier runs: frames, their particles and a surface, a folder
    // moved aside already, and a file of the person's own.
    fs::create_directories("shots/earlier-001");
    for (const char* name : {"image00001.png", "image00215.png", "image00642.png", "particles00007.ply",
                             "surface00007.ply", "notes.txt"})
        std::ofstream(std::string("shots/") + name) << name;
    ::testing::internal::CaptureStderr();
    startRecording(context, 0.0f, 2);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "viscofluid: shots: the 5 files of an earlier recording moved into shots/earlier-002\n");
    EXPECT_EQ(runFrames(5), "shots/image00001.png\nshots/image00002.png\n");
    std::set<std::string> inShots, aside;
    for (const auto& entry : fs::directory_iterator("shots")) inShots.insert(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator("shots/earlier-002")) aside.insert(entry.path().filename().string());
    EXPECT_EQ(inShots, (std::set<std::string>{"image00001.png", "image00002.png", "notes.txt", "earlier-001",
                                              "earlier-002"}));
    EXPECT_EQ(aside, (std::set<std::string>{"image00001.png", "image00215.png", "image00642.png",
                                            "particles00007.ply", "surface00007.ply"}));
    std::ifstream moved("shots/earlier-002/image00642.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "image00642.png");

    // Started again, this recording's own two frames go aside in turn; a
    // count of 0 records nothing and moves nothing.
    ::testing::internal::CaptureStderr();
    startRecording(context, 0.0f, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fs::exists("shots/image00002.png"));
    ::testing::internal::CaptureStderr();
    startRecording(context, 0.0f, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "viscofluid: shots: the 2 files of an earlier recording moved into shots/earlier-003\n");
    EXPECT_EQ(runFrames(2), "shots/image00001.png\n");
    EXPECT_TRUE(fs::exists("shots/earlier-003/image00002.png"));
}

TEST_F(Recording, ZeroFramesRecordNothing)
{
    startRecording(context, 1.0f, 0);
    EXPECT_FALSE(recordingActive(context));
    EXPECT_EQ(runFrames(3), "");
    EXPECT_FALSE(exists("shots"));
    EXPECT_EQ(viewState.angleY, 0.0);
}

TEST_F(Recording, ANegativeCountIsRefusedAndLeavesARunningRecordingAlone)
{
    startRecording(context, 1.0f, 2);
    runFrames(1);
    ::testing::internal::CaptureStderr();
    startRecording(context, 1.0f, -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("-1"), std::string::npos) << err;
    EXPECT_NE(err.find("# of Frames :"), std::string::npos) << err;
    EXPECT_EQ(runFrames(5), "shots/image00002.png\n");
}

TEST_F(Recording, AFailedWriteSaysWhichFileAndWhyAndStops)
{
    std::ofstream("shots") << "a file where the folder should be";
    startRecording(context, 1.0f, 3);
    ::testing::internal::CaptureStderr();
    const std::string out = runFrames(4);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("shots/image00001.png"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(recordingActive(context));
}

TEST_F(Recording, NothingAfterAFailedFrameIsWritten)
{
    // A folder where the second file should be: that write fails, whether
    // or not the frames behind it are already queued.
    ASSERT_EQ(mkdir("shots", 0777), 0);
    ASSERT_EQ(mkdir("shots/image00002.png", 0777), 0);
    startRecording(context, 1.0f, 6);
    ::testing::internal::CaptureStderr();
    const std::string out = runFrames(6);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "shots/image00001.png\n");
    EXPECT_NE(err.find("shots/image00002.png"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const char* later : {"shots/image00003.png", "shots/image00004.png", "shots/image00006.png"})
        EXPECT_FALSE(exists(later)) << later;
    EXPECT_FALSE(recordingActive(context));
    EXPECT_EQ(recordingStatus(context), "Recorded 1 frame in shots");

    // The next recording writes again.
    std::system("rmdir shots/image00002.png");
    startRecording(context, 1.0f, 2);
    EXPECT_EQ(runFrames(3), "shots/image00001.png\nshots/image00002.png\n");
}

TEST_F(Recording, StopEndsItAfterTheFramesAlreadyCapturedAndKeepsTheirFiles)
{
    const unsigned char pixels[16] = {};
    startRecording(context, 1.0f, 10);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 2; ++i) {
        advanceRecording(context);
        saveRecordedFrame(context, 2, 2, pixels);  // handed over, perhaps not written yet
    }
    EXPECT_EQ(recordingStatus(context), "Frame 2 of 10");
    stopRecording(context);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "shots/image00001.png\nshots/image00002.png\n");
    EXPECT_FALSE(recordingActive(context));
    EXPECT_EQ(recordingStatus(context), "Recorded 2 frames in shots");

    EXPECT_EQ(runFrames(3), "");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("shots")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"image00001.png", "image00002.png"}));
    EXPECT_EQ(viewState.angleY, 2.0);
    stopRecording(context);  // when none runs: nothing
    EXPECT_EQ(recordingStatus(context), "Recorded 2 frames in shots");
}

struct StatusCase {
    int32_t count;
    int frames;  // frames drawn after the start
    bool stop;   // then stopRecording(context)
    const char* status;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << '"' << c.status << '"'; }

class RecordingStatus : public Recording, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RecordingStatus, TellsTheFrameOrTheFilesWritten)
{
    const StatusCase& c = GetParam();
    startRecording(context, 1.0f, c.count);
    runFrames(c.frames);
    ::testing::internal::CaptureStdout();
    if (c.stop) stopRecording(context);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(recordingStatus(context), c.status);
}

INSTANTIATE_TEST_SUITE_P(EachState, RecordingStatus,
                         ::testing::Values(StatusCase{3, 0, false, "Frame 0 of 3"},
                                           StatusCase{3, 1, false, "Frame 1 of 3"},
                                           StatusCase{5400, 3, false, "Frame 3 of 5400"},
                                           StatusCase{3, 3, false, "Frame 3 of 3"},
                                           StatusCase{3, 4, false, "Recorded 3 frames in shots"},
                                           StatusCase{3, 1, true, "Recorded 1 frame in shots"},
                                           StatusCase{0, 2, false, "Recorded 0 frames in shots"}));

// In a process of its own, where no recording has started yet.
TEST(RecordingStatusDeathTest, IsEmptyBeforeTheFirstRecording)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::exit(recordingStatus(context).empty() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(Recording, ACountTooLargeForTheFreeSpaceWarnsOnceAndStillRecords)
{
    // The last file written sets the size of a frame: noise, about 3 MB.
    std::vector<unsigned char> noise(1024 * 768 * 4);
    std::mt19937 random(1);
    for (unsigned char& byte : noise) byte = static_cast<unsigned char>(random() >> 24);
    startRecording(context, 0.0f, 1);
    advanceRecording(context);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(saveRecordedFrame(context, 1024, 768, noise.data()));
    waitForRecordedFrames(context);
    ::testing::internal::GetCapturedStdout();

    struct Case {
        int32_t count;
        bool warns;
    };
    // 10^9 such frames need far more than any disk here has.
    for (const Case& c : {Case{1000000000, true}, Case{10, false}}) {
        SCOPED_TRACE(c.count);
        // The earlier frames cleared away, so that no line says they moved.
        std::filesystem::remove_all("shots");
        ::testing::internal::CaptureStderr();
        startRecording(context, 1.0f, c.count);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(recordingActive(context));
        if (c.warns) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find("shots: 1000000000 frames of about 3."), std::string::npos) << err;
            EXPECT_NE(err.find("free"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(runFrames(1), "shots/image00001.png\n");
        stopRecording(context);
    }
}

// In a process of its own, where no file has been written yet: the window's
// size gives the estimate.
TEST(RecordingWarningDeathTest, BeforeTheFirstFileTheWindowSizeGivesTheEstimate)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto start = [] {
        viewState.windowWidth = 1024;
        viewState.windowHeight = 768;
        startRecording(context, 1.0f, 1000000000);
        std::exit(recordingActive(context) ? 0 : 1);
    };
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(0), "shots: 1000000000 frames of about 786.4 kB each");
}

TEST_F(Recording, PicturesAreStoredTopRowFirst)
{
    // 2 x 2 as OpenGL reads it: bottom row (red, green), then top row (blue, white).
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    startRecording(context, 0.0f, 1);
    advanceRecording(context);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(saveRecordedFrame(context, 2, 2, pixels));
    waitForRecordedFrames(context);
    ::testing::internal::GetCapturedStdout();

    PngPicture read;
    ASSERT_TRUE(readPng("shots/image00001.png", read));
    ASSERT_EQ(read.width, 2);
    ASSERT_EQ(read.height, 2);
    const std::vector<uint8_t> topFirst = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(read.rgba, topFirst);
}

}  // namespace
