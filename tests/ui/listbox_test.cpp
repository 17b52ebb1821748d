// The toolkit's listbox, driven headless as GLUT would deliver the events: it
// shows its first item until another is chosen; a click on its box opens the
// list under it, a click on an item chooses it (calling back only for a new
// choice) and closes the list; while open, the list takes presses even where
// it hangs below its window, and a press anywhere else only closes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/panel_driver.h"
#include "ui/glui.h"

namespace {

const int WIDTH = 800, HEIGHT = 600;
enum { ID_CHOICE = 7, ID_TICK = 8 };

std::vector<std::string> heard;
GLUI_Listbox* choice = nullptr;

void callback(int id)
{
    heard.push_back("cb " + std::to_string(id) + (id == ID_CHOICE ? " = " + std::to_string(choice->get_int_val()) : ""));
}
void mouse(int button, int state, int, int) { heard.push_back("mouse " + std::to_string(button) + " " + std::to_string(state)); }

class Listbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        heard.clear();
        master.set_glutMouseFunc(mouse);
        GLUI* lab = master.create_glui("Lab", 0, 8, 8);
        lab->add_checkbox_to_panel(nullptr, "Tick", nullptr, ID_TICK, callback);
        choice = lab->add_listbox_to_panel(nullptr, "Choice", nullptr, ID_CHOICE, callback);
        for (const auto& item : {std::make_pair(10, "Plain"), std::make_pair(20, "Speed"), std::make_pair(30, "Density"),
                                 std::make_pair(40, "Springs")})
            choice->add_item(item.first, item.second);
        master.reshape_event(WIDTH, HEIGHT);
        driver.frames(2);
        labBox = lab->window_rect(WIDTH, HEIGHT);
    }
    GLUI_Rect item(int index) { return master.item_rect("Choice", index, WIDTH, HEIGHT); }
    void clickItem(int index) { driver.clickAt(item(index).centre_x(), item(index).centre_y()); }

    GLUI_Master_Object master;
    PanelDriver driver{master, WIDTH, HEIGHT};
    GLUI_Rect labBox;
};

TEST_F(Listbox, ShowsItsFirstItemUntilAClickOnAnotherItemChoosesIt)
{
    EXPECT_EQ(choice->kind(), GLUI_KIND_LISTBOX);
    EXPECT_EQ(choice->item_count(), 4);
    EXPECT_STREQ(choice->item_text(2), "Density");
    EXPECT_EQ(choice->item_text(4), nullptr);
    EXPECT_EQ(choice->get_int_val(), 10);
    EXPECT_FALSE(choice->list_open());

    // The items lie under the box, one below the other.
    const GLUI_Rect box = driver.rect("Choice");
    EXPECT_EQ(item(0).y, box.y + box.h);
    EXPECT_EQ(item(1).y, item(0).y + item(0).h);
    EXPECT_EQ(item(0).x, box.x);
    EXPECT_TRUE(item(4).empty());

    driver.click("Choice");
    ASSERT_TRUE(choice->list_open());
    clickItem(2);
    EXPECT_EQ(heard, std::vector<std::string>{"cb 7 = 30"});
    EXPECT_EQ(choice->get_int_val(), 30);
    EXPECT_FALSE(choice->list_open());

    // The same item again: no change, no callback; a click on the box
    // closes the list as it opened it.
    driver.click("Choice");
    clickItem(2);
    driver.click("Choice");
    ASSERT_TRUE(choice->list_open());
    driver.click("Choice");
    EXPECT_FALSE(choice->list_open());
    EXPECT_EQ(heard.size(), 1u);

    // Set by the program: no callback, and only to an id it has.
    choice->set_int_val(40);
    EXPECT_EQ(choice->get_int_val(), 40);
    choice->set_int_val(25);
    EXPECT_EQ(choice->get_int_val(), 40);
    driver.frames();
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(Listbox, AnOpenListTakesPressesBelowItsWindowAndAPressElsewhereOnlyClosesIt)
{
    driver.click("Choice");
    ASSERT_TRUE(choice->list_open());
    // The last item hangs below the Lab's box, over the 3-D view.
    ASSERT_GE(item(3).y, labBox.y + labBox.h);
    clickItem(3);
    EXPECT_EQ(heard, std::vector<std::string>{"cb 7 = 40"}) << "the press on the item never reached the program";

    driver.click("Choice");
    ASSERT_TRUE(choice->list_open());
    driver.clickAt(500, 400);  // the 3-D view
    EXPECT_FALSE(choice->list_open());
    EXPECT_EQ(heard.size(), 1u) << "the press that closed the list poured nothing";
    driver.clickAt(500, 400);
    EXPECT_EQ(heard.back(), "mouse 0 1") << "with the list closed, the view has its presses again";

    // A press on another control of the window closes the list too.
    heard.clear();
    driver.click("Choice");
    driver.click("Tick");
    EXPECT_FALSE(choice->list_open());
    EXPECT_EQ(heard, std::vector<std::string>{"cb 8"});
    EXPECT_EQ(choice->get_int_val(), 40);
}

}  // namespace
