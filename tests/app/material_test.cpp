// The Lab's "Material" in the real program, used as a person would: a
// material chosen from the list sets its constants (read back exactly from
// the PLY header's comments) and the panel shows them; a constant changed by
// hand makes the list read "Custom"; a saved scene brings its material back.
// Then each material's drop of 1,024 particles, recorded with its particles
// beside every frame, so that the files hold the scene after exactly 1, 2,
// ... steps whatever the machine's pace: water splashes widest, honey lands
// as a dome that goes on sinking, jelly springs back up and keeps the most
// height, slime holds the most springs and stays in one piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/materials.h"
#include "sim/parameter_table.h"
#include "tests/app/particle_export.h"
#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "tests/support/bodies.h"
#include "ui/glui.h"

namespace {

namespace fs = std::filesystem;

// The "comment NAME VALUE" lines of a PLY file's header, by name.
std::map<std::string, double> headerConstants(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::map<std::string, double> constants;
    for (std::string line; std::getline(in, line) && line != "end_header";) {
        std::istringstream words(line);
        std::string comment, name, value, more;
        if (words >> comment >> name >> value && comment == "comment" && !(words >> more))
            constants[name] = std::strtod(value.c_str(), nullptr);
    }
    return constants;
}

// What a drop looks like at one moment: the footprint's width (twice the
// distance from the middle, across the floor, within which 95 % of the
// particles lie), its height (95 % of the particles lie lower, above the
// floor at the particles' radius 0.1) and how many separate bodies it makes.
struct Shape {
    double width = 0.0, height = 0.0;
    size_t particles = 0;
    double lowest = 0.0;
};

Shape shapeOf(const std::vector<ExportedParticle>& p)
{
    Shape s;
    s.particles = p.size();
    if (p.empty()) return s;
    double cx = 0.0, cz = 0.0;
    s.lowest = p[0].y;
    for (const ExportedParticle& q : p) {
        cx += q.x;
        cz += q.z;
        s.lowest = std::min<double>(s.lowest, q.y);
    }
    cx /= static_cast<double>(p.size());
    cz /= static_cast<double>(p.size());
    std::vector<double> across, up;
    for (const ExportedParticle& q : p) {
        across.push_back(std::hypot(q.x - cx, q.z - cz));
        up.push_back(q.y);
    }
    std::sort(across.begin(), across.end());
    std::sort(up.begin(), up.end());
    const size_t at = static_cast<size_t>(0.95 * static_cast<double>(p.size() - 1));
    s.width = 2.0 * across[at];
    s.height = up[at] - 0.1;
    return s;
}

// Groups of particles each closer than `reach` to another of its group.
int bodies(const std::vector<ExportedParticle>& p, double reach)
{
    return countBodies(p.size(), [&](size_t a, size_t b) {
        const double dx = p[a].x - p[b].x, dy = p[a].y - p[b].y, dz = p[a].z - p[b].z;
        return dx * dx + dy * dy + dz * dz < reach * reach;
    });
}

// The springs column of a series file, by step (index 0: step 1).
std::vector<double> springsByStep(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<double> springs;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::string step, particles, count;
        std::getline(cells, step, ',');
        std::getline(cells, particles, ',');
        std::getline(cells, count, ',');
        springs.push_back(std::strtod(count.c_str(), nullptr));
    }
    return springs;
}

// The pixels of a control's box (a field's text, a list's chosen item).
std::vector<uint8_t> pixelsOf(const Screenshot& s, const GLUI_Rect& r)
{
    std::vector<uint8_t> out;
    for (int y = r.y; y < r.y + r.h; ++y)
        out.insert(out.end(), &s.rgb[(static_cast<size_t>(y) * s.width + r.x) * 3],
                   &s.rgb[(static_cast<size_t>(y) * s.width + r.x + r.w) * 3]);
    return out;
}

