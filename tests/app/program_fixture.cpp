// The end-to-end fixture: the program in its own folder under a private X
// server, the layout of its panel and Lab, the pictures of its 3-D view, and
// its lines of text read against lines drawn here.
#include "tests/app/program_fixture.h"

#include <GL/freeglut.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>

#include "tests/app/hang_report.h"
#include "tests/support/png_file.h"
#include "ui/control_panel.h"
#include "ui/lab_window.h"

namespace fs = std::filesystem;

namespace {

// A time limit on the steady clock, set when made.
class Deadline {
public:
    explicit Deadline(double seconds)
        : end_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(seconds)))
    {
    }
    bool passed() const { return std::chrono::steady_clock::now() > end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

}  // namespace

bool isBlue(Pixel p) { return p.b > 120 && p.b > p.r + 60 && p.b > p.g + 40; }
bool isClearGrey(Pixel p) { return p.r == 89 && p.g == 89 && p.b == 89; }

const GLUI_Master_Object& programLayout()
{
    // The layout does not depend on what the controls work on.
    static Simulation unused;
    static ControlPanel panel;
    static LabSettings settings;
    static LabWindow lab;
    if (GLUI_Master.glui_count() == 0) {
        createControlPanel(panel, 1, unused, PanelActions{});
        createLabWindow(lab, 1, unused, settings, LabActions{});
    }
    return GLUI_Master;
}

GLUI_Rect controlRect(const char* label, GLUI_Part part)
{
    return programLayout().control_rect(label, WINDOW_WIDTH, WINDOW_HEIGHT, part);
}

int viewRight() { return programLayout().glui(0)->window_rect(WINDOW_WIDTH, WINDOW_HEIGHT).x; }

GLUI_Rect labBox() { return programLayout().glui(1)->window_rect(WINDOW_WIDTH, WINDOW_HEIGHT); }

namespace {

bool inLab(int x, int y) { return labBox().contains(x, y); }

}  // namespace

namespace {

void blackOut(Screenshot& picture, const GLUI_Rect& r)
{
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, picture.height); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, picture.width); ++x)
            std::fill_n(&picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3], 3, uint8_t{0});
}

// The notice rows that show a message in `picture`: their box's dark
// outline at its top-left corner, the panel's grey inside it.
std::vector<int> noticeRowsShown(const Screenshot& picture)
{
    std::vector<int> rows;
    for (int row = 0; row < 12; ++row) {
        const GLUI_Rect r = noticeRect(row);
        if (r.empty() || r.x + 1 >= picture.width || r.y + 1 >= picture.height) break;
        const Pixel edge = picture.at(r.x, r.y), inside = picture.at(r.x + 1, r.y + 1);
        if (edge.r == 90 && edge.g == 90 && edge.b == 90 && inside.r == 204 && inside.g == 204 && inside.b == 204)
            rows.push_back(row);
    }
    return rows;
}

}  // namespace

Screenshot withoutLab(Screenshot picture)
{
    blackOut(picture, labBox());
    // The program's messages come and go as they please, like the Lab's lines.
    for (int row : noticeRowsShown(picture)) blackOut(picture, noticeRect(row));
    return picture;
}

int countInView(const Screenshot& picture, const std::function<bool(Pixel)>& test)
{
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < std::min(picture.width, viewRight()); ++x)
            if (!inLab(x, y) && test(picture.at(x, y))) ++count;
    return count;
}

bool centreOf(const Screenshot& picture, const std::function<bool(Pixel)>& test, double& x, double& y)
{
    std::vector<int> xs, ys;
    for (int py = 0; py < picture.height; ++py) {
        for (int px = 0; px < std::min(picture.width, viewRight()); ++px) {
            if (inLab(px, py) || !test(picture.at(px, py))) continue;
            xs.push_back(px);
            ys.push_back(py);
        }
    }
    if (xs.empty()) return false;
    std::nth_element(xs.begin(), xs.begin() + xs.size() / 2, xs.end());
    x = xs[xs.size() / 2];
    y = ys[ys.size() / 2];  // already in order
    return true;
}

std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.insert(entry.path().filename());
    return names;
}

bool readPngPicture(const fs::path& path, Screenshot& picture)
{
    PngPicture read;
    if (!readPng(path.string(), read)) return false;
    picture.width = read.width;
    picture.height = read.height;
    picture.rgb.clear();
    for (size_t i = 0; i < read.rgba.size(); i += 4)
        picture.rgb.insert(picture.rgb.end(), &read.rgba[i], &read.rgba[i + 3]);
    return true;
}

