// The end-to-end fixture: the program in its own folder under a private X
// server, the layout of its panel and Lab, and the pictures of its 3-D view.
#include "tests/app/program_fixture.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "tests/support/png_file.h"
#include "ui/control_panel.h"
#include "ui/lab_window.h"

namespace fs = std::filesystem;

bool isBlue(Pixel p) { return p.b > 120 && p.b > p.r + 60 && p.b > p.g + 40; }
bool isClearGrey(Pixel p) { return p.r == 89 && p.g == 89 && p.b == 89; }

const GLUI_Master_Object& programLayout()
{
    static Simulation unused;  // the layout does not depend on it
    if (GLUI_Master.glui_count() == 0) {
        createControlPanel(1, unused, PanelActions{});
        createLabWindow(1, unused, LabActions{});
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

Screenshot withoutLab(Screenshot picture)
{
    const GLUI_Rect lab = labBox();
    for (int y = std::max(lab.y, 0); y < std::min(lab.y + lab.h, picture.height); ++y)
        for (int x = std::max(lab.x, 0); x < std::min(lab.x + lab.w, picture.width); ++x)
            std::fill_n(&picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3], 3, uint8_t{0});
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

// ------------------------------------------------------------------ fixture

XServer ProgramTest::server;

void ProgramTest::SetUpTestSuite()
{
    std::string error;
    if (!startXServer(server, error)) FAIL() << error;
}

void ProgramTest::TearDownTestSuite() { stopXServer(server); }

void ProgramTest::SetUp()
{
    ASSERT_NE(server.connection, nullptr);
    char pattern[] = "/tmp/viscofluid_program.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    workDir = pattern;
    fs::create_directory_symlink(fs::path(REPO_ROOT) / "images", workDir / "images");

    program = startProgram(server, VISCOFLUID_PATH, workDir, true);
    window = findWindow(server, PROGRAM_TITLE, 30.0);
    ASSERT_NE(window, 0u) << "no window titled \"" << PROGRAM_TITLE << "\"; stderr:\n" << programStderr(program);
    bool drawn = false;
    waitForPicture(server, window, [](const Screenshot& s) { return isClearGrey(s.at(5, 5)); }, 30.0, drawn);
    ASSERT_TRUE(drawn) << "the window shows no frame";
}

void ProgramTest::TearDown()
{
    EXPECT_TRUE(programRunning(program)) << "the program ended early; stderr:\n" << programStderr(program);
    stopProgram(program);
    fs::remove(program.stderrPath);
    fs::remove(program.stdoutPath);
    fs::remove_all(workDir);
}

void ProgramTest::clickControl(const char* label)
{
    const GLUI_Rect r = controlRect(label);
    ASSERT_FALSE(r.empty()) << "no control \"" << label << "\"";
    click(server, window, r.centre_x(), r.centre_y(), 1);
    sleepSeconds(0.1);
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
        [&](const Screenshot& s) { return countPixels(s, x - 100, y - 100, x + 100, y + 100, isBlue) > 300; }, 10.0,
        poured);
    ASSERT_TRUE(poured) << "no blue near (" << x << ", " << y << ") after a left click";
}

double ProgramTest::viewDifference(const Screenshot& a, const Screenshot& b)
{
    return differingShare(withoutLab(a), withoutLab(b), 0, 0, viewRight(), WINDOW_HEIGHT, 0);
}

std::string ProgramTest::waitForStdoutLines(int lines, double timeoutSeconds)
{
    std::string out;
    for (double waited = 0.0; waited <= timeoutSeconds; waited += 0.1) {
        out = programStdout(program);
        if (std::count(out.begin(), out.end(), '\n') >= lines) break;
        sleepSeconds(0.1);
    }
    return out;
}
