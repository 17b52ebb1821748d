// The toolkit's fixed layout: where each group and row of a window sits, and
// where a control's parts are in the main window. Places follow from the
// order of creation and the constants in glui.h alone, never from fonts or
// from what ImGui measured, so that a test (or a person's script) can find a
// control on screen without running the program; the drawing puts every
// widget exactly there.
#include <algorithm>
#include <cassert>

#include "ui/glui.h"
#include "ui/glui_context.h"

namespace {

// The space between a row's bottom and the next row's top.
constexpr int ROW_GAP = GLUI_ROW_PITCH - GLUI_CONTROL_HEIGHT;

}  // namespace

// Row height depends on the kind alone: a plot stacks its title, its graph and its axis line, and
// any other kind takes one control height.
int heightOf(const GluiControl& c)
{
    return c.kind == GLUI_KIND_PLOT ? GLUI_PLOT_TITLE_HEIGHT + GLUI_PLOT_HEIGHT + GLUI_PLOT_AXIS_HEIGHT
                                    : GLUI_CONTROL_HEIGHT;
}

// Runs one y cursor down the window and rewrites every position from scratch, so it has to run
// again after a group or control is added. Positions are relative to the window's own top left
// corner; originX and originY move them into the main window.
void layOut(GluiWindow& window)
{
    int y = (window.floating ? GLUI_TITLE_BAR_HEIGHT : 0) + GLUI_MARGIN;
    for (auto& panel : window.panels) {
        panel->top = y;
        // A framed group starts its first row lower, leaving room for its title; a frameless one
        // starts at its top.
        int row = panel->type == GLUI_PANEL_NONE ? y : y + GLUI_TITLE_DROP;
        int rowsEnd = row;
        for (GluiControl* c : panel->controls) {
            c->rowY = row;
            // rowsEnd stays at the last row's bottom while row moves on past the gap, so no row
            // gap is left under the last control. In a group without controls both stay at the
            // first row's place.
            rowsEnd = row + heightOf(*c);
            row = rowsEnd + ROW_GAP;
        }
        panel->bottom = rowsEnd + 4;
        y = panel->bottom + GLUI_GROUP_GAP;
        assert(panel->bottom > panel->top && "toolkit layout: a group ends below its top");
    }
    // Taken from the last group's bottom, not from y, which already includes the gap to a next
    // group.
    const int end = window.panels.empty() ? y : window.panels.back()->bottom;
    window.contentBottom = end + GLUI_MARGIN;
}

// Gives a part's place relative to its window, using the rowY that layOut stored. An empty
// rectangle means that the control has no such part.
GLUI_Rect localRect(const GluiControl& c, GLUI_Part part)
{
    const int y = c.rowY, hgt = GLUI_CONTROL_HEIGHT;
    const int right = GLUI_PANEL_WIDTH - GLUI_INSET;
    // Answered before the kinds are told apart, since every control has a row; a plot's row
    // includes its title and axis.
    if (part == GLUI_PART_ROW) return {GLUI_INSET, y, right - GLUI_INSET, heightOf(c)};
    if (part != GLUI_PART_MAIN && c.kind != GLUI_KIND_SPINNER) return {};
    switch (c.kind) {
    case GLUI_KIND_SPINNER: {
        const int down = GLUI_FIELD_X + GLUI_SPIN_FIELD_WIDTH + GLUI_SPIN_BUTTON_GAP;
        // The step buttons are squares, so the control height also serves as the width of the down
        // button here.
        const int up = down + GLUI_CONTROL_HEIGHT + GLUI_SPIN_BUTTON_GAP;
        if (part == GLUI_PART_DOWN) return {down, y, hgt, hgt};
        if (part == GLUI_PART_UP) return {up, y, hgt, hgt};
        return {GLUI_FIELD_X, y, GLUI_SPIN_FIELD_WIDTH, hgt};
    }
    case GLUI_KIND_EDITTEXT:
    case GLUI_KIND_LISTBOX: return {GLUI_FIELD_X, y, right - GLUI_FIELD_X, hgt};
    case GLUI_KIND_CHECKBOX: return {GLUI_INSET, y, hgt, hgt};
    case GLUI_KIND_BUTTON: return {(GLUI_PANEL_WIDTH - GLUI_BUTTON_WIDTH) / 2, y, GLUI_BUTTON_WIDTH, hgt};
    case GLUI_KIND_STATICTEXT: return {GLUI_INSET, y, right - GLUI_INSET, hgt};
    case GLUI_KIND_PLOT: {
        const int left = GLUI_INSET + GLUI_PLOT_GUTTER;
        // Only the graph itself: the title lies above it, the axis line below and the gutter to
        // its left.
        return {left, y + GLUI_PLOT_TITLE_HEIGHT, right - left, GLUI_PLOT_HEIGHT};
    }
    }
    return {};
}

