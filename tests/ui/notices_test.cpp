// The program's messages as notices: a message is broken into rows of the
// width the toolkit gives (at a space, or inside a word longer than a row),
// takes a few rows at most (its end cut and marked), and keeps its order;
// the recent reports become the notices, newest last, a few at a time; the
// rows lie right of the Lab's column up to the docked panel and take no
// press: a click on one goes to the 3-D view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/report.h"
#include "tests/ui/panel_driver.h"
#include "ui/glui.h"
#include "ui/notices.h"

namespace {

using Rows = std::vector<std::string>;

std::vector<std::string> heard;
void mouse(int button, int state, int x, int y)
{
    heard.push_back(std::to_string(button) + " " + std::to_string(state) + " " + std::to_string(x) + "," +
                    std::to_string(y));
}

}  // namespace

TEST(NoticeRows, BreakEachMessageIntoRowsThatFit)
{
    struct Case {
        const char* name;
        std::vector<std::string> messages;
        int columns;
        Rows rows;
    } cases[] = {
        {"none", {}, 10, {}},
        {"fits", {"a b"}, 10, {"a b"}},
        {"exactly", {"abcdefghij"}, 10, {"abcdefghij"}},
        {"at the last space that fits", {"one two three four"}, 10, {"one two", "three four"}},
        {"spaces dropped at a break", {"one    two"}, 5, {"one", "two"}},
        {"a word longer than a row", {"abcdefghijkl mn"}, 5, {"abcde", "fghij", "kl mn"}},
        {"cut after the last row allowed", {"aaaa bbbb cccc dddd"}, 4, {"aaaa", "bbbb", "c..."}},
        {"exactly three rows, not cut", {"aaaa bbbb cccc"}, 4, {"aaaa", "bbbb", "cccc"}},
        {"each message in its own rows, in order", {"first one", "second"}, 6, {"first", "one", "second"}},
        {"a row too narrow for the mark", {"abcdefgh"}, 2, {"ab", "cd", ".."}},
    };
    for (const Case& c : cases) EXPECT_EQ(noticeRows(c.messages, c.columns), c.rows) << c.name;
}

TEST(Notices, ShowTheRecentReportsNewestLastAFewAtATime)
{
    GLUI_Master_Object& master = GLUI_Master;  // refreshNotices fills the program's own
    forgetReports();
    ::testing::internal::CaptureStderr();
    for (int i = 1; i <= NOTICE_MESSAGES + 2; ++i) report("message", std::to_string(i));
    ::testing::internal::GetCapturedStderr();
    refreshNotices(1024);
    Rows expected;
    for (int i = 3; i <= NOTICE_MESSAGES + 2; ++i) expected.push_back("message: " + std::to_string(i));
    EXPECT_EQ(master.notices(), expected);
    forgetReports();
    refreshNotices(1024);
    EXPECT_EQ(master.notices(), Rows{});
}

TEST(Notices, LieRightOfTheLabColumnUpToThePanelAndLetPressesThrough)
{
    const int width = 800, height = 600;
    GLUI_Master_Object master;
    PanelDriver driver{master, width, height};
    master.set_glutMouseFunc(mouse);
    GLUI* lab = master.create_glui("Lab", 0, 8, 8);
    lab->add_statictext_to_panel(nullptr, "Count");
    GLUI* panel = master.create_glui_subwindow(1, GLUI_SUBWINDOW_RIGHT);
    panel->add_button_to_panel(panel->add_panel("Group"), "Go", 1, nullptr);
    master.reshape_event(width, height);
    master.set_notices({"first", "second"});
    driver.frames(2);

    const GLUI_Rect first = master.notice_rect(0, width, height), second = master.notice_rect(1, width, height);
    const GLUI_Rect labBox = lab->window_rect(width, height);
    EXPECT_EQ(first.x, GLUI_NOTICE_X);
    EXPECT_GT(first.x, labBox.x + labBox.w);
    EXPECT_EQ(first.y, GLUI_NOTICE_Y);
    EXPECT_EQ(first.x + first.w, panel->window_rect(width, height).x - GLUI_NOTICE_MARGIN);
    EXPECT_EQ(first.h, GLUI_CONTROL_HEIGHT);
    EXPECT_EQ(second.y, first.y + GLUI_ROW_PITCH);
    EXPECT_EQ(master.notice_columns(width), (first.w - 8) / GLUI_CHAR_WIDTH);

    heard.clear();
    driver.clickAt(first.centre_x(), first.centre_y());
    const std::string at = std::to_string(first.centre_x()) + "," + std::to_string(first.centre_y());
    EXPECT_EQ(heard, (std::vector<std::string>{"0 0 " + at, "0 1 " + at}));
}
