// The Lab window of the real program under its own X server, used as a
// person would, judged by the window's pixels and the files the program
// writes (a line of text is read as tests/app/program_fixture.h tells).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "ui/glui.h"

namespace {

namespace fs = std::filesystem;

// A binary little-endian PLY file as the Lab writes it, read back: each
// element's float properties by name, and the faces' vertex indices.
struct PlyFile {
    int vertices = 0, faces = 0;
    std::vector<std::string> vertexProperties;
    std::vector<float> vertexValues;  // vertices x properties, vertex by vertex
    std::vector<int> faceIndices;     // three per face
    float value(int vertex, const std::string& property) const
    {
        const auto at = std::find(vertexProperties.begin(), vertexProperties.end(), property);
        return vertexValues[static_cast<size_t>(vertex) * vertexProperties.size() + (at - vertexProperties.begin())];
    }
};

// False, with the reason, when the file is not a whole PLY file of that form.
bool readPly(const fs::path& path, PlyFile& ply, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string end = "end_header\n";
    const size_t headerEnd = bytes.find(end);
    if (bytes.compare(0, 4, "ply\n") != 0 || headerEnd == std::string::npos) {
        error = "no PLY header";
        return false;
    }
    std::istringstream header(bytes.substr(0, headerEnd));
    std::string line, element;
    bool littleEndian = false;
    while (std::getline(header, line)) {
        std::istringstream words(line);
        std::string word, type, name;
        words >> word;
        if (word == "format") {
            words >> type;
            littleEndian = type == "binary_little_endian";
        } else if (word == "element") {
            int count = 0;
            words >> element >> count;
            (element == "vertex" ? ply.vertices : ply.faces) = count;
        } else if (word == "property" && element == "vertex") {
            words >> type >> name;
            if (type != "float") {
                error = "vertex property " + name + " is " + type;
                return false;
            }
            ply.vertexProperties.push_back(name);
        } else if (word == "property" && element == "face") {
            std::string countType, indexType;
            words >> type >> countType >> indexType;
            if (type != "list" || countType != "uchar" || indexType != "int") {
                error = "faces are not lists of uchar count and int indices";
                return false;
            }
        }
    }
    if (!littleEndian) {
        error = "not binary little-endian";
        return false;
    }
    size_t at = headerEnd + end.size();
    auto take = [&](void* out, size_t size) {
        if (at + size > bytes.size()) return false;
        std::memcpy(out, bytes.data() + at, size);  // this machine is little-endian too
        at += size;
        return true;
    };
    ply.vertexValues.resize(static_cast<size_t>(ply.vertices) * ply.vertexProperties.size());
    for (float& v : ply.vertexValues)
        if (!take(&v, sizeof v)) {
            error = "the vertices are cut short";
            return false;
        }
    for (int f = 0; f < ply.faces; ++f) {
        uint8_t count = 0;
        int32_t index[3];
        if (!take(&count, 1) || count != 3 || !take(index, sizeof index)) {
            error = "the faces are cut short or not triangles";
            return false;
        }
        ply.faceIndices.insert(ply.faceIndices.end(), index, index + 3);
    }
    if (at != bytes.size()) {
        error = std::to_string(bytes.size() - at) + " bytes after the last element";
        return false;
    }
    return true;
}

class Lab : public ProgramTest {};

TEST_F(Lab, ItsLinesCountTheParticlesAndSpringsInTheScene)
{
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 0 of 256"));
    EXPECT_TRUE(lineShows("Spring count", "Springs 0"));
    EXPECT_FALSE(lineShows("Particle count", "Particles 1 of 256")) << "the comparison tells lines apart";

    // Paused, the pours make no springs and nothing leaves.
    clickControl("PAUSE");
    click(server, window, 500, 400, 1);
    sleepSeconds(0.2);
    click(server, window, 560, 400, 1);
    EXPECT_TRUE(lineComesToShow("Particle count", "Particles 24 of 256"));
    EXPECT_TRUE(lineShows("Spring count", "Springs 0"));

    clickControl("PAUSE");  // the liquid runs: neighbours get springs
    EXPECT_TRUE(lineComesToLeave("Spring count", "Springs 0")) << "the spring count stays 0 while the liquid runs";
}

TEST_F(Lab, AClickOnItNeverPoursAndItsTitleBarCollapsesIt)
{
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 0 of 256"));
    const GLUI_Rect box = labBox();
    const GLUI_Rect plot = controlRect("Kinetic energy");
    const int spots[][2] = {
        {controlRect("Particle count").centre_x(), controlRect("Particle count").centre_y()},
        {plot.centre_x(), plot.centre_y()},
        {box.x + 3, box.y + box.h - 3},            // the margin at the bottom-left
        {box.x + box.w - 3, plot.y + plot.h + 1},  // between the plot and "Reset"
    };
    for (const auto& spot : spots) click(server, window, spot[0], spot[1], 1);
    sleepSeconds(0.5);
    EXPECT_TRUE(lineShows("Particle count", "Particles 0 of 256")) << "a click on the Lab poured";

    // Collapsed, the Lab is its title bar alone: below it, the view pours.
    const GLUI_Rect title = programLayout().glui(1)->title_rect(WINDOW_WIDTH, WINDOW_HEIGHT);
    click(server, window, title.centre_x(), title.centre_y(), 1);
    bool collapsed = false;
    waitForPicture(
        server, window, [&](const Screenshot& s) { return isClearGrey(s.at(box.x + 20, box.y + box.h - 5)); }, 30.0,
        collapsed);
    ASSERT_TRUE(collapsed) << "the Lab did not collapse to its title bar";
    click(server, window, plot.centre_x(), plot.centre_y(), 1);
    bool poured = false;
    waitForPicture(
        server, window,
        [&](const Screenshot& s) {
            return countPixels(s, plot.x, plot.y - 60, plot.x + plot.w, plot.y + plot.h + 60, isBlue) > 300;
        },
        30.0, poured);
    EXPECT_TRUE(poured) << "no pour below the collapsed Lab";

    click(server, window, title.centre_x(), title.centre_y(), 1);  // and it opens again
    EXPECT_TRUE(lineComesToShow("Particle count", "Particles 12 of 256"));
}

// After "Reset" the view is as it was before anything was poured.
TEST_F(Lab, ResetEmptiesTheViewAndAPourAfterwardsWorks)
{
    const Screenshot empty = screenshot(server, window);
    pour(400, 300);
    pour(600, 420);
    sleepSeconds(0.5);
    clickControl("Reset");
    bool emptied = false;
    const Screenshot after = waitForPicture(
        server, window, [&](const Screenshot& s) { return viewDifference(empty, s) == 0.0; }, 30.0, emptied);
    EXPECT_TRUE(emptied) << "the view still differs from the empty one after \"Reset\" (" << countInView(after, isBlue)
                         << " blue pixels)";
    EXPECT_TRUE(lineComesToShow("Particle count", "Particles 0 of 256"));
    EXPECT_TRUE(lineShows("Spring count", "Springs 0"));

    pour(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
    EXPECT_TRUE(lineComesToShow("Particle count", "Particles 12 of 256"));
    EXPECT_EQ(programStderr(program), "");
}

// Ticked, the springs of a paused liquid show as lines over it; cleared,
// the view is as it was.
TEST_F(Lab, SpringsShowOverTheLiquidOnlyWhileTicked)
{
    const int x = WINDOW_WIDTH / 2, y = WINDOW_HEIGHT / 2;
    pour(x - 20, y);
    pour(x + 20, y);
    ASSERT_TRUE(lineComesToLeave("Spring count", "Springs 0")) << "no springs to show";  // neighbours got springs
    clickControl("PAUSE");
    ASSERT_FALSE(lineShows("Spring count", "Springs 0")) << "no springs to show";
    const Screenshot before = screenshot(server, window);

    clickControl("Springs");
    bool shown = false;
    waitForPicture(
        server, window,
        [&](const Screenshot& s) { return differingShare(before, s, x - 150, y - 150, x + 150, y + 150, 30) > 0.005; },
        30.0, shown);
    EXPECT_TRUE(shown) << "no lines over the liquid with \"Springs\" ticked";

    clickControl("Springs");
    bool gone = false;
    waitForPicture(
        server, window, [&](const Screenshot& s) { return viewDifference(before, s) == 0.0; }, 30.0, gone);
    EXPECT_TRUE(gone) << "the lines stay after \"Springs\" is cleared";
}

struct Point {
    double x, y, z;
};

// Where a click at window pixel (x, y) pours while the camera is not turned:
// on the plane through the world origin facing the camera, 5 in front of the
// eye, where the 45-degree lens shows 10 tan(22.5 degrees) from the bottom
// of the window to its top; the camera sits 1 above the origin.
Point pourPoint(int x, int y)
{
    const double high = 10.0 * std::tan(22.5 * M_PI / 180.0), wide = high * WINDOW_WIDTH / WINDOW_HEIGHT;
    const double nx = x / double(WINDOW_WIDTH) - 0.5, ny = (WINDOW_HEIGHT - y) / double(WINDOW_HEIGHT) - 0.5;
    return {wide * nx, high * ny + 1.0, 0.0};
}

// Paused, with no spread, every particle of a burst sits at the clicked
// point: the file holds exactly the poured particles, where they were
// poured, at rest. With "Enable" ticked the surface comes too, under the
// same number.
TEST_F(Lab, ExportWritesThePouredParticlesAndWithTheSurfaceOnTheSurfaceNumberedPerClick)
{
    clickControl("PAUSE");
    typeInto("Pos. Amp.", "0");
    typeInto("Vel. Amp", "0");
    const int clicks[2][2] = {{400, 300}, {600, 450}};
    for (const auto& c : clicks) {
        click(server, window, c[0], c[1], 1);
        sleepSeconds(0.2);
    }
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 24 of 256"));

    clickControl("Export");
    EXPECT_EQ(waitForStdoutLines(2, 30.0), "exports/particles00001.ply\nexports/series00001.csv\n");
    PlyFile particles;
    std::string error;
    ASSERT_TRUE(readPly(workDir / "exports" / "particles00001.ply", particles, error)) << error;
    ASSERT_EQ(particles.vertices, 24);
    EXPECT_EQ(particles.vertexProperties, (std::vector<std::string>{"x", "y", "z", "vx", "vy", "vz"}));
    for (int i = 0; i < particles.vertices; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const Point at = pourPoint(clicks[i / 12][0], clicks[i / 12][1]);
        EXPECT_NEAR(particles.value(i, "x"), at.x, 1e-4);
        EXPECT_NEAR(particles.value(i, "y"), at.y, 1e-4);
        EXPECT_NEAR(particles.value(i, "z"), at.z, 1e-4);
        for (const char* v : {"vx", "vy", "vz"}) EXPECT_EQ(particles.value(i, v), 0.0f);
    }

    clickControl("Enable");
    sleepSeconds(0.3);
    clickControl("Export");
    EXPECT_EQ(waitForStdoutLines(5, 30.0),
              "exports/particles00001.ply\nexports/series00001.csv\nexports/particles00002.ply\n"
              "exports/surface00002.ply\nexports/series00002.csv\n");
    PlyFile surface;
    ASSERT_TRUE(readPly(workDir / "exports" / "surface00002.ply", surface, error)) << error;
    ASSERT_GT(surface.faces, 0);
    EXPECT_EQ(surface.vertices, 3 * surface.faces);
    EXPECT_EQ(surface.vertexProperties, (std::vector<std::string>{"x", "y", "z", "nx", "ny", "nz"}));
    for (int i = 0; i < 3 * surface.faces; ++i) ASSERT_EQ(surface.faceIndices[i], i);
    // The surface wraps the two points, within the interaction length.
    for (int i = 0; i < surface.vertices; ++i) {
        double nearest = 1e9;
        for (const auto& c : clicks) {
            const Point at = pourPoint(c[0], c[1]);
            nearest = std::min(nearest, std::hypot(surface.value(i, "x") - at.x, surface.value(i, "y") - at.y,
                                                   surface.value(i, "z") - at.z));
        }
        ASSERT_LT(nearest, 1.0) << "surface vertex " << i << " away from the liquid";
    }
    EXPECT_EQ(filesIn(workDir / "exports"),
              (std::set<std::string>{"particles00001.ply", "series00001.csv", "particles00002.ply",
                                     "surface00002.ply", "series00002.csv"}));
    EXPECT_EQ(programStderr(program), "");
}

TEST_F(Lab, AFailedExportSaysWhichFileAndWhyAndTheNextClickWritesTheNextNumber)
{
    std::ofstream(workDir / "exports") << "a file where the folder would be\n";
    pour(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
    clickControl("Export");
    std::string complaint;
    for (int i = 0; i < 300 && complaint.empty(); ++i) {
        sleepSeconds(0.1);
        complaint = programStderr(program);
    }
    sleepSeconds(0.3);
    complaint = programStderr(program);
    EXPECT_EQ(std::count(complaint.begin(), complaint.end(), '\n'), 1) << complaint;
    EXPECT_EQ(complaint.rfind("viscofluid: exports/particles00001.ply: ", 0), 0u) << complaint;
    EXPECT_NE(complaint.find(std::strerror(ENOTDIR)), std::string::npos) << complaint;
    EXPECT_EQ(programStdout(program), "");

    fs::remove(workDir / "exports");
    clickControl("Export");
    EXPECT_EQ(waitForStdoutLines(2, 30.0), "exports/particles00002.ply\nexports/series00002.csv\n");
    EXPECT_EQ(filesIn(workDir / "exports"), (std::set<std::string>{"particles00002.ply", "series00002.csv"}));
}

TEST_F(Lab, ExportWithFramesWritesTheParticlesBesideEveryRecordedFrame)
{
    pour(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
    clickControl("Export with frames");
    typeInto("# of Frames :", "3");
    clickControl("Start Recording");
    waitForStdoutLines(6, 30.0);
    sleepSeconds(0.5);  // time for more, which must not come
    std::istringstream out(programStdout(program));
    std::set<std::string> printed;
    for (std::string line; std::getline(out, line);) printed.insert(line);
    const std::set<std::string> names = {"image00001.png",     "image00002.png",     "image00003.png",
                                         "particles00001.ply", "particles00002.ply", "particles00003.ply"};
    std::set<std::string> expected;
    for (const std::string& name : names) expected.insert("shots/" + name);
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(filesIn(workDir / "shots"), names);
    for (int i = 1; i <= 3; ++i) {
        PlyFile ply;
        std::string error;
        EXPECT_TRUE(readPly(workDir / "shots" / ("particles0000" + std::to_string(i) + ".ply"), ply, error)) << error;
        EXPECT_EQ(ply.vertices, 12);
    }
    EXPECT_EQ(programStderr(program), "");
}

// With gravity, the liquid rests on the grid while "Floor" is ticked (every
// particle's sphere above y = 0), and falls through it otherwise. The run
// with the floor leaves the README's picture of the simulator in the build
// folder: the Lab, and the liquid resting on the floor as a mirroring
// surface.
struct FloorCase {
    const char* name;
    bool floor;
};

std::ostream& operator<<(std::ostream& os, const FloorCase& c) { return os << c.name; }

class Floors : public Lab, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(Floors, HoldTheLiquidUpOnlyWhileTicked)
{
    typeInto("Gravity", "0.01");
    if (GetParam().floor) clickControl("Floor");
    for (int i = 0; i < 4; ++i) {
        click(server, window, WINDOW_WIDTH / 2 - 30 + 20 * i, 300 + (i % 2) * 20, 1);
        sleepSeconds(0.2);
    }
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 48 of 256"));
    // An export every second until the liquid has come down (it takes about
    // five where steps come at their full rate, longer on a loaded machine);
    // with the floor, no export may find a particle in it.
    const float particleRadius = 0.1f;
    float lowest = 1e9f, highest = -1e9f;
    int exports = 0;
    for (bool down = false; !down && exports < 60; sleepSeconds(1.0)) {
        ++exports;
        clickControl("Export");
        char number[8];
        std::snprintf(number, sizeof number, "%05d", exports);
        const std::string out = waitForStdoutLines(2 * exports, 30.0);
        ASSERT_NE(out.find(std::string("exports/particles") + number + ".ply\nexports/series" + number + ".csv\n"),
                  std::string::npos)
            << out;
        PlyFile ply;
        std::string error;
        ASSERT_TRUE(readPly(workDir / "exports" / (std::string("particles") + number + ".ply"), ply, error)) << error;
        ASSERT_EQ(ply.vertices, 48);
        lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < ply.vertices; ++i) {
            lowest = std::min(lowest, ply.value(i, "y"));
            highest = std::max(highest, ply.value(i, "y"));
        }
        if (GetParam().floor) {
            EXPECT_GE(lowest, particleRadius - 0.01f) << "a particle sank into the floor";
        }
        down = GetParam().floor ? highest < 1.2f : lowest < 0.0f;
    }
    EXPECT_EQ(programStdout(program).rfind("exports/particles00001.ply\nexports/series00001.csv\n", 0), 0u);
    if (GetParam().floor) {
        EXPECT_LT(highest, 1.2f) << "the liquid has not come down onto the floor";
        // One more burst lands on it, so that the energy plot shows it
        // settling.
        clickControl("Enable");
        click(server, window, WINDOW_WIDTH / 2, 300, 1);
        sleepSeconds(2.0);
        EXPECT_TRUE(writePngPicture(fs::path(PICTURE_DIR) / "simulator.png", screenshot(server, window)));
    } else {
        EXPECT_LT(lowest, 0.0f) << "without the floor the liquid should fall through the grid";
    }
}

INSTANTIATE_TEST_SUITE_P(Ticked, Floors,
                         ::testing::Values(FloorCase{"WithFloor", true}, FloorCase{"WithoutFloor", false}),
                         [](const ::testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

}  // namespace
