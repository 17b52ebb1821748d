// Thousands of particles in the real program, used as a person would: a
// pool chosen in the Lab's "Pool" list, a scene from its "Scene" list set
// going with "Start", judged by the Lab's lines, the window's pixels and the
// particles "Export" writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "tests/support/bodies.h"
#include "ui/glui.h"

namespace {

namespace fs = std::filesystem;

struct Position {
    double x, y, z;
};

// The positions of a particles PLY file as "Export" writes it (x, y, z, vx,
// vy, vz as little-endian floats); false when it is not such a file.
bool readPositions(const fs::path& path, std::vector<Position>& out)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t end = bytes.find("end_header\n");
    if (end == std::string::npos) return false;
    std::istringstream header(bytes.substr(0, end));
    size_t vertices = 0, properties = 0;
    for (std::string line; std::getline(header, line);) {
        std::istringstream words(line);
        std::string a, b, c;
        words >> a >> b >> c;
        if (a == "element" && b == "vertex") vertices = std::stoul(c);
        if (a == "property" && b == "float") ++properties;
    }
    const size_t at = end + 11;
    if (properties != 6 || bytes.size() != at + vertices * 24) return false;
    out.clear();
    for (size_t i = 0; i < vertices; ++i) {
        float v[3];
        std::memcpy(v, bytes.data() + at + i * 24, sizeof v);
        out.push_back({v[0], v[1], v[2]});
    }
    return true;
}

// The number of bodies: groups of particles each closer than `reach` to
// another of its group.
int bodies(const std::vector<Position>& p, double reach)
{
    return countBodies(p.size(), [&](size_t a, size_t b) {
        const double dx = p[a].x - p[b].x, dy = p[a].y - p[b].y, dz = p[a].z - p[b].z;
        return dx * dx + dy * dy + dz * dz < reach * reach;
    });
}

bool isLiquid(Pixel p) { return p.b > 120 && p.b > p.r + 50 && p.b > p.g + 30; }
bool isObstacle(Pixel p) { return p.r > 120 && p.b > 120 && p.g + 60 < p.r; }

class Scenes : public ProgramTest {
protected:
    // Opens the list and clicks its item, as a person picks from a combo.
    void choose(const char* list, int item)
    {
        clickControl(list);
        sleepSeconds(0.3);
        const GLUI_Rect r = programLayout().item_rect(list, item, WINDOW_WIDTH, WINDOW_HEIGHT);
        ASSERT_FALSE(r.empty()) << list << " item " << item;
        click(server, window, r.centre_x(), r.centre_y(), 1);
        sleepSeconds(0.3);
    }
    void startScene(int poolItem, const char* poolText, int sceneItem)
    {
        choose("Pool", poolItem);
        ASSERT_TRUE(lineComesToShow("Particle count", std::string("Particles 0 of ") + poolText, 30.0));
        choose("Scene", sceneItem);
        clickControl("Start");
    }
    // "Export", and the positions it wrote.
    std::vector<Position> exported(int number)
    {
        clickControl("Export");
        char name[64];
        std::snprintf(name, sizeof name, "exports/particles%05d.ply", number);
        std::vector<Position> positions;
        for (int i = 0; i < 300 && !readPositions(workDir / name, positions); ++i) sleepSeconds(0.1);
        EXPECT_TRUE(readPositions(workDir / name, positions)) << name;
        return positions;
    }
    // A picture for the README, or for a person to look at.
    void keep(const Screenshot& picture, const std::string& name)
    {
#ifdef PICTURE_DIR
        writePngPicture(fs::path(PICTURE_DIR) / name, picture);
#endif
        if (const char* dir = std::getenv("SCENE_PICTURES")) writePngPicture(fs::path(dir) / name, picture);
    }
};

// Pool 4096, "Dam break", "Start": the block fills the pool at once in the
// tank's far left corner, collapses and runs across the floor to the right
// (the floor behind the panel's left edge, empty at the start, fills) and
// on to the far wall; ten seconds on, every particle is inside the tank and
// above the floor.
TEST_F(Scenes, ADamBreakOf4096CrossesTheFloorToTheFarWallAndStaysInTheTank)
{
    startScene(2, "4096", 2);
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 4096 of 4096", 30.0));
    const Screenshot first = screenshot(server, window);
    // The floor at the back right, x from 1.5 to 2.7 at z = -4.5.
    auto backRight = [](const Screenshot& s) {
        int n = 0;
        for (int y = 465; y < 490; ++y)
            for (int x = 660; x < viewRight() - 5; ++x) n += isLiquid(s.at(x, y));
        return n;
    };
    EXPECT_EQ(backRight(first), 0) << "the block starts in the left half";
    EXPECT_GT(countInView(first, isLiquid), 85000);  // the Lab hides part of the block
    sleepSeconds(0.8);  // the block falling apart
    keep(screenshot(server, window), "dam_break.png");
    sleepSeconds(9.2);
    EXPECT_TRUE(lineShows("Particle count", "Particles 4096 of 4096"));
    const std::vector<Position> p = exported(1);
    ASSERT_EQ(p.size(), 4096u);
    for (const Position& q : p) {
        EXPECT_LE(std::fabs(q.x), 4.9f);
        EXPECT_LE(std::fabs(q.z), 4.9f);
        EXPECT_GE(q.y, 0.1 - 1e-3);
    }

    // How far it has run depends on the steps taken, not the seconds: on a
    // busy machine it takes longer.
    bool crossed = false;
    waitForPicture(
        server, window, [&](const Screenshot& s) { return backRight(s) > 500; }, 60.0, crossed);
    EXPECT_TRUE(crossed) << "the liquid has not crossed the floor";
    double farthest = -10.0;
    for (int n = 2; n < 14 && farthest <= 4.5; ++n) {
        for (const Position& q : exported(n)) farthest = std::max(farthest, q.x);
        if (farthest <= 4.5) sleepSeconds(5.0);
    }
    EXPECT_GT(farthest, 4.5) << "the liquid has not reached the far wall";
}

