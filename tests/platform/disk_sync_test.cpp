// Tests that a file asked to reach the disk does so before it takes its name
// and that its folder follows after the rename, and that an ordinary write
// flushes nothing (a recording's frames in between must stay cheap).
// fsync() and rename() are noted by the stand-ins of sync_log.h.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/image.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/sync_log.h"
#include "tests/support/temp_folder.h"

namespace {

class DiskSync : public ::testing::Test {
protected:
    void TearDown() override { sync_log::stop(); }
    TempFolder folder{"disk_sync_test"};
    const std::string dir = folder.path();
};

// The flush of the temporary file, the rename onto `name`, the flush of the
// folder, and nothing else.
void expectSyncedInOrder(const std::vector<std::string>& events, const std::string& dir, const std::string& name)
{
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
    const std::string temporary = "\\." + name + "\\.[0-9]+-[0-9]+\\.partial";
    EXPECT_TRUE(std::regex_match(events[0], std::regex("sync " + dir + "/" + temporary))) << events[0];
    EXPECT_TRUE(std::regex_match(events[1], std::regex("rename " + dir + "/" + temporary + " " + dir + "/" + name)))
        << events[1];
    EXPECT_EQ(events[2], "sync " + dir);
}

TEST_F(DiskSync, AFileAskedToReachTheDiskIsFlushedBeforeItsRenameAndItsFolderAfter)
{
    const std::string bytes(5000, 'p');
    sync_log::start();
    ASSERT_TRUE(writeFileAtomically((dir + "/state.bin").c_str(), bytes.data(), bytes.size(), true))
        << CorLastError();
    expectSyncedInOrder(sync_log::events(), dir, "state.bin");

    std::vector<uint8_t> pixels = pattern(32, 16, 4);
    CorImage* image = CorCreateImageWithPixels(32, 16, COR_PF_R8G8B8A8, pixels.data());
    ASSERT_NE(image, nullptr);
    sync_log::start();
    ASSERT_TRUE(CorSaveImage((dir + "/image00009.png").c_str(), COR_FF_PNG, image, true)) << CorLastError();
    expectSyncedInOrder(sync_log::events(), dir, "image00009.png");

    // Written piece by piece.
    AtomicFile file;
    sync_log::start();
    ASSERT_TRUE(file.open(dir + "/export.ply") && file.write("ply\n", 4) && file.commit(true)) << CorLastError();
    expectSyncedInOrder(sync_log::events(), dir, "export.ply");
    image->release();
}

TEST_F(DiskSync, AnOrdinaryWriteFlushesNothing)
{
    std::vector<uint8_t> pixels = pattern(32, 16, 4);
    CorImage* image = CorCreateImageWithPixels(32, 16, COR_PF_R8G8B8A8, pixels.data());
    ASSERT_NE(image, nullptr);
    sync_log::start();
    ASSERT_TRUE(CorSaveImage((dir + "/image00001.png").c_str(), COR_FF_PNG, image)) << CorLastError();
    ASSERT_TRUE(writeFileAtomically((dir + "/particles.ply").c_str(), "ply\n", 4)) << CorLastError();
    const std::vector<std::string> events = sync_log::events();
    ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0].rfind("rename ", 0), 0u);
    EXPECT_EQ(events[1].rfind("rename ", 0), 0u);
    image->release();
}

}  // namespace
