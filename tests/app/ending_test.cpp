// How the real program ends, under its own X server: closing its window
// (destroyed by another client, as xdotool does, or asked to close as a
// window manager does) while idle and while recording ends it with status
// 0 and nothing on stderr; and killed at a random moment of a recording,
// with its file writes slowed down, it leaves no frame file that is not a
// whole PNG. Afterwards every file in shots named like a frame decodes, and
// the next run started there removes the temporary files the killed one
// left, with one line saying how many. A hundred windows destroyed at random
// moments of a recording all end with status 0 and whole frames. An export
// clicked just before the window closes is written whole before the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/support/png_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

enum class Close { DESTROY, WM_DELETE };

// The program is started by each test, and is expected to have ended (or
// to be stopped) when the test is over.
class Ending : public ProgramTest {
protected:
    void SetUp() override {}
    void TearDown() override { stopAndClean(); }

    // A recording of `frames` frames, waited for until `written` files are
    // listed on stdout.
    void startRecordingOf(int frames, size_t written)
    {
        clickControl("# of Frames :");
        for (char c : std::to_string(frames)) pressKey(server, std::string(1, c), 0.05);
        pressKey(server, "Return");
        sleepSeconds(0.1);
        clickControl("Start Recording");
        for (int i = 0; i < 600 && lines(programStdout(program)).size() < written; ++i) sleepSeconds(0.05);
        ASSERT_GE(lines(programStdout(program)).size(), written) << "the recording does not write; stderr:\n"
                                                                 << programStderr(program);
    }

