// Saved scenes as files, without a window: the numbers a save takes (after
// the highest in the folder, never an existing name), the list offered for
// loading (newest first, only state files), and loading: a refused file is
// named on stderr with its reason and leaves the scene as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/state_files.h"
#include "sim/simulation.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a temporary folder of its own, so the relative states/ paths start from
// nothing. A scene is compared through the bytes encodeState gives for it, and files are planted
// or read back raw to check what saving, listing and loading do with them. The matrix has no
// rotation; in OpenGL's column-major order its last four elements hold the offset (0, -1, -5).
const float FRONT_CAMERA[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, -5, 1};

// Replaces what the file held; the stream closes on return, so the next call sees every byte. The
// folder must exist already.
void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file that can't be opened reads as an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Member order matters: inFolder is built from folder's path, and destruction in reverse order
// ends it before folder goes.
struct StateFiles : ::testing::Test {
    TempFolder folder{"state_files"};
    WorkingDirectory inFolder{folder.path()};
    Simulation sim;
    StateFiles()
    {
        sim.allocateParticles();
        sim.emitParticles(FRONT_CAMERA, 0.0, 0.0);
        for (int i = 0; i < 3; ++i) sim.step();
    }
};

TEST_F(StateFiles, SavesTakeTheNumberAfterTheHighestAndNeverReplaceAFile)
{
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(saveState(sim, {}), "states/state00001.fluid");
    EXPECT_EQ(saveState(sim, {{"view.angleX", 3.0}}), "states/state00002.fluid");
    // An earlier run's files: numbering goes on after the highest.
    writeFile("states/state00007.fluid", "kept");
    // 3 to 6 are free, yet the highest number, 7, decides: 7 + 1 = 8.
    EXPECT_EQ(saveState(sim, {}), "states/state00008.fluid");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "states/state00001.fluid\nstates/state00002.fluid\nstates/state00008.fluid\n");
    EXPECT_EQ(readFile("states/state00007.fluid"), "kept");
    // No step has run since the first save, so encoding the scene again must give the same bytes.
    EXPECT_EQ(readFile("states/state00001.fluid"), encodeState(sim, {}));

    // None of these four may be listed: a wrong extension, no number, a folder, and a hidden name
    // ending in .partial.
    writeFile("states/notes.txt", "");
    writeFile("states/state.fluid", "");
    fs::create_directory("states/state00009.fluid");  // a folder is not a file
    writeFile("states/.state00010.fluid.123-1.partial", "");
    EXPECT_EQ(savedStates(), (std::vector<std::string>{"states/state00008.fluid", "states/state00007.fluid",
                                                      "states/state00002.fluid", "states/state00001.fluid"}));
}

TEST_F(StateFiles, AFolderThatCannotBeMadeIsReported)
{
    // A regular file holding the name keeps the folder from being created.
    writeFile("states", "a file where the folder should be");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(saveState(sim, {}), "");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("viscofluid: states/state00001.fluid: "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(savedStates().empty());
}

TEST_F(StateFiles, LoadingRestoresTheSceneOrRefusesWithOneLine)
{
    ::testing::internal::CaptureStdout();
    const std::string path = saveState(sim, {{"view.angleY", 30.0}});
    ::testing::internal::GetCapturedStdout();
    // Encoded without settings, so the comparison after loading concerns the scene alone; the
    // angle is checked separately.
    const std::string saved = encodeState(sim, {});

    Simulation other;
    other.allocateParticles();
    std::vector<StateSetting> settings;
    ASSERT_TRUE(loadState(path, other, settings));
    EXPECT_EQ(encodeState(other, {}), saved);
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].value, 30.0);

    const std::string bytes = readFile(path);
    // Half the bytes keep the start of a real state file, so the refusal is about length, not
    // kind.
    writeFile("states/state00002.fluid", bytes.substr(0, bytes.size() / 2));
    writeFile("states/state00003.fluid", "hello");
    struct Case {
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {"states/state00002.fluid", "cut short"},
        {"states/state00003.fluid", "not a state file"},
        {"states/state00004.fluid", "No such file or directory"},
        {"states", "not a file"},
    };
    Simulation untouched;
    untouched.allocateParticles();
    // Poured at 0.3 and never stepped, this scene differs from the saved one, so anything taken
    // over from a file would show.
    untouched.emitParticles(FRONT_CAMERA, 0.3, 0.0);
    const std::string before = encodeState(untouched, {});
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(loadState(c.path, untouched, settings)) << c.path;
        const std::string err = ::testing::internal::GetCapturedStderr();
        // rfind from position 0 matches only at the start, making this a prefix test.
        EXPECT_EQ(err.rfind(std::string("viscofluid: ") + c.path + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(encodeState(untouched, {}), before) << c.path;
        // Still the 30.0 from the successful load: a refusal leaves the caller's settings alone
        // too.
        EXPECT_EQ(settings[0].value, 30.0);
    }
}

}  // namespace