// Pool 1024, "Drop": a ball of the whole pool above the floor falls, lands
// and stays one body.
TEST_F(Scenes, ADropOf1024LandsAsOneBody)
{
    clickControl("PAUSE");  // held in the air to be looked at first
    startScene(1, "1024", 1);
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 1024 of 1024", 30.0));
    const std::vector<Position> ball = exported(1);
    ASSERT_EQ(ball.size(), 1024u);
    double lowest = 10.0;
    for (const Position& q : ball) lowest = std::min(lowest, q.y);
    EXPECT_GT(lowest, 0.5) << "the ball starts above the floor";
    EXPECT_EQ(bodies(ball, std::sqrt(0.8)), 1);

    clickControl("PAUSE");
    // Landed after about eight seconds where steps come at their full rate;
    // an export every two seconds until then, none finding a particle in the
    // floor on the way.
    std::vector<Position> landed;
    double highest = 10.0;
    for (int n = 2; n < 40 && highest >= 1.0; ++n) {
        if (n > 2) sleepSeconds(2.0);
        landed = exported(n);
        ASSERT_EQ(landed.size(), 1024u);
        highest = -10.0;
        for (const Position& q : landed) {
            highest = std::max(highest, q.y);
            EXPECT_GE(q.y, 0.1 - 1e-3);
        }
    }
    EXPECT_LT(highest, 1.0) << "it has not landed";
    EXPECT_EQ(bodies(landed, std::sqrt(0.8)), 1) << "it broke apart";
}

// "Stream" with a thick, honey-like liquid (high viscosity): a column
// reaches from the top of the view down to the floor, without a gap.
TEST_F(Scenes, AStreamOfHoneyKeepsAContinuousColumn)
{
    typeInto("Sigma", "3");
    typeInto("Beta", "3");
    // A pool of 4096 pours for several hundred steps: long enough to watch
    // the column hold, even where frames come fast.
    startScene(2, "4096", 3);
    // The column falls at the view's middle, swaying a little: every row
    // from the top of the view down to the pile on the floor has liquid
    // near the middle.
    int firstGap = -1;
    auto continuous = [&](const Screenshot& s) {
        for (int y = 5; y < 520; ++y) {
            bool found = false;
            for (int x = 352; x < 672 && !found; ++x) found = isLiquid(s.at(x, y));
            if (!found) {
                firstGap = y;
                return false;
            }
        }
        return true;
    };
    bool formed = false;
    const Screenshot s = waitForPicture(server, window, continuous, 30.0, formed);
    keep(s, "stream.png");
    ASSERT_TRUE(formed) << "no column from the top to the floor; first gap at row " << firstGap;
    sleepSeconds(0.5);
    EXPECT_TRUE(continuous(screenshot(server, window))) << "the column broke; first gap at row " << firstGap;
}

// Smooth spheres and the faceted spheres show the same picture where the
// liquid meets the obstacle and the floor grid: a paused drop of 1024 with
// the obstacle switched on inside its lower part, whose top pokes out
// between the particles.
TEST_F(Scenes, SmoothSpheresMeetTheObstacleAndTheGridAsTheFacetedOnesDo)
{
    clickControl("PAUSE");
    startScene(1, "1024", 1);
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 1024 of 1024", 30.0));
    clickControl("Enable Collision");
    bool shown = false;
    const Screenshot smooth = waitForPicture(
        server, window, [](const Screenshot& s) { return countInView(s, isObstacle) > 0; }, 30.0, shown);
    ASSERT_TRUE(shown) << "no obstacle after ticking \"Enable Collision\"";
    keep(smooth, "smooth_spheres.png");
    clickControl("Smooth spheres");
    // The tick shows in the frame that took the click, drawn before it: the
    // next frame is faceted.
    bool redrawn = false;
    const Screenshot faceted = waitForPicture(
        server, window, [&](const Screenshot& s) { return viewDifference(smooth, s) > 0.0; }, 30.0, redrawn);
    ASSERT_TRUE(redrawn) << "the view is the same with \"Smooth spheres\" cleared";
    int liquid = 0, obstacle = 0, differ = 0;
    for (int y = 0; y < WINDOW_HEIGHT; ++y) {
        for (int x = 0; x < viewRight(); ++x) {
            if (labBox().contains(x, y)) continue;
            const int a = isLiquid(smooth.at(x, y)) ? 1 : isObstacle(smooth.at(x, y)) ? 2 : 0;
            const int b = isLiquid(faceted.at(x, y)) ? 1 : isObstacle(faceted.at(x, y)) ? 2 : 0;
            liquid += b == 1;
            obstacle += b == 2;
            differ += a != b;
        }
    }
    EXPECT_GT(liquid, 50000);
    EXPECT_GT(obstacle, 3000);
    // Facets against round outlines: a thin ring round each sphere.
    EXPECT_LT(differ, (liquid + obstacle) / 8) << liquid << " liquid, " << obstacle << " obstacle pixels";
}

}  // namespace
