// The real program under its own X server, used as a person would: the
// window's title and size, pouring with a left click, turning the view with
// a right drag, the buttons and keys that must change nothing, and starting
// with pictures it cannot use (empty, or one too large). Pictures leave out the
// Lab's box, whose lines change from frame to frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "tests/support/temp_folder.h"

namespace {

const char* const TITLE = PROGRAM_TITLE;

bool isRed(Pixel p) { return p.r > 150 && p.g < 80 && p.b < 80; }

// The mean x of the pixels that pass `test`, or -1 when there are none.
double meanX(const Screenshot& picture, const std::function<bool(Pixel)>& test)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (test(picture.at(x, y))) {
                sum += x;
                ++count;
            }
        }
    }
    return count == 0 ? -1.0 : sum / count;
}

class Simulator : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        if (!startXServer(server, error)) FAIL() << error;
    }
    static void TearDownTestSuite() { stopXServer(server); }

    void SetUp() override { start(REPO_ROOT); }
    void TearDown() override
    {
        EXPECT_TRUE(programRunning(program)) << "the program ended early; stderr:\n" << programStderr(program);
        stopProgram(program);
        std::filesystem::remove(program.stderrPath);
    }

    void start(const std::string& workingDir)
    {
        ASSERT_NE(server.connection, nullptr);
        program = startProgram(server, VISCOFLUID_PATH, workingDir);
        window = findWindow(server, TITLE, 30.0);
        ASSERT_NE(window, 0u) << "no window titled \"" << TITLE << "\"; stderr:\n" << programStderr(program);
        // Drawn: the clear colour in a corner that nothing else covers.
        bool drawn = false;
        waitForPicture(
            server, window, [](const Screenshot& s) { return isClearGrey(s.at(5, 5)); }, 30.0, drawn);
        ASSERT_TRUE(drawn) << "the window shows no frame";
    }

    // A picture taken once it has stayed the same for a second, so that no
    // frame is half-drawn and none that was due is still to come.
    Screenshot steadyPicture()
    {
        bool still = false;
        const Screenshot s = waitForStillPicture(server, window, 1.0, 30.0, still, withoutLab);
        if (!still) ADD_FAILURE() << "the picture does not settle";
        return s;
    }

    static XServer server;
    Program program;
    Window window = 0;
};
XServer Simulator::server;

