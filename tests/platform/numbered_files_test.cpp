// Numbered files of an earlier run: the next number follows the highest in
// the folder whatever else lies there, and moving an earlier run aside takes
// exactly the matching files, whole, into the next free sub-folder, leaving
// everything else where it was and deleting nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/numbered_files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> names(const fs::path& folder)
{
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
}

const std::vector<NamePattern> EXPORTS = {{"particles", ".ply"}, {"surface", ".ply"}};
const std::vector<NamePattern> FRAMES = {{"image", ".png"}, {"particles", ".ply"}, {"surface", ".ply"}};

}  // namespace

TEST(NextNumber, FollowsTheHighestOfAnyPatternIgnoringOtherNames)
{
    TempFolder folder("next_number");
    const std::string dir = folder.path() + "/exports";
    EXPECT_EQ(nextNumberAfterHighest(dir, EXPORTS), 1u);  // missing folder
    fs::create_directories(dir);
    EXPECT_EQ(nextNumberAfterHighest(dir, EXPORTS), 1u);  // empty folder

    struct Case {
        const char* name;
        uint32_t next;  // after this name is added to those before
    };
    const Case cases[] = {
        {"particles00003.ply", 4},
        {"surface00001.ply", 4},           // lower: no change
        {"surface00009.ply", 10},          // the other pattern counts too
        {"particles00042.ply.txt", 10},    // another suffix
        {"particlesABC.ply", 10},          // no digits
        {"particles000x5.ply", 10},        // not only digits
        {"particles.ply", 10},             // no number at all
        {".particles00077.ply", 10},       // hidden (a temporary file)
        {"image00050.png", 10},            // another prefix
        {"particles1234567890.ply", 10},   // ten digits: not a number here
        {"particles100000.ply", 100001},   // six digits go on past 99999
        {"particles999999999.ply", 1000000000},
    };
    for (const Case& c : cases) {
        put(dir + "/" + c.name, "x");
        EXPECT_EQ(nextNumberAfterHighest(dir, EXPORTS), c.next) << "after " << c.name;
    }
    EXPECT_EQ(nextNumberAfterHighest(dir, {{"state", ".fluid"}}), 1u);
}

TEST(MoveEarlierFiles, MovesExactlyTheMatchingFilesWholeIntoTheNextFreeFolder)
{
    TempFolder folder("move_earlier");
    const fs::path shots = fs::path(folder.path()) / "shots";
    put(shots / "image00001.png", "first picture");
    put(shots / "image00215.png", "last picture");
    put(shots / "particles00002.ply", "particles");
    put(shots / "surface00002.ply", "surface");
    put(shots / "notes.txt", "kept");
    put(shots / ".image00003.png.77-1.partial", "temporary");
    put(shots / "earlier-001" / "image00001.png", "older still");  // a folder moved aside before
    put(shots / "earlier-007" / "keep", "");
    fs::create_directories(shots / "image-folder.png");  // a folder is never moved

    MovedFiles moved;
    std::string reason;
    ASSERT_TRUE(moveEarlierFiles(shots.string(), FRAMES, "earlier", moved, reason)) << reason;
    EXPECT_EQ(moved.folder, (shots / "earlier-008").string());
    EXPECT_EQ(moved.count, 4u);
    EXPECT_EQ(names(shots / "earlier-008"),
              (std::set<std::string>{"image00001.png", "image00215.png", "particles00002.ply", "surface00002.ply"}));
    EXPECT_EQ(contents(shots / "earlier-008" / "image00215.png"), "last picture");
    EXPECT_EQ(contents(shots / "earlier-008" / "particles00002.ply"), "particles");
    EXPECT_EQ(names(shots), (std::set<std::string>{"notes.txt", ".image00003.png.77-1.partial", "earlier-001",
                                                   "earlier-007", "earlier-008", "image-folder.png"}));
    EXPECT_EQ(contents(shots / "earlier-001" / "image00001.png"), "older still");

    // Nothing left to move: no new folder.
    ASSERT_TRUE(moveEarlierFiles(shots.string(), FRAMES, "earlier", moved, reason)) << reason;
    EXPECT_TRUE(moved.folder.empty());
    EXPECT_EQ(moved.count, 0u);
    EXPECT_FALSE(fs::exists(shots / "earlier-009"));

    // A missing folder, or a file in its place, holds nothing to move.
    ASSERT_TRUE(moveEarlierFiles((shots / "none").string(), FRAMES, "earlier", moved, reason)) << reason;
    EXPECT_FALSE(fs::exists(shots / "none"));
    ASSERT_TRUE(moveEarlierFiles((shots / "notes.txt").string(), FRAMES, "earlier", moved, reason)) << reason;
    EXPECT_EQ(contents(shots / "notes.txt"), "kept");
}

TEST(MoveEarlierFiles, ASubFolderThatCannotBeMadeIsReportedAndTheFilesStay)
{
    TempFolder folder("move_refused");
    const fs::path shots = fs::path(folder.path()) / "shots";
    put(shots / "image00001.png", "picture");
    // A sub-folder name longer than a file system takes (the folder itself
    // being fine): mkdir refuses it, as it would a full or read-only disk.
    const std::string stem(300, 'e');
    MovedFiles moved;
    std::string reason;
    EXPECT_FALSE(moveEarlierFiles(shots.string(), FRAMES, stem, moved, reason));
    EXPECT_NE(reason.find("cannot create the folder " + shots.string() + "/" + stem + "-001"), std::string::npos)
        << reason;
    EXPECT_EQ(moved.count, 0u);
    EXPECT_EQ(names(shots), std::set<std::string>{"image00001.png"});
    EXPECT_EQ(contents(shots / "image00001.png"), "picture");

}
