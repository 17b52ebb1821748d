// The panel and the Lab in a real GLUT window (needs an X display): the panel
// covers only the right edge, opaque, and looks the same whatever texture
// state the 3-D view left on (the cube map and texture generation garble its
// text otherwise), and gives that state back; the Lab covers only its box,
// and only its title bar while collapsed. Prints what a panel frame costs
// here.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/glut_window.h"
#include "tests/ui/test_panel.h"
#include "ui/glui.h"

namespace {

const int WIDTH = 1024, HEIGHT = 768;

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        createTestPanel(openTestWindow("ui tests"));
        GLUI_Master.reshape_event(WIDTH, HEIGHT);
        glViewport(0, 0, WIDTH, HEIGHT);
        ASSERT_EQ(glutGet(GLUT_WINDOW_WIDTH), WIDTH);
        ASSERT_EQ(glutGet(GLUT_WINDOW_HEIGHT), HEIGHT);
    }

    // The back buffer, bottom row first.
    static std::vector<unsigned char> readBack(int x, int y, int w, int h)
    {
        std::vector<unsigned char> p(static_cast<size_t>(w) * h * 4);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    static std::string pixel(int x, int yFromTop)
    {
        const std::vector<unsigned char> p = readBack(x, HEIGHT - 1 - yFromTop, 1, 1);
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
    static void clearTo(float r, float g, float b)
    {
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The Lab's plot, or null.
    static GLUI_Control* labPlot()
    {
        GLUI* lab = GLUI_Master.glui(1);
        for (int i = 0; i < lab->control_count(); ++i)
            if (lab->control(i)->kind() == GLUI_KIND_PLOT) return lab->control(i);
        return nullptr;
    }
    // The windows drawn on green, and the pixels of r read back: pixelAt(x,
    // row) is the pixel of column x, row `row` from r's top.
    struct DrawnBox {
        GLUI_Rect r;
        std::vector<unsigned char> p;
        const unsigned char* pixelAt(int x, int row) const
        {
            return &p[(static_cast<size_t>(r.h - 1 - row) * r.w + x) * 4];
        }
    };
    static DrawnBox drawnBox(const GLUI_Rect& r)
    {
        clearTo(0.0f, 0.5f, 0.0f);
        GLUI_Master.draw();
        return DrawnBox{r, readBack(r.x, HEIGHT - r.y - r.h, r.w, r.h)};
    }
};

// The state a frame of the 3-D view may leave behind: a mirrored surface's
// cube map with normal-map texture generation, lighting, a camera matrix.
void leaveViewState()
{
    static GLuint cube = 0;
    if (!cube) {
        glGenTextures(1, &cube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
        std::vector<unsigned char> red(16 * 16 * 3);
        for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE,
                         red.data());
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glEnable(GL_TEXTURE_CUBE_MAP);
    for (GLenum coord : {GL_S, GL_T, GL_R}) glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glEnable(GL_LIGHTING);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, -1.0f, -5.0f);
}

TEST_F(Window, PanelCoversTheRightEdgeAloneLooksTheSameOverAnyStateAndGivesItBack)
{
    const int panelX = WIDTH - GLUI_PANEL_WIDTH;
    clearTo(0.0f, 0.5f, 0.0f);
    GLUI_Master.draw();
    const std::vector<unsigned char> clean = readBack(panelX, 0, GLUI_PANEL_WIDTH, HEIGHT);
    EXPECT_EQ(pixel(panelX - 1, 300), "0,128,0");            // the view beside it
    EXPECT_EQ(pixel(WIDTH - 2, HEIGHT - 2), "204,204,204");  // opaque to the bottom

    leaveViewState();
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    clearTo(0.0f, 0.5f, 0.0f);
    GLUI_Master.draw();
    EXPECT_EQ(readBack(panelX, 0, GLUI_PANEL_WIDTH, HEIGHT), clean);

    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(std::vector<GLfloat>(before, before + 16), std::vector<GLfloat>(after, after + 16));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, WIDTH, HEIGHT}));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T) && glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // What a panel frame costs here (a figure, not a test).
    const int frames = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        GLUI_Master.draw();
        glFinish();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("panel drawing: %.2f ms per frame at %d x %d\n", ms / frames, WIDTH, HEIGHT);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
}

