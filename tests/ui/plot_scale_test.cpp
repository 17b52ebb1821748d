// A plot's scale and the numbers it writes beside and under its curve: it
// follows the values it is given (linear from its lowest value to its
// largest, logarithmic from its smallest positive value to its largest), a
// range of its own overrides them, and the axis names the first and last
// value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/glui.h"

namespace {

TEST(PlotScale, FollowsTheValuesItShowsOnALinearOrALogarithmicScale)
{
    GLUI_Master_Object master;
    GLUI* lab = master.create_glui("Lab", 0, 8, 8);
    GLUI_Plot* plot = lab->add_plot_to_panel(nullptr, "Curve");
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const struct {
        std::vector<float> values;
        bool log;
        const char *bottom, *top;
    } cases[] = {
        {{}, false, "0", "1"},
        {{1.0f, 3.0f, 2.0f}, false, "1", "3"},
        {{0.0021f, 0.004f}, false, "0.0021", "0.004"},     // small values still fill it
        {{-0.5f, 0.2f}, false, "-0.5", "0.2"},
        {{144.0f, 144.0f}, false, "0", "144"},             // one value: from 0
        {{-0.25f}, false, "-0.25", "0"},                   // or to 0
        {{0.0f, 0.0f}, false, "0", "1"},                   // nothing but 0
        {{1.0f, nan, inf, 2.0f}, false, "1", "2"},         // what cannot be drawn is left out
        {{0.001f, 10.0f, 0.0f, -1.0f}, true, "0.001", "10"},
        {{5.0f}, true, "0.5", "5"},                        // one value: a decade below it
        {{0.0f, -2.0f}, true, "0.1", "1"},                 // nothing positive
    };
    for (const auto& c : cases) {
        plot->set_values(c.values.data(), static_cast<int>(c.values.size()));
        plot->set_log_scale(c.log);
        EXPECT_EQ(plot->log_scale(), c.log);
        EXPECT_EQ(plot->bottom_text(), c.bottom) << c.values.size() << " values, log " << c.log;
        EXPECT_EQ(plot->top_text(), c.top) << c.values.size() << " values, log " << c.log;
    }

    const float values[] = {1.0f, 2.0f};
    plot->set_values(values, 2);
    plot->set_log_scale(false);
    plot->set_range(-1.0f, 4.0f);
    EXPECT_EQ(plot->bottom_text(), "-1");
    EXPECT_EQ(plot->top_text(), "4");
    plot->set_range(0.0f, 0.0f);  // its own range no more
    EXPECT_EQ(plot->top_text(), "2");
}

TEST(PlotScale, TheAxisNamesTheFirstAndLastValue)
{
    GLUI_Master_Object master;
    GLUI* lab = master.create_glui("Lab", 0, 8, 8);
    GLUI_Plot* plot = lab->add_plot_to_panel(nullptr, "Curve");
    const std::vector<float> values(600, 1.0f);
    plot->set_values(values.data(), 600);
    EXPECT_EQ(plot->axis_first_text(), "1");
    EXPECT_EQ(plot->axis_last_text(), "600");
    plot->set_axis(1401, 2000, "step");
    EXPECT_EQ(plot->axis_first_text(), "1401");
    EXPECT_EQ(plot->axis_last_text(), "2000");

    // The curve's box lies under the plot's text line, right of its gutter.
    const GLUI_Rect row = lab->control_rect("Curve", 800, 600, GLUI_PART_ROW);
    const GLUI_Rect box = lab->control_rect("Curve", 800, 600);
    EXPECT_EQ(box.y, row.y + GLUI_PLOT_TITLE_HEIGHT);
    EXPECT_EQ(box.h, GLUI_PLOT_HEIGHT);
    EXPECT_EQ(box.x, row.x + GLUI_PLOT_GUTTER);
    EXPECT_EQ(row.y + row.h, box.y + box.h + GLUI_PLOT_AXIS_HEIGHT);
}

}  // namespace
