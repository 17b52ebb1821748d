// What reaches the disk, and what is cleared, when the program writes: a
// recording's last frame is flushed before it takes its name and its folder
// after, the frames before it are not; a recording stopped early flushes the
// last frame it wrote; a Lab export is flushed like the last frame. Starting
// a recording or an export removes the temporary files that killed runs
// left in its folder, with one line saying how many. fsync() and rename()
// are noted by the stand-ins of sync_log.h; no window is needed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/export.h"
#include "app/recording.h"
#include "sim/simulation.h"
#include "tests/support/sync_log.h"
#include "tests/app/test_context.h"
#include "tests/support/temp_folder.h"

namespace {

AppContext& context = testContext();

class DiskSync : public ::testing::Test {
protected:
    void SetUp() override { startRecording(context, 0.0f, 0); }  // idle
    void TearDown() override { sync_log::stop(); }

    // Frames as the display runs them, with a 2 x 2 picture.
    static void runFrames(int frames)
    {
        const unsigned char pixels[16] = {};
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < frames; ++i) {
            advanceRecording(context);
            if (recordingActive(context)) saveRecordedFrame(context, 2, 2, pixels);
        }
        waitForRecordedFrames(context);
        ::testing::internal::GetCapturedStdout();
    }
    // The flushes noted, each with the file's name in its folder ("shots/x").
    std::vector<std::string> syncs() const
    {
        std::vector<std::string> result;
        const std::string prefix = "sync " + folder.path() + "/";
        for (const std::string& event : sync_log::events()) {
            if (event.rfind(prefix, 0) == 0) result.push_back(event.substr(prefix.size()));
            else if (event.rfind("sync ", 0) == 0) result.push_back(event);
        }
        return result;
    }
    static bool matches(const std::string& text, const std::string& pattern)
    {
        return std::regex_match(text, std::regex(pattern));
    }

    TempFolder folder{"disk_sync_test"};
    WorkingDirectory inFolder{folder.path()};
};

TEST_F(DiskSync, ARecordingFlushesItsLastFrameBeforeItsRenameAndNoOther)
{
    startRecording(context, 1.0f, 4);
    sync_log::start();
    runFrames(6);
    const std::vector<std::string> flushed = syncs();
    ASSERT_EQ(flushed.size(), 2u) << ::testing::PrintToString(flushed);
    EXPECT_TRUE(matches(flushed[0], "shots/\\.image00004\\.png\\.[0-9]+-[0-9]+\\.partial")) << flushed[0];
    EXPECT_EQ(flushed[1], "shots");
    // The flush came before the rename onto the name.
    const std::vector<std::string> events = sync_log::events();
    ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(events);
    EXPECT_TRUE(matches(events[4], "rename shots/\\.image00004\\.png\\..* shots/image00004\\.png")) << events[4];
}

TEST_F(DiskSync, ARecordingStoppedEarlyFlushesTheLastFrameItWrote)
{
    startRecording(context, 1.0f, 100);
    sync_log::start();
    runFrames(3);
    stopRecording(context);
    EXPECT_EQ(syncs(), (std::vector<std::string>{"shots/image00003.png", "shots"}));
    sync_log::start();
    stopRecording(context);  // nothing more to flush
    EXPECT_EQ(syncs(), std::vector<std::string>{});
}

TEST_F(DiskSync, AnExportIsFlushedBeforeItsRename)
{
    const Simulation simulation;
    sync_log::start();
    ::testing::internal::CaptureStdout();
    exportScene(context.exportClicks, simulation, false);
    finishExports();
    ::testing::internal::GetCapturedStdout();
    const std::vector<std::string> flushed = syncs();
    ASSERT_EQ(flushed.size(), 2u) << ::testing::PrintToString(flushed);
    EXPECT_TRUE(matches(flushed[0], "exports/\\.particles[0-9]{5}\\.ply\\.[0-9]+-[0-9]+\\.partial")) << flushed[0];
    EXPECT_EQ(flushed[1], "exports");
}

// The number of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(DiskSync, StartingARecordingOrAnExportRemovesWhatKilledRunsLeftInItsFolder)
{
    const std::string ended = std::to_string(endedProcess());
    const std::string mine = ".image00001.png." + std::to_string(getpid()) + "-999.partial";
    for (const char* folderName : {"shots", "exports"}) ASSERT_EQ(mkdir(folderName, 0777), 0);
    for (const std::string& name : {".image00148.png." + ended + "-147.partial", ".image00149.png." + ended + "-148.partial", mine})
        std::ofstream("shots/" + name) << "part";
    std::ofstream("exports/.particles00003.ply." + ended + "-2.partial") << "part";

    ::testing::internal::CaptureStderr();
    startRecording(context, 1.0f, 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "viscofluid: shots: removed 2 temporary files left by a run that was stopped while writing\n");
    struct stat status {};
    EXPECT_EQ(stat(("shots/" + mine).c_str(), &status), 0) << "a running program's file was removed";
    runFrames(2);

    const Simulation simulation;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    exportScene(context.exportClicks, simulation, false);
    finishExports();
    ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "viscofluid: exports: removed 1 temporary file left by a run that was stopped while writing\n");
}

}  // namespace