TEST_F(Window, TheLabCoversItsBoxAloneAndOnlyItsTitleBarWhileCollapsed)
{
    GLUI* lab = GLUI_Master.glui(1);
    ASSERT_TRUE(lab && lab->floating());
    const GLUI_Rect box = lab->window_rect(WIDTH, HEIGHT);
    const std::string green = "0,128,0";
    clearTo(0.0f, 0.5f, 0.0f);
    GLUI_Master.draw();
    EXPECT_EQ(pixel(box.x + box.w - 3, box.y + box.h - 3), "204,204,204");  // opaque to its far corner
    EXPECT_NE(pixel(box.x + box.w / 2, box.y + 2), green);                  // the title bar
    EXPECT_EQ(pixel(box.x + box.w, box.y + 10), green);                     // the view beside it
    EXPECT_EQ(pixel(box.x + 10, box.y + box.h), green);                     // and below it
    EXPECT_EQ(pixel(box.x - 1, box.y + 10), green);

    lab->set_collapsed(true);
    clearTo(0.0f, 0.5f, 0.0f);
    GLUI_Master.draw();
    EXPECT_NE(pixel(box.x + box.w / 2, box.y + 2), green);
    EXPECT_EQ(pixel(box.x + box.w - 3, box.y + GLUI_TITLE_BAR_HEIGHT), green);
    EXPECT_EQ(pixel(box.x + box.w - 3, box.y + box.h - 3), green);
    lab->set_collapsed(false);
}

// A flat curve lies at its value's height within the plot's range: at the
// top when the range is the values' own (0 to their largest), halfway up
// when the range is 0 to twice the value.
TEST_F(Window, APlotDrawsItsCurveWithinItsRange)
{
    GLUI_Control* plot = labPlot();
    ASSERT_NE(plot, nullptr);
    const GLUI_Rect r = GLUI_Master.control_rect(plot->label().c_str(), WIDTH, HEIGHT);
    const std::vector<float> values(50, 1.0f);
    plot->set_values(values.data(), static_cast<int>(values.size()));
    plot->set_text("");
    // The row (from the plot's top) holding most of the curve's grey.
    auto curveRow = [&] {
        const DrawnBox box = drawnBox(r);
        int best = -1, bestCount = 0;
        for (int row = 0; row < r.h; ++row) {
            int count = 0;
            for (int x = 0; x < r.w; ++x) {
                const unsigned char* q = box.pixelAt(x, row);
                count += q[0] == q[1] && q[1] == q[2] && q[0] > 60 && q[0] < 140 ? 1 : 0;
            }
            if (count > bestCount) {
                bestCount = count;
                best = row;
            }
        }
        return best;
    };
    const int top = curveRow();
    plot->set_range(0.0f, 2.0f);
    const int half = curveRow();
    plot->set_range(0.0f, 0.0f);
    EXPECT_EQ(curveRow(), top);
    EXPECT_LT(top, r.h / 4);
    EXPECT_NEAR(half, r.h / 2, r.h / 8);
    plot->set_values(nullptr, 0);
}