    // Waits for the program to end; false when it goes on.
    bool ended(double seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            if (!programRunning(program)) return true;
            sleepSeconds(0.05);
        }
        return !programRunning(program);
    }

    // The names in shots that look like frames (imageNNNNN.png), sorted;
    // each one that is not a whole PNG is a failure.
    std::vector<std::string> checkFrameFiles()
    {
        std::vector<std::string> names;
        if (!fs::exists(workDir / "shots")) return names;
        const std::regex frameName("image[0-9]{5}\\.png");
        for (const auto& entry : fs::directory_iterator(workDir / "shots")) {
            const std::string name = entry.path().filename();
            if (!std::regex_match(name, frameName)) continue;
            names.push_back(name);
            PngPicture picture;
            std::string error;
            EXPECT_TRUE(readPng(entry.path(), picture, &error)) << name << " is not a whole PNG: " << error;
            EXPECT_EQ(picture.width, WINDOW_WIDTH) << name;
            EXPECT_EQ(picture.height, WINDOW_HEIGHT) << name;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void closeWindow(Close how)
    {
        if (how == Close::DESTROY) {
            // What xdotool's windowclose does: XDestroyWindow from another client.
            XDestroyWindow(server.connection, window);
            XSync(server.connection, False);
            return;
        }
        // A window manager's close button: a WM_DELETE_WINDOW client message.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(server.connection, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(server.connection, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(server.connection, window, False, NoEventMask, &event);
        XSync(server.connection, False);
    }
};

struct CloseCase {
    const char* name;
    Close how;
    bool recording;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class Closing : public Ending, public ::testing::WithParamInterface<CloseCase> {
};

TEST_P(Closing, EndsWithStatusZeroNothingOnStderrAndOnlyWholeFrames)
{
    const CloseCase& c = GetParam();
    start();
    if (c.recording) startRecordingOf(10000, 5);  // about 8 GB: fits the free disk, so no warning line
    closeWindow(c.how);
    ASSERT_TRUE(ended(30.0)) << "the program goes on after its window closed";
    EXPECT_TRUE(WIFEXITED(program.exitStatus) && WEXITSTATUS(program.exitStatus) == 0)
        << "wait status " << program.exitStatus;
    EXPECT_EQ(programStderr(program), "");

    // Every name listed is a whole file there, and every frame file there
    // was listed: 1 to N without a gap.
    const std::vector<std::string> names = checkFrameFiles();
    const std::vector<std::string> listed = lines(programStdout(program));
    ASSERT_EQ(listed.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "image%05zu.png", i + 1);
        EXPECT_EQ(names[i], expected);
        EXPECT_EQ(listed[i], std::string("shots/") + expected);
    }
    if (c.recording) {
        EXPECT_GE(names.size(), 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(EachWay, Closing,
                         ::testing::Values(CloseCase{"DestroyedWhileIdle", Close::DESTROY, false},
                                           CloseCase{"DestroyedWhileRecording", Close::DESTROY, true},
                                           CloseCase{"DeleteRequestedWhileIdle", Close::WM_DELETE, false},
                                           CloseCase{"DeleteRequestedWhileRecording", Close::WM_DELETE, true}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// Whether a PLY file as "Export" writes it is whole: its body exactly as
// long as its header's counts say (24 bytes a vertex, 13 a face).
bool plyIsWhole(const fs::path& path, int& vertices, int& faces)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t end = bytes.find("end_header\n");
    if (bytes.compare(0, 4, "ply\n") != 0 || end == std::string::npos) return false;
    std::istringstream header(bytes.substr(0, end));
    vertices = faces = 0;
    for (std::string line; std::getline(header, line);) {
        std::istringstream words(line);
        std::string a, b;
        int count = 0;
        words >> a >> b >> count;
        if (a == "element") (b == "vertex" ? vertices : faces) = count;
    }
    return bytes.size() == end + 11 + static_cast<size_t>(vertices) * 24 + static_cast<size_t>(faces) * 13;
}

// "Export" writes its files while frames go on. With the file writes slowed
// down, a window closed right after the click closes while they are being
// written: the program still writes every file of the export, whole, and
// names each, before it ends.
void PrintTo(Close how, std::ostream* out) { *out << (how == Close::DESTROY ? "destroyed" : "delete requested"); }

class ClosingAfterExport : public Ending, public ::testing::WithParamInterface<Close> {
};

TEST_P(ClosingAfterExport, TheExportClickedJustBeforeIsWrittenWholeFirst)
{
    start(SLOW_FILE_WRITES_PATH);
    // A ball of 1,024 particles drawn as a surface: megabytes of surface to write.
    for (const auto& [list, item] : {std::pair<const char*, int>{"Pool", 1}, {"Scene", 1}}) {
        clickControl(list);
        sleepSeconds(0.3);
        const GLUI_Rect r = programLayout().item_rect(list, item, WINDOW_WIDTH, WINDOW_HEIGHT);
        ASSERT_FALSE(r.empty()) << list;
        click(server, window, r.centre_x(), r.centre_y(), 1);
        sleepSeconds(0.3);
    }
    clickControl("Start");
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 1024 of 1024", 10.0));
    clickControl("Enable");
    sleepSeconds(0.5);
    clickControl("Export");
    closeWindow(GetParam());
    ASSERT_TRUE(ended(60.0)) << "the program goes on after its window closed";
    EXPECT_TRUE(WIFEXITED(program.exitStatus) && WEXITSTATUS(program.exitStatus) == 0)
        << "wait status " << program.exitStatus;
    EXPECT_EQ(programStderr(program), "");

    EXPECT_EQ(programStdout(program), "exports/particles00001.ply\nexports/surface00001.ply\nexports/series00001.csv\n");
    int vertices = 0, faces = 0;
    EXPECT_TRUE(plyIsWhole(workDir / "exports" / "particles00001.ply", vertices, faces));
    EXPECT_EQ(vertices, 1024);
    EXPECT_TRUE(plyIsWhole(workDir / "exports" / "surface00001.ply", vertices, faces));
    EXPECT_GT(faces, 1000) << "too small a surface to take a while to write";
    std::ifstream series(workDir / "exports" / "series00001.csv");
    const std::string table{std::istreambuf_iterator<char>(series), std::istreambuf_iterator<char>()};
    EXPECT_EQ(table.rfind("step,particles,springs,", 0), 0u);
    EXPECT_TRUE(!table.empty() && table.back() == '\n') << "the table is cut short";
    EXPECT_EQ(filesIn(workDir / "exports"),
              (std::set<std::string>{"particles00001.ply", "surface00001.ply", "series00001.csv"}));
}

INSTANTIATE_TEST_SUITE_P(EachWay, ClosingAfterExport, ::testing::Values(Close::DESTROY, Close::WM_DELETE),
                         [](const ::testing::TestParamInfo<Close>& info) {
                             return info.param == Close::DESTROY ? "Destroyed" : "DeleteRequested";
                         });

// With every file write slowed down, a kill most likely lands in the middle
// of a frame's file: what stands under a frame's name must still be whole.
// The hidden temporary files in a folder.
size_t temporaryFilesIn(const fs::path& folder)
{
    size_t count = 0;
    const std::regex temporaryName("\\..*\\.[0-9]+-[0-9]+\\.partial");
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (std::regex_match(entry.path().filename().string(), temporaryName)) ++count;
    }
    return count;
}

TEST_F(Ending, KilledWhileRecordingLeavesOnlyWholeFrames)
{
    bool restarted = false;  // a run was started where a killed one left temporary files
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_real_distribution<double> moment(0.2, 2.0);
    for (int run = 0; run < 5; ++run) {
        const double wait = moment(random);
        SCOPED_TRACE("run " + std::to_string(run + 1) + ", killed " + std::to_string(wait) + " s after the first file");
        start(SLOW_FILE_WRITES_PATH);
        startRecordingOf(10000, 1);
        sleepSeconds(wait);
        kill(program.pid, SIGKILL);
        ASSERT_TRUE(ended(30.0));
        EXPECT_FALSE(checkFrameFiles().empty());
        const size_t left = temporaryFilesIn(workDir / "shots");
        if (left == 0 || restarted) continue;

        // The next run in that folder clears what the killed one left.
        restarted = true;
        program = startProgram(server, VISCOFLUID_PATH, workDir, true);
        ASSERT_NE(findWindow(server, PROGRAM_TITLE, 30.0), 0u) << programStderr(program);
        EXPECT_EQ(temporaryFilesIn(workDir / "shots"), 0u);
        EXPECT_EQ(programStderr(program), "viscofluid: shots: removed " + std::to_string(left) +
                                              (left == 1 ? " temporary file" : " temporary files") +
                                              " left by a run that was stopped while writing\n");
    }
    EXPECT_TRUE(restarted) << "no kill left a temporary file: the clearing was not tried";
}

// One program of a batch: its own X server, folder and window.
struct DestroyRun {
    XServer server;
    fs::path dir;
    Program program;
    Window window = 0;
    std::chrono::steady_clock::time_point destroyAt;
    bool destroyed = false;
};

// Another client destroys the window (XDestroyWindow, as xdotool's
// windowclose does) at a random moment 0.5 to 2 s into a recording, a
// hundred times, five programs at a time, each on a server of its own: every
// run ends by itself with status 0, nothing on stderr, and only whole
// frames, each listed on stdout, under frame names.
TEST(WindowDestroyed, AtRandomMomentsOfARecordingEndsWithStatusZeroAndWholeFrames)
{
    const int BATCHES = 20, RUNS_PER_BATCH = 5;
    std::random_device seed;
    const unsigned seedValue = seed();
    SCOPED_TRACE("random seed " + std::to_string(seedValue));
    std::mt19937 random(seedValue);
    std::uniform_real_distribution<double> moment(0.5, 2.0);
    // Five programs share the cores: three threads of llvmpipe each, unless
    // the run asks for another number.
    const bool threadsGiven = getenv("LP_NUM_THREADS") != nullptr;
    if (!threadsGiven) setenv("LP_NUM_THREADS", "3", 1);
    const GLUI_Rect start = controlRect("Start Recording");
    const std::regex frameName("image[0-9]{5}\\.png");
    int ended = 0;
    for (int batch = 0; batch < BATCHES; ++batch) {
        std::vector<DestroyRun> runs(RUNS_PER_BATCH);
        for (DestroyRun& run : runs) {
            std::string error;
            ASSERT_TRUE(startXServer(run.server, error)) << error;
            char pattern[] = "/tmp/viscofluid_destroy.XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            run.dir = pattern;
            fs::create_directory_symlink(fs::path(REPO_ROOT) / "images", run.dir / "images");
            run.program = startProgram(run.server, VISCOFLUID_PATH, run.dir, true);
        }
        for (DestroyRun& run : runs) {
            run.window = findWindow(run.server, PROGRAM_TITLE, 30.0);
            ASSERT_NE(run.window, 0u) << programStderr(run.program);
        }
        // "Start Recording" pressed in every window at once, held until a
        // frame has surely seen it, and released over the button; pressed
        // again where no frame has come after a while (a loaded machine can
        // draw a frame slower than the press is held).
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::vector<DestroyRun*> waiting;
            for (DestroyRun& run : runs)
                if (programStdout(run.program).empty()) waiting.push_back(&run);
            if (waiting.empty()) break;
            for (DestroyRun* run : waiting) {
                movePointer(run->server, run->window, start.centre_x(), start.centre_y());
                pressButton(run->server, 1);
            }
            sleepSeconds(0.5);
            for (DestroyRun* run : waiting) releaseButton(run->server, 1);
            for (DestroyRun* run : waiting)
                for (int i = 0; i < 160 && programStdout(run->program).empty(); ++i) sleepSeconds(0.05);
        }
        for (DestroyRun& run : runs) {
            ASSERT_FALSE(programStdout(run.program).empty()) << "the recording does not write; stderr:\n"
                                                              << programStderr(run.program);
            run.destroyAt = std::chrono::steady_clock::now() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(moment(random)));
        }
        for (size_t left = runs.size(); left > 0;) {
            for (DestroyRun& run : runs) {
                if (run.destroyed || std::chrono::steady_clock::now() < run.destroyAt) continue;
                XDestroyWindow(run.server.connection, run.window);
                XSync(run.server.connection, False);
                run.destroyed = true;
                --left;
            }
            sleepSeconds(0.005);
        }
        for (DestroyRun& run : runs) {
            SCOPED_TRACE("batch " + std::to_string(batch) + ", " + run.dir.string());
            for (int i = 0; i < 600 && programRunning(run.program); ++i) sleepSeconds(0.05);
            EXPECT_FALSE(programRunning(run.program)) << "the program goes on after its window was destroyed";
            EXPECT_TRUE(WIFEXITED(run.program.exitStatus) && WEXITSTATUS(run.program.exitStatus) == 0)
                << "wait status " << run.program.exitStatus << "; stderr:\n"
                << programStderr(run.program);
            if (WIFEXITED(run.program.exitStatus) && WEXITSTATUS(run.program.exitStatus) == 0) ++ended;
            EXPECT_EQ(programStderr(run.program), "");
            // Every frame file there was listed (a second press restarts the
            // numbering: a name may be listed twice), and the last ones
            // listed are whole.
            const std::vector<std::string> listed = lines(programStdout(run.program));
            std::set<std::string> frames, names;
            for (const auto& entry : fs::directory_iterator(run.dir / "shots"))
                if (std::regex_match(entry.path().filename().string(), frameName))
                    frames.insert("shots/" + entry.path().filename().string());
            names.insert(listed.begin(), listed.end());
            EXPECT_EQ(frames, names);
            for (size_t i = listed.size() >= 2 ? listed.size() - 2 : 0; i < listed.size(); ++i) {
                PngPicture picture;
                std::string error;
                EXPECT_TRUE(readPng((run.dir / listed[i]).string(), picture, &error)) << listed[i] << ": " << error;
            }
            stopProgram(run.program);
            fs::remove(run.program.stderrPath);
            fs::remove(run.program.stdoutPath);
            fs::remove_all(run.dir);
            stopXServer(run.server);
        }
    }
    if (!threadsGiven) unsetenv("LP_NUM_THREADS");
    EXPECT_EQ(ended, BATCHES * RUNS_PER_BATCH);
}

}  // namespace
