// The Lab window of the real program under its own X server, used as a
// person would, judged by the window's pixels and the files the program
// writes. A line of the Lab is read by comparing its pixels with the same
// line drawn here by the toolkit with the text the test expects.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/app/x_harness.h"
#include "ui/glui.h"

namespace {

// Pictures of Lab lines showing given texts, drawn by the toolkit in a
// window of this test's own below the program's (the X screen is 1280 x
// 1024, the program's window 1024 x 768 at its top-left corner). Wide
// enough that the docked panel, drawn too, stays clear of the Lab's lines.
class LineReference {
public:
    static constexpr int WIDTH = 600, HEIGHT = 250, SCREEN_Y = 772;

    // The line with this label as it looks showing `text`, rows top first,
    // in the Lab's own coordinates.
    std::vector<uint8_t> picture(const XServer& server, const char* label, const std::string& text)
    {
        const std::string key = std::string(label) + "\n" + text;
        auto found = pictures_.find(key);
        if (found != pictures_.end()) return found->second;
        open(server);
        GLUI_Control* line = labControl(label);
        if (!line) return {};
        const std::string before = line->text();
        line->set_text(text.c_str());
        glutSetWindow(window_);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Two frames: the first builds the font texture.
        GLUI_Master.reshape_event(WIDTH, HEIGHT);
        GLUI_Master.draw();
        GLUI_Master.draw();
        glFinish();
        const GLUI_Rect r = GLUI_Master.control_rect(label, WIDTH, HEIGHT);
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
        line->set_text(before.c_str());
        return pictures_[key] = rgb;
    }

    // Lets go of the X server before it stops (freeglut ends the process
    // when its connection breaks).
    void close()
    {
        if (!window_) return;
        glutDestroyWindow(window_);
        glutExit();
        window_ = 0;
        pictures_.clear();
    }

private:
    static GLUI_Control* labControl(const char* label)
    {
        const GLUI* lab = programLayout().glui(1);
        for (int i = 0; i < lab->control_count(); ++i)
            if (lab->control(i)->label() == label) return lab->control(i);
        return nullptr;
    }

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
        window_ = glutCreateWindow("Lab line reference");
        glutDisplayFunc([] {});
        for (int i = 0; i < 20; ++i) glutMainLoopEvent();
        glViewport(0, 0, WIDTH, HEIGHT);
    }

    int window_ = 0;
    std::map<std::string, std::vector<uint8_t>> pictures_;
};

class Lab : public ProgramTest {
protected:
    static void TearDownTestSuite()
    {
        reference.close();
        ProgramTest::TearDownTestSuite();
    }

    // Whether the program's Lab line with this label shows `text` now.
    bool lineShows(const char* label, const std::string& text)
    {
        const std::vector<uint8_t> expected = reference.picture(server, label, text);
        const GLUI_Rect r = controlRect(label);
        if (expected.empty() || r.empty()) return false;
        const Screenshot s = screenshot(server, window);
        std::vector<uint8_t> seen;
        for (int y = r.y; y < r.y + r.h; ++y)
            seen.insert(seen.end(), &s.rgb[(static_cast<size_t>(y) * s.width + r.x) * 3],
                        &s.rgb[(static_cast<size_t>(y) * s.width + r.x + r.w) * 3]);
        return seen == expected;
    }
    // Waits until it does.
    bool lineComesToShow(const char* label, const std::string& text, double timeoutSeconds = 5.0)
    {
        for (double waited = 0.0; waited <= timeoutSeconds; waited += 0.1) {
            if (lineShows(label, text)) return true;
            sleepSeconds(0.1);
        }
        return false;
    }

    static LineReference reference;
};
LineReference Lab::reference;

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
    bool sprung = false;
    for (int i = 0; i < 50 && !sprung; ++i) {
        sleepSeconds(0.1);
        sprung = !lineShows("Spring count", "Springs 0");
    }
    EXPECT_TRUE(sprung) << "the spring count stays 0 while the liquid runs";
}

TEST_F(Lab, AClickOnItNeverPoursAndItsTitleBarCollapsesIt)
{
    ASSERT_TRUE(lineComesToShow("Particle count", "Particles 0 of 256"));
    const GLUI_Rect box = labBox();
    const GLUI_Rect plot = controlRect("Kinetic energy");
    const int spots[][2] = {
        {controlRect("Particle count").centre_x(), controlRect("Particle count").centre_y()},
        {plot.centre_x(), plot.centre_y()},
        {box.x + 3, box.y + box.h - 3},             // the margin at the bottom-left
        {box.x + box.w - 3, plot.y + plot.h + 1},   // between the plot and "Reset"
    };
    for (const auto& spot : spots) click(server, window, spot[0], spot[1], 1);
    sleepSeconds(0.5);
    EXPECT_TRUE(lineShows("Particle count", "Particles 0 of 256")) << "a click on the Lab poured";

    // Collapsed, the Lab is its title bar alone: below it, the view pours.
    const GLUI_Rect title = programLayout().glui(1)->title_rect(WINDOW_WIDTH, WINDOW_HEIGHT);
    click(server, window, title.centre_x(), title.centre_y(), 1);
    bool collapsed = false;
    waitForPicture(
        server, window, [&](const Screenshot& s) { return isClearGrey(s.at(box.x + 20, box.y + box.h - 5)); }, 5.0,
        collapsed);
    ASSERT_TRUE(collapsed) << "the Lab did not collapse to its title bar";
    click(server, window, plot.centre_x(), plot.centre_y(), 1);
    bool poured = false;
    waitForPicture(
        server, window,
        [&](const Screenshot& s) {
            return countPixels(s, plot.x, plot.y - 60, plot.x + plot.w, plot.y + plot.h + 60, isBlue) > 300;
        },
        5.0, poured);
    EXPECT_TRUE(poured) << "no pour below the collapsed Lab";

    click(server, window, title.centre_x(), title.centre_y(), 1);  // and it opens again
    EXPECT_TRUE(lineComesToShow("Particle count", "Particles 12 of 256"));
}

}  // namespace