// More values than the box has columns: a lone spike still reaches the
// top and a lone dip the bottom, wherever they fall among the values (a
// curve drawn through every few values alone skips them, while its scale
// names them).
TEST_F(Window, APlotOfMoreValuesThanColumnsShowsEverySpikeAndDip)
{
    GLUI_Control* plot = labPlot();
    ASSERT_NE(plot, nullptr);
    const GLUI_Rect r = GLUI_Master.control_rect(plot->label().c_str(), WIDTH, HEIGHT);
    plot->set_text("");
    // The highest and lowest rows (from the box's top) holding the curve's grey.
    auto curveSpan = [&](int& top, int& bottom) {
        const DrawnBox box = drawnBox(r);
        top = r.h;
        bottom = -1;
        for (int row = 1; row < r.h - 1; ++row)  // inside the box's outline
            for (int x = 2; x < r.w - 2; ++x) {
                const unsigned char* q = box.pixelAt(x, row);
                if (q[0] != q[1] || q[1] != q[2] || q[0] > 160) continue;
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
    };
    const int count = 600;
    int flatTop = 0, flatBottom = 0;
    std::vector<float> values(count, 1.0f);
    values[0] = 0.0f;  // the range 0 to 1, the curve along its top
    plot->set_values(values.data(), count);
    curveSpan(flatTop, flatBottom);
    ASSERT_GE(flatBottom, 0) << "no curve";
    for (const int at : {1, 2, 3, 100, 101, 301, 302, 598}) {
        SCOPED_TRACE("value " + std::to_string(at));
        std::vector<float> spiked(count, 1.0f);
        spiked[at] = 2.0f;
        spiked[count - 1] = 0.0f;
        plot->set_values(spiked.data(), count);
        int top = 0, bottom = 0;
        curveSpan(top, bottom);
        EXPECT_LE(top, flatTop + 1) << "the spike is not drawn";
        std::vector<float> dipped(count, 1.0f);
        dipped[at] = 0.0f;
        dipped[count - 1] = 2.0f;
        plot->set_values(dipped.data(), count);
        curveSpan(top, bottom);
        EXPECT_GE(bottom, r.h - 2 - flatTop) << "the dip is not drawn";
    }
    plot->set_values(nullptr, 0);
}

// Every item of every Lab listbox, chosen: its text ends before the arrow,
// so the columns just left of the arrow hold the box's colour alone (an
// item too long for the box is cut and ends in "...").
TEST_F(Window, AListboxItemNeverRunsIntoItsArrow)
{
    GLUI* lab = GLUI_Master.glui(1);
    int listboxes = 0;
    for (int i = 0; i < lab->control_count(); ++i) {
        GLUI_Control* box = lab->control(i);
        if (box->kind() != GLUI_KIND_LISTBOX) continue;
        ++listboxes;
        const std::string label = box->label();
        const GLUI_Rect r = GLUI_Master.control_rect(label.c_str(), WIDTH, HEIGHT);
        for (int item = 0; item < box->item_count(); ++item) {
            // Choose it as a person would: open the list, click the item.
            for (const GLUI_Rect& target : {r, GLUI_Rect{}}) {
                const GLUI_Rect at = target.empty() ? GLUI_Master.item_rect(label.c_str(), item, WIDTH, HEIGHT) : target;
                ASSERT_FALSE(at.empty()) << label << " item " << item;
                GLUI_Master.passive_motion_event(at.centre_x(), at.centre_y());
                GLUI_Master.mouse_event(GLUT_LEFT_BUTTON, GLUT_DOWN, at.centre_x(), at.centre_y());
                GLUI_Master.mouse_event(GLUT_LEFT_BUTTON, GLUT_UP, at.centre_x(), at.centre_y());
                for (int f = 0; f < 3; ++f) GLUI_Master.run_frame(1.0f / 60.0f);
            }
            clearTo(0.0f, 0.5f, 0.0f);
            GLUI_Master.draw();
            const std::string inside = pixel(r.x + 2, r.y + r.h / 2);
            const int arrowLeft = r.x + r.w - 9 - 4;  // its left corner
            for (int x = arrowLeft - 4; x < arrowLeft - 1; ++x)  // the arrow's smoothed edge aside
                for (int y = r.y + 2; y < r.y + r.h - 2; ++y)
                    ASSERT_EQ(pixel(x, y), inside) << label << " showing \"" << box->item_text(item) << "\" at (" << x
                                                   << ", " << y << ")";
        }
    }
    EXPECT_GE(listboxes, 2);
    resetTestPanel();  // the choices' settings and requests back as they were
}

}  // namespace
