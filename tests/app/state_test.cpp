// "Save" and "Load" in the Lab of the real program, used as a person would:
// a scene saved, run on and changed (another pour, the view turned, the
// springs shown), then loaded, looks exactly as it did when it was saved
// and exports the very bytes it exported then; a file that is refused says
// so in one line, on stderr and in the window, and leaves the scene as it
// was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "ui/glui.h"
#include "ui/notices.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SaveAndLoad : public ProgramTest {
protected:
    // Opens the "Load" list and clicks its entry `index` (0: the newest file).
    void loadEntry(int index)
    {
        clickControl("Load");
        sleepSeconds(0.3);
        // The list's first row is the box's prompt; the files follow it.
        const GLUI_Rect first = programLayout().item_rect("Load", 0, WINDOW_WIDTH, WINDOW_HEIGHT);
        ASSERT_GT(first.h, 0) << "no \"Load\" list";
        click(server, window, first.centre_x(), first.centre_y() + (index + 1) * GLUI_CONTROL_HEIGHT, 1);
        sleepSeconds(0.3);
    }

    // A scene that has springs and keeps changing while it runs: two bursts
    // that fall onto the floor; then paused.
    void pourAndPause()
    {
        pour(WINDOW_WIDTH / 2 - 30, WINDOW_HEIGHT / 2);
        pour(WINDOW_WIDTH / 2 + 30, WINDOW_HEIGHT / 2 - 20);
        clickControl("Floor");
        typeInto("Gravity", "0.01");
        sleepSeconds(1.0);
        clickControl("PAUSE");
        sleepSeconds(0.3);
    }

    // The view's picture once it has stayed the same for a second (the
    // Lab's box and the notices left out).
    Screenshot stillPicture()
    {
        bool still = false;
        return waitForStillPicture(server, window, 1.0, 30.0, still, withoutLab);
    }
};

TEST_F(SaveAndLoad, ASceneLoadedLooksAndExportsAsItDidWhenSaved)
{
    pourAndPause();
    clickControl("Save");
    EXPECT_EQ(waitForStdoutLines(1, 30.0), "states/state00001.fluid\n");
    const Screenshot saved = stillPicture();
    clickControl("Export");
    EXPECT_EQ(waitForStdoutLines(3, 30.0),
              "states/state00001.fluid\nexports/particles00001.ply\nexports/series00001.csv\n");

    // Run on, pour more, turn the view, show the springs.
    clickControl("PAUSE");
    sleepSeconds(0.5);
    click(server, window, WINDOW_WIDTH / 3, WINDOW_HEIGHT / 3, 1);
    drag(server, window, 3, 300, 500, 420, 560);
    clickControl("Springs");
    bool changed = false;
    waitForPicture(
        server, window, [&](const Screenshot& s) { return viewDifference(saved, s) > 0.01; }, 30.0, changed);
    ASSERT_TRUE(changed) << "the scene did not change";

    loadEntry(0);
    bool same = false;
    const Screenshot loaded = waitForPicture(
        server, window, [&](const Screenshot& s) { return viewDifference(saved, s) == 0.0; }, 30.0, same);
    EXPECT_TRUE(same) << "the loaded scene looks other than the saved one (" << viewDifference(saved, loaded)
                      << " of the view differs)";
    clickControl("Export");
    EXPECT_EQ(waitForStdoutLines(5, 30.0), "states/state00001.fluid\nexports/particles00001.ply\nexports/series00001.csv\n"
                                          "exports/particles00002.ply\nexports/series00002.csv\n");
    const std::string first = readFile(workDir / "exports" / "particles00001.ply");
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == readFile(workDir / "exports" / "particles00002.ply"))
        << "the export after loading differs from the one made when saving";
    EXPECT_EQ(programStderr(program), "");
}

// Files that are no state files or are damaged are refused one by one, each
// with its line, and the scene stays as it was through all of them.
TEST_F(SaveAndLoad, ARefusedFileLeavesTheSceneAsItWas)
{
    pourAndPause();
    clickControl("Save");
    ASSERT_EQ(waitForStdoutLines(1, 30.0), "states/state00001.fluid\n");
    const std::string good = readFile(workDir / "states" / "state00001.fluid");
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x10;
    {
        std::ofstream(workDir / "states" / "state00002.fluid", std::ios::binary) << good.substr(0, good.size() - 9);
        std::ofstream(workDir / "states" / "state00003.fluid", std::ios::binary) << flipped;
        std::ofstream(workDir / "states" / "state00004.fluid", std::ios::binary) << "not a scene\n";
    }
    pour(WINDOW_WIDTH / 3, WINDOW_HEIGHT / 3);  // paused: it stays where it was poured
    const Screenshot before = stillPicture();
    clickControl("Export");
    ASSERT_EQ(waitForStdoutLines(3, 30.0),
              "states/state00001.fluid\nexports/particles00001.ply\nexports/series00001.csv\n");

    const char* expected[] = {
        "viscofluid: states/state00004.fluid: not a state file; the scene stays as it was\n",
        "viscofluid: states/state00003.fluid: damaged: its checksum does not match its contents; the scene stays as "
        "it was\n",
        "viscofluid: states/state00002.fluid: cut short: ",
    };
    std::string lines;
    for (int entry = 0; entry < 3; ++entry) {
        loadEntry(entry);
        lines += expected[entry];
        if (entry > 0) continue;
        // The line is shown in the window too, over the top of the view.
        std::string said = expected[0];
        said = said.substr(std::string("viscofluid: ").size(), said.size() - std::string("viscofluid: ").size() - 1);
        const std::vector<std::string> rows = noticeRows({said}, programLayout().notice_columns(WINDOW_WIDTH));
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(noticeComesToShow(0, rows[0])) << rows[0];
        for (size_t row = 1; row < rows.size(); ++row) EXPECT_TRUE(noticeShows(static_cast<int>(row), rows[row]));
    }
    const std::string err = programStderr(program);
    EXPECT_EQ(err.substr(0, lines.size() - std::string(expected[2]).size()),
              lines.substr(0, lines.size() - std::string(expected[2]).size()));
    EXPECT_NE(err.find(expected[2]), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;

    // Once the messages have gone, the view is as it was.
    bool same = false;
    const Screenshot after = waitForPicture(
        server, window, [&](const Screenshot& s) { return viewDifference(before, s) == 0.0; },
        NOTICE_SECONDS + 6.0, same);
    EXPECT_TRUE(same) << "a refused file changed the scene (" << viewDifference(before, after)
                      << " of the view differs)";
    clickControl("Export");
    EXPECT_EQ(waitForStdoutLines(5, 30.0), "states/state00001.fluid\nexports/particles00001.ply\nexports/series00001.csv\n"
                                          "exports/particles00002.ply\nexports/series00002.csv\n");
    EXPECT_TRUE(readFile(workDir / "exports" / "particles00001.ply") ==
                readFile(workDir / "exports" / "particles00002.ply"));
}

}  // namespace
