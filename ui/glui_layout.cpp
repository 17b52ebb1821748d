// The panel's fixed layout: where each group and row of a panel window sits,
// and where a control's parts are in the main window. Places follow from the
// order of creation and the constants in glui.h alone, never from fonts or
// from what ImGui measured, so that a test (or a person's script) can find a
// control on screen without running the program; the drawing puts every
// widget exactly there.
#include <cassert>

#include "ui/glui.h"
#include "ui/glui_context.h"

void layOut(GluiWindow& window)
{
    int y = GLUI_MARGIN;
    for (auto& panel : window.panels) {
        panel->top = y;
        int row = panel->type == GLUI_PANEL_NONE ? y : y + GLUI_TITLE_DROP;
        for (GluiControl* c : panel->controls) {
            c->rowY = row;
            row += GLUI_ROW_PITCH;
        }
        const int rowsEnd = panel->controls.empty() ? row : row - GLUI_ROW_PITCH + GLUI_CONTROL_HEIGHT;
        panel->bottom = rowsEnd + 4;
        y = panel->bottom + GLUI_GROUP_GAP;
        assert(panel->bottom > panel->top);
    }
}

GLUI_Rect localRect(const GluiControl& c, GLUI_Part part)
{
    const int y = c.rowY, hgt = GLUI_CONTROL_HEIGHT;
    const int right = GLUI_PANEL_WIDTH - GLUI_INSET;
    if (part == GLUI_PART_ROW) return {GLUI_INSET, y, right - GLUI_INSET, hgt};
    switch (c.kind) {
    case GLUI_KIND_SPINNER: {
        const int down = GLUI_FIELD_X + GLUI_SPIN_FIELD_WIDTH + GLUI_SPIN_BUTTON_GAP;
        const int up = down + GLUI_CONTROL_HEIGHT + GLUI_SPIN_BUTTON_GAP;
        if (part == GLUI_PART_DOWN) return {down, y, hgt, hgt};
        if (part == GLUI_PART_UP) return {up, y, hgt, hgt};
        return {GLUI_FIELD_X, y, GLUI_SPIN_FIELD_WIDTH, hgt};
    }
    case GLUI_KIND_EDITTEXT:
        if (part != GLUI_PART_MAIN) return {};
        return {GLUI_FIELD_X, y, right - GLUI_FIELD_X, hgt};
    case GLUI_KIND_CHECKBOX:
        if (part != GLUI_PART_MAIN) return {};
        return {GLUI_INSET, y, hgt, hgt};
    case GLUI_KIND_BUTTON:
        if (part != GLUI_PART_MAIN) return {};
        return {(GLUI_PANEL_WIDTH - GLUI_BUTTON_WIDTH) / 2, y, GLUI_BUTTON_WIDTH, hgt};
    }
    return {};
}

GLUI_Rect GLUI::window_rect(int window_width, int window_height) const
{
    return {window_width - GLUI_PANEL_WIDTH * (recordOf(*this).dockIndex + 1), 0, GLUI_PANEL_WIDTH, window_height};
}

GLUI_Rect GLUI::control_rect(const char* label, int window_width, int window_height, GLUI_Part part) const
{
    for (const auto& c : recordOf(*this).controls) {
        if (c->label != label) continue;
        GLUI_Rect r = localRect(*c, part);
        if (r.empty()) return {};
        r.x += window_rect(window_width, window_height).x;
        return r;
    }
    return {};
}

GLUI_Rect GLUI_Master_Object::control_rect(const char* label, int window_width, int window_height,
                                           GLUI_Part part) const
{
    for (const auto& window : context_->windows) {
        const GLUI_Rect r = window->control_rect(label, window_width, window_height, part);
        if (!r.empty()) return r;
    }
    return {};
}

bool GluiContext::insidePanels(int x, int y) const
{
    for (const auto& window : windows)
        if (window->window_rect(windowWidth, windowHeight).contains(x, y)) return true;
    return false;
}