// Items hang below the closed box without gaps: item 0 starts at the box's bottom, item 2 two
// control heights further down. The index is not checked here, so callers must do it.
GLUI_Rect listItemRect(const GluiControl& c, int index)
{
    const GLUI_Rect box = localRect(c, GLUI_PART_MAIN);
    return {box.x, box.y + box.h + index * GLUI_CONTROL_HEIGHT, box.w, GLUI_CONTROL_HEIGHT};
}

// Docked windows fill from the right edge leftwards: dockIndex 0 ends at the main window's right
// edge, and index 1 sits one panel width further left.
int originX(const GluiWindow& window, int windowWidth)
{
    return window.floating ? window.x : windowWidth - GLUI_PANEL_WIDTH * (window.dockIndex + 1);
}

int originY(const GluiWindow& window) { return window.floating ? window.y : 0; }

// contentBottom counts from the window's top, title bar included, so it serves directly as the
// height.
GLUI_Rect openRect(const GluiWindow& window) { return {window.x, window.y, GLUI_PANEL_WIDTH, window.contentBottom}; }

GLUI_Rect GLUI::window_rect(int window_width, int window_height) const
{
    const GluiWindow& window = recordOf(*this);
    // A docked panel takes the full height of the main window, however little it contains.
    if (!window.floating) return {originX(window, window_width), 0, GLUI_PANEL_WIDTH, window_height};
    if (window.collapsed) return title_rect(window_width, window_height);
    // Held inside a main window too short for it: it then scrolls.
    GLUI_Rect r = openRect(window);
    // At y 500 in a main window 600 high, a height of 300 becomes 100. The title bar's height is
    // the least that remains, and a window height of 0 or less sets no limit.
    if (window_height > 0 && r.y + r.h > window_height) r.h = std::max(window_height - r.y, static_cast<int>(GLUI_TITLE_BAR_HEIGHT));
    return r;
}

int GLUI::content_height() const { return recordOf(*this).contentBottom; }

GLUI_Rect GLUI::title_rect(int, int) const
{
    const GluiWindow& window = recordOf(*this);
    if (!window.floating) return {};
    return {window.x, window.y, GLUI_PANEL_WIDTH, GLUI_TITLE_BAR_HEIGHT};
}

// The first control with the label, in order of creation, decides: if it lacks the part, later
// ones with the same label are not tried.
GLUI_Rect GLUI::control_rect(const char* label, int window_width, int, GLUI_Part part) const
{
    const GluiWindow& window = recordOf(*this);
    if (window.collapsed) return {};
    for (const auto& c : window.controls) {
        if (c->label != label) continue;
        GLUI_Rect r = localRect(*c, part);
        if (r.empty()) return {};
        r.x += originX(window, window_width);
        r.y += originY(window);
        return r;
    }
    return {};
}

// The list need not be open, so the place of an item can be asked for beforehand. An index out of
// range in the first matching listbox ends the search.
GLUI_Rect GLUI_Master_Object::item_rect(const char* label, int index, int window_width, int) const
{
    for (const auto& window : context_->windows) {
        if (window->collapsed) continue;
        for (const auto& c : window->controls) {
            if (c->label != label || c->kind != GLUI_KIND_LISTBOX) continue;
            if (index < 0 || index >= static_cast<int>(c->items.size())) return {};
            GLUI_Rect r = listItemRect(*c, index);
            r.x += originX(*window, window_width);
            r.y += originY(*window);
            return r;
        }
    }
    return {};
}

// The pointer is borrowed: the window keeps owning the control.
GluiControl* GluiContext::openList() const
{
    for (const auto& window : windows)
        for (const auto& c : window->controls)
            if (c->listOpen) return c.get();
    return nullptr;
}

void GluiContext::closeLists()
{
    for (const auto& window : windows)
        for (const auto& c : window->controls) c->listOpen = false;
}

// Uses the main window width kept in the context, where the public queries take theirs as an
// argument.
GLUI_Rect GluiContext::openListRect() const
{
    for (const auto& window : windows) {
        if (window->collapsed) continue;
        for (const auto& c : window->controls) {
            if (!c->listOpen || c->items.empty()) continue;
            const GLUI_Rect first = listItemRect(*c, 0);
            // Items are equally high and touch, so the first one's height times their number
            // covers the list.
            return {first.x + originX(*window, windowWidth), first.y + originY(*window), first.w,
                    first.h * static_cast<int>(c->items.size())};
        }
    }
    return {};
}

// An empty answer from one window, collapsed or without the control, passes the search on to the
// next.
GLUI_Rect GLUI_Master_Object::control_rect(const char* label, int window_width, int window_height, GLUI_Part part) const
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
    // An open list may reach below its window's bottom edge, so it is tested separately.
    return openListRect().contains(x, y);
}
