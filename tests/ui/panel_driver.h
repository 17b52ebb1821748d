// Acts on panels as a person would, through the events GLUT delivers to the
// toolkit: clicks (press and release before the next frame, as xdotool makes
// them) at the place the layout gives, and typing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ui/glui.h"

struct PanelDriver {
    GLUI_Master_Object& master;
    int width, height;

    void frames(int n = 3)
    {
        for (int i = 0; i < n; ++i) master.run_frame(1.0f / 60.0f);
    }
    GLUI_Rect rect(const char* label, GLUI_Part part = GLUI_PART_MAIN) const
    {
        return master.control_rect(label, width, height, part);
    }
    void clickAt(int x, int y, int button = 0)
    {
        master.passive_motion_event(x, y);
        master.mouse_event(button, 0, x, y);
        master.mouse_event(button, 1, x, y);
        frames();
    }
    void click(const char* label, GLUI_Part part = GLUI_PART_MAIN)
    {
        const GLUI_Rect r = rect(label, part);
        ASSERT_FALSE(r.empty()) << "no control \"" << label << "\"";
        clickAt(r.centre_x(), r.centre_y());
    }
    // Opens a listbox's list and clicks its item `index`.
    void chooseItem(const char* label, int index)
    {
        click(label);
        const GLUI_Rect item = master.item_rect(label, index, width, height);
        ASSERT_FALSE(item.empty()) << "no item " << index << " of \"" << label << "\"";
        clickAt(item.centre_x(), item.centre_y());
    }
    // Keys typed with the pointer at (5, 5), then frames enough for each.
    void type(const std::string& keys)
    {
        for (char c : keys) master.keyboard_event(static_cast<unsigned char>(c), 5, 5);
        frames(static_cast<int>(2 * keys.size()) + 2);
    }
    // Clicks a text field, types, and ends the edit with Enter.
    void enter(const char* label, const std::string& text)
    {
        click(label);
        type(text + "\r");
    }
};