bool writePngPicture(const fs::path& path, const Screenshot& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// ------------------------------------------------------------ lines of text

namespace {

// Pictures of lines of text showing given texts, drawn by a toolkit of this
// test's own (a floating window holding one line) in a small window below
// the program's (the X screen is 1280 x 1024, the program's window 1024 x
// 768 at its top-left corner). A line's pixels depend only on its text: the
// same font, the same grey, the same place in its row.
class LineReference {
public:
    static constexpr int WIDTH = 300, HEIGHT = 100, SCREEN_Y = 800;

    // The line as it looks showing `text`, rows top first.
    std::vector<uint8_t> picture(const XServer& server, const std::string& text)
    {
        auto found = pictures_.find(text);
        if (found != pictures_.end()) return found->second;
        const HarnessAction action("drawing the line \"" + text + "\" in the test's own window");
        open(server);
        line_->set_text(text.c_str());
        glutSetWindow(window_);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        master_->reshape_event(WIDTH, HEIGHT);
        master_->draw();
        master_->draw();
        glFinish();
        const GLUI_Rect r = master_->control_rect("line", WIDTH, HEIGHT);
        std::vector<uint8_t> rgba(static_cast<size_t>(r.w) * r.h * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(r.x, HEIGHT - r.y - r.h, r.w, r.h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uint8_t> rgb;
        for (int y = r.h - 1; y >= 0; --y) {  // OpenGL's rows count from the bottom
            for (int x = 0; x < r.w; ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * r.w + x) * 4];
                rgb.insert(rgb.end(), p, p + 3);
            }
        }
        return pictures_[text] = rgb;
    }

    // A notice row as the program's window (1024 wide, its panel docked)
    // shows `text` in it, drawn by a toolkit of this test's own in a second
    // window below the first, rows top first.
    std::vector<uint8_t> noticePicture(const XServer& server, const std::string& text)
    {
        auto found = notices_.find(text);
        if (found != notices_.end()) return found->second;
        const HarnessAction action("drawing the notice \"" + text + "\" in the test's own window");
        open(server);
        if (!noticeWindow_) {
            glutInitWindowSize(WINDOW_WIDTH, NOTICE_HEIGHT);
            glutInitWindowPosition(0, NOTICE_SCREEN_Y);
            noticeWindow_ = glutCreateWindow("notice reference");
            glutDisplayFunc([] {});
            for (int i = 0; i < 20; ++i) glutMainLoopEvent();
            glViewport(0, 0, WINDOW_WIDTH, NOTICE_HEIGHT);
            noticeMaster_ = new GLUI_Master_Object;  // as master_
            noticeMaster_->create_glui_subwindow(noticeWindow_, GLUI_SUBWINDOW_RIGHT);
        }
        glutSetWindow(noticeWindow_);
        noticeMaster_->set_notices({text});
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        noticeMaster_->reshape_event(WINDOW_WIDTH, NOTICE_HEIGHT);
        noticeMaster_->draw();
        glClear(GL_COLOR_BUFFER_BIT);
        noticeMaster_->draw();
        glFinish();
        const GLUI_Rect r = noticeMaster_->notice_rect(0, WINDOW_WIDTH, NOTICE_HEIGHT);
        std::vector<uint8_t> rgba(static_cast<size_t>(r.w) * r.h * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(r.x, NOTICE_HEIGHT - r.y - r.h, r.w, r.h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uint8_t> rgb;
        for (int y = r.h - 1; y >= 0; --y)
            for (int x = 0; x < r.w; ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * r.w + x) * 4];
                rgb.insert(rgb.end(), p, p + 3);
            }
        return notices_[text] = rgb;
    }

    // Lets go of the X server before it stops (freeglut ends the process
    // when its connection breaks).
    void close()
    {
        if (!window_) return;
        if (noticeWindow_) glutDestroyWindow(noticeWindow_);
        noticeWindow_ = 0;
        notices_.clear();
        delete noticeMaster_;
        noticeMaster_ = nullptr;
        glutDestroyWindow(window_);
        glutExit();
        window_ = 0;
        pictures_.clear();
        // Its font texture was made in the window just closed: the next
        // window (a suite's own X server) needs a toolkit of its own, or its
        // lines show the font as blank boxes and never match the program's.
        delete master_;
        master_ = nullptr;
        line_ = nullptr;
    }

private:
    void open(const XServer& server)
    {
        if (window_) return;
        setenv("DISPLAY", server.display.c_str(), 1);
        int argc = 1;
        char name[] = "lab_test";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(WIDTH, HEIGHT);
        glutInitWindowPosition(0, SCREEN_Y);
        window_ = glutCreateWindow("line reference");
        glutDisplayFunc([] {});
        for (int i = 0; i < 20; ++i) glutMainLoopEvent();
        glViewport(0, 0, WIDTH, HEIGHT);
        if (!master_) {
            master_ = new GLUI_Master_Object;  // until close(), with the window it draws in
            line_ = master_->create_glui("", 0, 0, 0)->add_statictext_to_panel(nullptr, "line");
        }
    }

    int window_ = 0;
    GLUI_Master_Object* master_ = nullptr;
    GLUI_StaticText* line_ = nullptr;
    std::map<std::string, std::vector<uint8_t>> pictures_;
    static constexpr int NOTICE_HEIGHT = 40, NOTICE_SCREEN_Y = 920;
    int noticeWindow_ = 0;
    GLUI_Master_Object* noticeMaster_ = nullptr;
    std::map<std::string, std::vector<uint8_t>> notices_;
};

LineReference reference;

}  // namespace

// ------------------------------------------------------------------ fixture

XServer ProgramTest::server;

void ProgramTest::SetUpTestSuite()
{
    std::string error;
    if (!startXServer(server, error)) FAIL() << error;
}

void ProgramTest::TearDownTestSuite()
{
    reference.close();
    stopXServer(server);
}

void ProgramTest::SetUp() { start(); }

void ProgramTest::start(const std::string& preload)
{
    ASSERT_NE(server.connection, nullptr);
    stopAndClean();
    char pattern[] = "/tmp/viscofluid_program.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    workDir = pattern;
    fs::create_directory_symlink(fs::path(REPO_ROOT) / "images", workDir / "images");

    if (!preload.empty()) setenv("LD_PRELOAD", preload.c_str(), 1);
    program = startProgram(server, VISCOFLUID_PATH, workDir, true);
    if (!preload.empty()) unsetenv("LD_PRELOAD");  // the program's alone
    window = findWindow(server, PROGRAM_TITLE, 30.0);
    ASSERT_NE(window, 0u) << "no window titled \"" << PROGRAM_TITLE << "\"; stderr:\n" << programStderr(program);
    bool drawn = false;
    waitForPicture(
        server, window, [](const Screenshot& s) { return isClearGrey(s.at(5, 5)); }, 30.0, drawn);
    ASSERT_TRUE(drawn) << "the window shows no frame";
}

void ProgramTest::TearDown()
{
    if (program.pid > 0) {
        EXPECT_TRUE(programRunning(program)) << "the program ended early; stderr:\n" << programStderr(program);
    }
    stopAndClean();
}

void ProgramTest::stopAndClean()
{
    if (program.pid > 0) stopProgram(program);
    if (!program.stderrPath.empty()) fs::remove(program.stderrPath);
    if (!program.stdoutPath.empty()) fs::remove(program.stdoutPath);
    if (!workDir.empty()) fs::remove_all(workDir);
    program = Program{};
    workDir.clear();
}

namespace {

bool isCheckbox(const char* label)
{
    const GLUI_Master_Object& layout = programLayout();
    for (int w = 0; w < layout.glui_count(); ++w)
        for (int i = 0; i < layout.glui(w)->control_count(); ++i) {
            const GLUI_Control* c = layout.glui(w)->control(i);
            if (c->label() == label) return c->kind() == GLUI_KIND_CHECKBOX;
        }
    return false;
}

// The check mark's blue, which neither the box's white nor its lighter
// blues while the pointer is over it or presses it come near.
bool isCheckMark(Pixel p) { return p.r < 100 && p.g < 190 && p.b > 200; }

}  // namespace

bool ProgramTest::boxTicked(const char* label)
{
    const GLUI_Rect r = controlRect(label);
    return countPixels(screenshot(server, window), r.x, r.y, r.x + r.w, r.y + r.h, isCheckMark) > r.w * r.h / 10;
}

void ProgramTest::clickControl(const char* label)
{
    const GLUI_Rect r = controlRect(label);
    ASSERT_FALSE(r.empty()) << "no control \"" << label << "\"";
    const bool checkbox = isCheckbox(label), ticked = checkbox && boxTicked(label);
    click(server, window, r.centre_x(), r.centre_y(), 1);
    sleepSeconds(0.1);
    if (!checkbox) return;
    // A tick shows in the frame whose panel took the click, after that
    // frame's step: from then on what it changes is in force.
    bool flipped = false;
    for (const Deadline deadline(30.0); !flipped && !deadline.passed(); sleepSeconds(0.05))
        flipped = boxTicked(label) != ticked;
    ASSERT_TRUE(flipped) << "\"" << label << "\" stays " << (ticked ? "ticked" : "clear") << " after a click";
}

void ProgramTest::typeInto(const char* label, const std::string& text)
{
    clickControl(label);
    for (char c : text) {
        const std::string key = c == '.' ? "period" : c == '-' ? "minus" : std::string(1, c);
        pressKey(server, key, 0.05);
    }
    pressKey(server, "Return");
    sleepSeconds(0.1);
}

void ProgramTest::pour(int x, int y)
{
    click(server, window, x, y, 1);
    bool poured = false;
    waitForPicture(
        server, window,
        [&](const Screenshot& s) { return countPixels(s, x - 100, y - 100, x + 100, y + 100, isBlue) > 300; }, 30.0,
        poured);
    ASSERT_TRUE(poured) << "no blue near (" << x << ", " << y << ") after a left click";
}

double ProgramTest::viewDifference(const Screenshot& a, const Screenshot& b)
{
    // A notice shown in one picture is left out of both.
    Screenshot left = withoutLab(a), right = withoutLab(b);
    for (int row : noticeRowsShown(a)) blackOut(right, noticeRect(row));
    for (int row : noticeRowsShown(b)) blackOut(left, noticeRect(row));
    return differingShare(left, right, 0, 0, viewRight(), WINDOW_HEIGHT, 0);
}

std::string ProgramTest::waitForStdoutLines(int lines, double timeoutSeconds)
{
    for (const Deadline deadline(timeoutSeconds);; sleepSeconds(0.1)) {
        const std::string out = programStdout(program);
        if (std::count(out.begin(), out.end(), '\n') >= lines || deadline.passed()) return out;
    }
}

bool ProgramTest::lineShows(const char* label, const std::string& text)
{
    const std::vector<uint8_t> expected = reference.picture(server, text);
    const GLUI_Rect r = controlRect(label);
    if (expected.empty() || r.empty()) return false;
    const Screenshot s = screenshot(server, window);
    if (s.width < r.x + r.w || s.height < r.y + r.h) return false;
    std::vector<uint8_t> seen;
    for (int y = r.y; y < r.y + r.h; ++y)
        seen.insert(seen.end(), &s.rgb[(static_cast<size_t>(y) * s.width + r.x) * 3],
                    &s.rgb[(static_cast<size_t>(y) * s.width + r.x + r.w) * 3]);
    return seen == expected;
}

bool ProgramTest::lineComesToShow(const char* label, const std::string& text, double timeoutSeconds)
{
    for (const Deadline deadline(timeoutSeconds);; sleepSeconds(0.1)) {
        if (lineShows(label, text)) return true;
        if (deadline.passed()) return false;
    }
}

bool ProgramTest::lineComesToLeave(const char* label, const std::string& text, double timeoutSeconds)
{
    for (const Deadline deadline(timeoutSeconds);; sleepSeconds(0.1)) {
        if (!lineShows(label, text)) return true;
        if (deadline.passed()) return false;
    }
}

GLUI_Rect noticeRect(int row) { return programLayout().notice_rect(row, WINDOW_WIDTH, WINDOW_HEIGHT); }

namespace {

// Whether notice row `row` of `s` holds exactly the pixels of `expected`.
bool rowHolds(const Screenshot& s, int row, const std::vector<uint8_t>& expected)
{
    const GLUI_Rect r = noticeRect(row);
    if (expected.empty() || r.empty() || s.width < r.x + r.w || s.height < r.y + r.h) return false;
    std::vector<uint8_t> seen;
    for (int y = r.y; y < r.y + r.h; ++y)
        seen.insert(seen.end(), &s.rgb[(static_cast<size_t>(y) * s.width + r.x) * 3],
                    &s.rgb[(static_cast<size_t>(y) * s.width + r.x + r.w) * 3]);
    return seen == expected;
}

}  // namespace

bool ProgramTest::noticeShows(int row, const std::string& text)
{
    return rowHolds(screenshot(server, window), row, reference.noticePicture(server, text));
}

bool ProgramTest::noticeComesToShow(int row, const std::string& text, double timeoutSeconds)
{
    for (const Deadline deadline(timeoutSeconds);; sleepSeconds(0.1)) {
        if (noticeShows(row, text)) return true;
        if (deadline.passed()) return false;
    }
}

int ProgramTest::noticeRowComingToShow(const std::string& text, double timeoutSeconds)
{
    const std::vector<uint8_t> expected = reference.noticePicture(server, text);
    for (const Deadline deadline(timeoutSeconds);; sleepSeconds(0.1)) {
        const Screenshot s = screenshot(server, window);
        for (int row = 0; row < 12; ++row)
            if (rowHolds(s, row, expected)) return row;
        if (deadline.passed()) return -1;
    }
}