class Materials : public ProgramTest {
protected:
    // Opens the list, waits until it shows, and clicks its item, as a
    // person picks from a combo.
    void choose(const char* list, int item)
    {
        const GLUI_Rect r = programLayout().item_rect(list, item, WINDOW_WIDTH, WINDOW_HEIGHT);
        ASSERT_FALSE(r.empty()) << list << " item " << item;
        openList(list, r);
        click(server, window, r.centre_x(), r.centre_y(), 1);
        sleepSeconds(0.3);
    }
    // Clicks the list's box and waits until its list covers `where`.
    void openList(const char* list, const GLUI_Rect& where)
    {
        const std::vector<uint8_t> closed = pixelsOf(screenshot(server, window), where);
        clickControl(list);
        bool open = false;
        for (int i = 0; i < 300 && !open; ++i) {
            open = pixelsOf(screenshot(server, window), where) != closed;
            if (!open) sleepSeconds(0.1);
        }
        ASSERT_TRUE(open) << "\"" << list << "\" does not open";
    }

    // The box of a control as the screen shows it now.
    std::vector<uint8_t> boxPixels(const char* label) { return pixelsOf(screenshot(server, window), controlRect(label)); }

    // Waits until the box of a control shows `pixels` (or, with `same`
    // false, anything else).
    bool boxComesTo(const char* label, const std::vector<uint8_t>& pixels, bool same, double timeoutSeconds = 30.0)
    {
        for (double waited = 0.0; waited <= timeoutSeconds; waited += 0.1) {
            if ((boxPixels(label) == pixels) == same) return true;
            sleepSeconds(0.1);
        }
        return false;
    }

    // "Export", and the constants its particles file's header holds.
    std::map<std::string, double> exportedConstants()
    {
        clickControl("Export");
        ++exports_;
        char name[64];
        std::snprintf(name, sizeof name, "exports/particles%05d.ply", exports_);
        for (int i = 0; i < 300 && !fs::exists(workDir / name); ++i) sleepSeconds(0.1);
        EXPECT_TRUE(fs::exists(workDir / name)) << name;
        return headerConstants(workDir / name);
    }

    // The eight constants a material sets, as exported, against its row.
    void expectMaterialsConstants(const std::map<std::string, double>& exported, int material)
    {
        for (int slot = 0; slot < MATERIAL_VALUES; ++slot) {
            const ParameterInfo& row = PARAMETERS[MATERIAL_PARAMETERS[slot]];
            ASSERT_EQ(exported.count(row.name), 1u) << row.name;
            EXPECT_EQ(exported.at(row.name), MATERIALS[material].values[slot])
                << MATERIALS[material].name << ": " << row.name;
        }
    }

    int exports_ = 0;
};