TEST_F(Simulator, WindowHasItsTitleAndSize)
{
    EXPECT_EQ(windowTitle(server, window), TITLE);
    int width = 0, height = 0;
    ASSERT_TRUE(windowSize(server, window, width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
}

TEST_F(Simulator, LeftClickInTheMiddlePoursBlueSpheresThere)
{
    const Screenshot before = steadyPicture();
    ASSERT_EQ(countPixels(before, 0, 0, 1024, 768, isBlue), countPixels(before, 0, 450, 1024, 768, isBlue))
        << "blue above the axes before pouring";

    click(server, window, 512, 384, 1);
    bool poured = false;
    const Screenshot after = waitForPicture(
        server, window, [](const Screenshot& s) { return countPixels(s, 412, 284, 612, 484, isBlue) > 500; }, 10.0,
        poured);
    ASSERT_TRUE(poured) << "no blue spheres near the middle after a left click";
    // The burst is centred on the click.
    const double x = meanX(withoutLab(after), [](Pixel p) { return isBlue(p); });
    EXPECT_NEAR(x, 512.0, 60.0);
}

TEST_F(Simulator, RightDragTurnsTheView)
{
    const Screenshot before = steadyPicture();
    const double redBefore = meanX(before, isRed);
    ASSERT_GT(redBefore, 520.0) << "the x axis should point to the right at the start";

    // 400 pixels to the right: about 70 degrees about the vertical axis.
    drag(server, window, 3, 300, 600, 700, 600);
    const Screenshot after = steadyPicture();
    EXPECT_GT(differingShare(before, after, 0, 384, 1024, 768, 30), 0.01) << "the grid did not move";
    // Turned to the right, the x axis points away from the viewer: its
    // arrow ends closer to the middle of the picture.
    const double redAfter = meanX(after, isRed);
    ASSERT_GT(redAfter, 0.0);
    EXPECT_LT(redAfter, redBefore - 10.0);

    // Once the button is up, moving the pointer turns nothing.
    movePointer(server, window, 100, 200);
    sleepSeconds(0.3);
    EXPECT_EQ(differingShare(after, steadyPicture(), 0, 0, 1024, 768, 0), 0.0);
}

TEST_F(Simulator, MiddleButtonAndKeysChangeNothing)
{
    const Screenshot before = steadyPicture();
    click(server, window, 512, 384, 2);
    drag(server, window, 2, 300, 600, 700, 500);
    for (const char* key : {"a", "space", "Escape", "Return", "Up"}) {
        movePointer(server, window, 512, 384);
        pressKey(server, key);
    }
    sleepSeconds(0.3);
    const Screenshot after = steadyPicture();
    EXPECT_EQ(differingShare(before, after, 0, 0, 1024, 768, 0), 0.0);
}

TEST_F(Simulator, ReleasingAnotherButtonEndsTheTurn)
{
    movePointer(server, window, 300, 600);
    pressButton(server, 3);
    sleepSeconds(0.1);
    movePointer(server, window, 400, 600);
    sleepSeconds(0.1);
    click(server, window, 400, 600, 2);  // middle press and release, right still held
    const Screenshot turned = steadyPicture();
    movePointer(server, window, 700, 600);
    sleepSeconds(0.3);
    const Screenshot later = steadyPicture();
    releaseButton(server, 3);
    EXPECT_EQ(differingShare(turned, later, 0, 0, 1024, 768, 0), 0.0);
}

TEST_F(Simulator, RunsOnWithoutItsPictures)
{
    // Restart where every picture is an empty file: found first, so the
    // pictures of the folder the program was built from are not used.
    stopProgram(program);
    std::filesystem::remove(program.stderrPath);
    const TempFolder folder("viscofluid_nopictures");
    std::filesystem::create_directory(std::filesystem::path(folder.path()) / "images");
    for (const char* name : {"forest_left.jpg", "forest_right.jpg", "forest_top.jpg", "forest_bottom.jpg",
                             "forest_back.jpg", "forest_front.jpg"})
        std::ofstream(std::filesystem::path(folder.path()) / "images" / name);
    start(folder.path());

    click(server, window, 512, 384, 1);
    bool poured = false;
    waitForPicture(
        server, window, [](const Screenshot& s) { return countPixels(s, 412, 284, 612, 484, isBlue) > 500; }, 10.0,
        poured);
    EXPECT_TRUE(poured);
    const std::string messages = programStderr(program);
    for (const char* name : {"forest_left.jpg", "forest_right.jpg", "forest_top.jpg", "forest_bottom.jpg",
                             "forest_back.jpg", "forest_front.jpg"})
        EXPECT_NE(messages.find(name), std::string::npos) << name << " not named in:\n" << messages;
}

TEST_F(Simulator, RunsOnWithAPictureTooLargeToUse)
{
    stopProgram(program);  // restart where one picture's header declares 65500 x 8000 pixels
    std::filesystem::remove(program.stderrPath);
    const TempFolder folder("viscofluid_hugepicture");
    const std::filesystem::path images = std::filesystem::path(folder.path()) / "images";
    std::filesystem::copy(std::filesystem::path(REPO_ROOT) / "images", images);
    {
        std::fstream left(images / "forest_left.jpg", std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(left), std::istreambuf_iterator<char>()};
        // The baseline frame header: marker, length, precision, then height and width.
        const size_t frame = bytes.find("\xFF\xC0");
        ASSERT_NE(frame, std::string::npos);
        left.seekp(static_cast<std::streamoff>(frame + 5));
        left.write("\x1F\x40\xFF\xDC", 4);  // 8000 rows of 65500 pixels
        ASSERT_TRUE(left.good());
    }
    start(folder.path());

    click(server, window, 512, 384, 1);
    bool poured = false;
    waitForPicture(
        server, window, [](const Screenshot& s) { return countPixels(s, 412, 284, 612, 484, isBlue) > 500; }, 10.0,
        poured);
    EXPECT_TRUE(poured);
    const std::string messages = programStderr(program);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    EXPECT_NE(messages.find("forest_left.jpg"), std::string::npos) << messages;
    EXPECT_NE(messages.find("65500 x 8000 pixels"), std::string::npos) << messages;
}

}  // namespace
