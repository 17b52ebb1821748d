// What a run finds of earlier ones, with the real program: started from a
// folder without pictures it shows the sky box all the same (from the
// folder it was built from); a recording started over an earlier run's
// frames leaves exactly its own in shots/ and the earlier ones whole in
// shots/earlier-001/; "Export" in a second run goes on after the first
// run's number. Each test runs the program twice in one folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> contentsOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : filesIn(folder)) files[name] = bytesOf(folder / name);
    return files;
}

class EarlierRun : public ProgramTest {
protected:
    // Ends the program and starts it again in the same folder, as a person
    // would the next day.
    void runAgain()
    {
        stopProgram(program);
        fs::remove(program.stderrPath);
        fs::remove(program.stdoutPath);
        program = startProgram(server, VISCOFLUID_PATH, workDir.string(), true);
        window = findWindow(server, PROGRAM_TITLE, 30.0);
        ASSERT_NE(window, 0u) << programStderr(program);
        bool drawn = false;
        waitForPicture(
            server, window, [](const Screenshot& s) { return isClearGrey(s.at(5, 5)); }, 30.0, drawn);
        ASSERT_TRUE(drawn) << "the window shows no frame";
    }

    // The view once "Enable" is ticked: the sky-box picture behind the
    // scene, if there is one. Taken once it has stayed the same for a second.
    Screenshot viewWithSurfaceOn()
    {
        clickControl("Enable");
        bool changed = false;
        waitForPicture(
            server, window, [](const Screenshot& s) { return !isClearGrey(s.at(5, WINDOW_HEIGHT - 5)); }, 30.0,
            changed);
        bool still = false;
        return waitForStillPicture(server, window, 1.0, 30.0, still, withoutLab);
    }
};

}  // namespace

TEST_F(EarlierRun, StartedFromAFolderWithoutPicturesTheSkyBoxIsDrawn)
{
    const Screenshot withPictures = viewWithSurfaceOn();
    const int grey = countInView(withPictures, isClearGrey);
    ASSERT_LT(grey, WINDOW_WIDTH * WINDOW_HEIGHT / 100) << "the picture behind the scene is not drawn";

    fs::remove(workDir / "images");  // the link to the repository's pictures
    runAgain();
    const Screenshot found = viewWithSurfaceOn();
    EXPECT_LT(viewDifference(withPictures, found), 0.001);
    const std::string said = programStderr(program);
    EXPECT_EQ(said.find("cannot load"), std::string::npos) << said;
}

TEST_F(EarlierRun, ARecordingOverAnEarlierOneLeavesItsOwnFramesAndTheEarlierOnesWholeAside)
{
    typeInto("# of Frames :", "3");
    clickControl("Start Recording");
    waitForStdoutLines(3, 30.0);
    sleepSeconds(0.3);
    const std::map<std::string, std::string> earlier = contentsOf(workDir / "shots");
    ASSERT_EQ(earlier.size(), 3u);

    runAgain();
    pour(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
    typeInto("# of Frames :", "2");
    clickControl("Start Recording");
    EXPECT_EQ(waitForStdoutLines(2, 30.0), "shots/image00001.png\nshots/image00002.png\n");
    sleepSeconds(0.3);
    EXPECT_EQ(filesIn(workDir / "shots"), (std::set<std::string>{"earlier-001", "image00001.png", "image00002.png"}));
    EXPECT_EQ(contentsOf(workDir / "shots" / "earlier-001"), earlier);
    EXPECT_NE(bytesOf(workDir / "shots" / "image00001.png"), earlier.at("image00001.png"));  // the new liquid
    const std::string said = programStderr(program);
    EXPECT_NE(said.find("viscofluid: shots: the 3 files of an earlier recording moved into shots/earlier-001"),
              std::string::npos)
        << said;
}

TEST_F(EarlierRun, ExportsInTwoRunsNeverShareANumber)
{
    pour(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
    clickControl("Export");
    EXPECT_EQ(waitForStdoutLines(2, 30.0), "exports/particles00001.ply\nexports/series00001.csv\n");
    const std::string first = bytesOf(workDir / "exports" / "particles00001.ply");
    ASSERT_FALSE(first.empty());

    runAgain();
    clickControl("Export");
    EXPECT_EQ(waitForStdoutLines(2, 30.0), "exports/particles00002.ply\nexports/series00002.csv\n");
    EXPECT_EQ(filesIn(workDir / "exports"), (std::set<std::string>{"particles00001.ply", "series00001.csv",
                                                                  "particles00002.ply", "series00002.csv"}));
    EXPECT_EQ(bytesOf(workDir / "exports" / "particles00001.ply"), first);
}