TEST_F(Materials, AChosenMaterialSetsItsConstantsTheListFollowsThePanelAndASavedSceneKeepsIt)
{
    const std::vector<uint8_t> sigmaAtStart = boxPixels("Sigma");
    const std::vector<uint8_t> defaultShown = boxPixels("Material");

    choose("Material", MATERIAL_HONEY);
    ASSERT_TRUE(boxComesTo("Sigma", sigmaAtStart, false)) << "the panel does not show Honey's Sigma";
    const std::vector<uint8_t> honeyShown = boxPixels("Material");
    EXPECT_NE(honeyShown, defaultShown);
    std::map<std::string, double> c = exportedConstants();
    expectMaterialsConstants(c, MATERIAL_HONEY);
    EXPECT_EQ(c["gravity"], 0.0);  // the rest stay as they were
    EXPECT_EQ(c["h"], 0.8);
    EXPECT_EQ(c["dt"], 1.0);

    // Sigma typed by hand: the constants are no material's now.
    typeInto("Sigma", "0.5");
    ASSERT_TRUE(boxComesTo("Material", honeyShown, false)) << "the list still claims Honey";
    const std::vector<uint8_t> customShown = boxPixels("Material");
    EXPECT_NE(customShown, defaultShown);
    c = exportedConstants();
    EXPECT_EQ(c["sigma"], static_cast<double>(0.5f));
    EXPECT_EQ(c["kSpring"], MATERIALS[MATERIAL_HONEY].values[2]);

    // Typed back, as the panel reads it, it is Honey again.
    typeInto("Sigma", "2");
    EXPECT_TRUE(boxComesTo("Material", honeyShown, true)) << "Honey's values, but the list does not say so";

    // "Default" puts the start values back, bit for bit.
    choose("Material", MATERIAL_DEFAULT);
    EXPECT_TRUE(boxComesTo("Sigma", sigmaAtStart, true));
    EXPECT_TRUE(boxComesTo("Material", defaultShown, true));
    c = exportedConstants();
    const std::map<std::string, double> starts{{"sigma", 0.4}, {"beta", 0.4},  {"kSpring", 0.3}, {"alpha", 0.3},
                                               {"gamma", 0.1}, {"k", 0.004},   {"kNear", 0.01},  {"rho0", 10.0}};
    for (const auto& [name, value] : starts) EXPECT_EQ(c[name], value) << name;

    // A saved scene brings its material back.
    choose("Material", MATERIAL_JELLY);
    ASSERT_TRUE(boxComesTo("Material", defaultShown, false));
    const std::vector<uint8_t> jellyShown = boxPixels("Material");
    clickControl("Save");
    for (int i = 0; i < 300 && !fs::exists(workDir / "states/state00001.fluid"); ++i) sleepSeconds(0.1);
    ASSERT_TRUE(fs::exists(workDir / "states/state00001.fluid"));
    choose("Material", MATERIAL_WATER);
    ASSERT_TRUE(boxComesTo("Material", jellyShown, false));
    // The newest saved scene, in the row below the list's prompt.
    GLUI_Rect newest = programLayout().item_rect("Load", 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    ASSERT_GT(newest.h, 0) << "no \"Load\" list";
    newest.y += GLUI_CONTROL_HEIGHT;
    openList("Load", newest);
    click(server, window, newest.centre_x(), newest.centre_y(), 1);
    EXPECT_TRUE(boxComesTo("Material", jellyShown, true)) << "the loaded scene's material is not shown";
    expectMaterialsConstants(exportedConstants(), MATERIAL_JELLY);
}

// Each material's drop of 1,024, recorded 120 frames with its particles:
// frame N's file holds the scene after exactly N steps.
TEST_F(Materials, EachMaterialsDropOf1024ShowsItsOwnBehaviour)
{
    const int FRAMES = 120;
    typeInto("# of Frames :", std::to_string(FRAMES));
    typeInto("Rot Speed :", "0");
    clickControl("Export with frames");
    clickControl("PAUSE");
    choose("Pool", 1);
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 0 of 1024", 30.0));
    choose("Scene", 1);  // "Drop"

    struct Run {
        Shape at40, at60, at120;
        int bodies120 = 0;
        double springs120 = 0.0;
    };
    std::map<int, Run> runs;
    const int materials[] = {MATERIAL_WATER, MATERIAL_HONEY, MATERIAL_JELLY, MATERIAL_SLIME};
    for (const int material : materials) {
        SCOPED_TRACE(MATERIALS[material].name);
        const std::vector<uint8_t> shownBefore = boxPixels("Material");
        choose("Material", material);
        ASSERT_TRUE(boxComesTo("Material", shownBefore, false)) << "the material was not chosen";
        clickControl("Start");  // paused: the ball waits in the air
        ASSERT_TRUE(lineComesToShow("Particle count", "Particles 1024 of 1024", 30.0));
        clickControl("Start Recording");  // clears "PAUSE": one step per recorded frame
        for (int i = 0; i < 600 && !fs::exists(workDir / "shots/particles00001.ply"); ++i) sleepSeconds(0.1);
        ASSERT_TRUE(fs::exists(workDir / "shots/particles00001.ply")) << "the recording did not start";
        char last[64];
        std::snprintf(last, sizeof last, "shots/particles%05d.ply", FRAMES);
        for (int i = 0; i < 3000 && !fs::exists(workDir / last); ++i) sleepSeconds(0.1);
        ASSERT_TRUE(fs::exists(workDir / last)) << "the recording did not reach frame " << FRAMES;
        clickControl("PAUSE");

        Run& run = runs[material];
        for (const auto& [frame, shape] : {std::pair<int, Shape*>{40, &run.at40}, {60, &run.at60}, {120, &run.at120}}) {
            char name[64];
            std::snprintf(name, sizeof name, "shots/particles%05d.ply", frame);
            std::vector<ExportedParticle> p;
            std::string error;
            ASSERT_TRUE(readParticleExport(workDir / name, p, error)) << error;
            *shape = shapeOf(p);
            EXPECT_EQ(shape->particles, 1024u) << "frame " << frame << ": particles lost";
            EXPECT_GE(shape->lowest, 0.1 - 1e-3) << "frame " << frame << ": a particle below the floor";
            if (frame == 120) run.bodies120 = bodies(p, std::sqrt(0.8));
        }
        // The series beside an export counts the springs after every step.
        clickControl("Export");
        ++exports_;
        char series[64];
        std::snprintf(series, sizeof series, "exports/series%05d.csv", exports_);
        for (int i = 0; i < 300 && !fs::exists(workDir / series); ++i) sleepSeconds(0.1);
        const std::vector<double> springs = springsByStep(workDir / series);
        ASSERT_GE(springs.size(), static_cast<size_t>(FRAMES));
        run.springs120 = springs[FRAMES - 1];
        std::printf("%-6s width/height at 40: %.2f/%.2f  60: %.2f/%.2f  120: %.2f/%.2f  springs %.0f  bodies %d\n",
                    MATERIALS[material].name, run.at40.width, run.at40.height, run.at60.width, run.at60.height,
                    run.at120.width, run.at120.height, run.springs120, run.bodies120);
    }
    if (HasFatalFailure()) return;
    const Run& water = runs[MATERIAL_WATER];
    const Run& honey = runs[MATERIAL_HONEY];
    const Run& jelly = runs[MATERIAL_JELLY];
    const Run& slime = runs[MATERIAL_SLIME];

    // Water splashes widest, at once and for good.
    for (const int other : {MATERIAL_HONEY, MATERIAL_JELLY, MATERIAL_SLIME}) {
        EXPECT_GT(water.at40.width, 1.2 * runs[other].at40.width) << MATERIALS[other].name;
        EXPECT_GT(water.at120.width, 1.2 * runs[other].at120.width) << MATERIALS[other].name;
    }
    // Honey: a dome at the splash, where water is a sheet already, that goes
    // on sinking after it has settled back.
    EXPECT_LT(honey.at40.width, 0.7 * water.at40.width);
    EXPECT_GT(honey.at60.height, 0.5);
    EXPECT_LT(honey.at120.height, honey.at60.height - 0.1) << "honey does not go on flowing";
    // Jelly squashes as it lands, springs back up and keeps the most height.
    EXPECT_GT(jelly.at60.height, jelly.at40.height + 0.2) << "jelly does not spring back";
    for (const int other : {MATERIAL_WATER, MATERIAL_HONEY, MATERIAL_SLIME}) {
        const Shape& s = runs[other].at120;
        EXPECT_GT(jelly.at120.height / jelly.at120.width, 1.15 * s.height / s.width) << MATERIALS[other].name;
    }
    // Slime: held in one piece by the most springs.
    for (const int other : {MATERIAL_WATER, MATERIAL_HONEY, MATERIAL_JELLY})
        EXPECT_GT(slime.springs120, 1.4 * runs[other].springs120) << MATERIALS[other].name;
    EXPECT_EQ(slime.bodies120, 1);
}

}  // namespace
