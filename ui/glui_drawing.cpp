// The toolkit's ImGui frame: the ImGui context and its look, one borderless
// ImGui window per toolkit window with the group frames drawn under the
// controls (and a floating window's title bar above them), each control's
// widgets at the places the layout gives, the reading of what the user did
// to them, and the rendering with ImGui's OpenGL2 backend into the main
// window's frame.
//
// The rendering clears each window's box to its grey itself (much cheaper
// for Mesa's software renderer than ImGui's blended window background) and
// turns off the cube map and texture-coordinate generation that the 3-D view
// may leave on, which would garble the text; it gives back every OpenGL
// state it changed, since the 3-D view's next frame relies on it.
#include <GL/gl.h>
#include <GL/glut.h>

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "imgui.h"
#include "imgui_impl_opengl2.h"
#include "ui/glui.h"
#include "ui/glui_context.h"

namespace {

constexpr float PANEL_GREY = 0.8f;  // the panel's background
const ImU32 TITLE_BAR_GREY = IM_COL32(150, 150, 150, 255);
const ImU32 EDGE_GREY = IM_COL32(90, 90, 90, 255);  // a floating window's outline

}  // namespace

// --------------------------------------------------------------- context

void GluiContext::createImGui()
{
    assert(!imgui && "toolkit: ImGui is made once per master object");
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is written to the working directory
    io.LogFilename = nullptr;
    mapKeys();

    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsLight(&style);
    style.WindowPadding = ImVec2(0, 0);
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.FramePadding = ImVec2(4, (GLUI_CONTROL_HEIGHT - 13) / 2.0f);  // 13: the built-in font's size
    style.FrameRounding = 0;
    style.FrameBorderSize = 1;
    style.ItemInnerSpacing = ImVec2(4, 4);
    style.ScrollbarSize = GLUI_SCROLLBAR_WIDTH;  // within the rows' right inset
    style.ScrollbarRounding = 0;
    // draw() clears the panel to its grey itself.
    style.Colors[ImGuiCol_WindowBg] = ImVec4(PANEL_GREY, PANEL_GREY, PANEL_GREY, 0.0f);
    style.Colors[ImGuiCol_FrameBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    style.Colors[ImGuiCol_Button] = ImVec4(0.72f, 0.72f, 0.72f, 1.0f);
    if (previous) ImGui::SetCurrentContext(previous);
}

void GluiContext::destroyImGui()
{
    // Once the OpenGL renderer is set up, its texture belongs to a context
    // that may be gone at exit: leave it to the end of the process.
    if (imgui && !glReady) ImGui::DestroyContext(imgui);
    imgui = nullptr;
}

// ------------------------------------------------------------- controls

namespace {

// A field's text grown to what ImGui needs to put into it.
int growText(ImGuiInputTextCallbackData* data)
{
    GluiControl& c = *static_cast<GluiControl*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        c.text.resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = c.text.data();
    }
    return 0;
}

}  // namespace

// Follows ImGui's edit of a field: the text it had when the edit began, and
// the commit when ImGui lets it go (Enter, Escape, a click elsewhere).
void GluiContext::trackEdit(GluiControl& c)
{
    const bool active = ImGui::IsItemActive();
    if (active && editing != &c) {
        if (editing) {  // focus went straight from one field to this one
            GluiControl* previous = editing;
            editing = nullptr;
            commitEdit(*previous);
        }
        editing = &c;
        c.editStartText = c.text;
    } else if (!active && editing == &c) {
        editing = nullptr;
        commitEdit(c);
    }
    assert((!editing || hasText(*editing)) && "toolkit: the control being edited has a text");
}

// A -/+ button: a click steps once; a press moved sideways drags the value.
void GluiContext::spinButton(GluiControl& c, const char* name, int direction)
{
    assert(c.kind == GLUI_KIND_SPINNER && "toolkit: -/+ buttons belong to spinners");
    const GLUI_Rect r = localRect(c, direction < 0 ? GLUI_PART_DOWN : GLUI_PART_UP);
    ImGui::SetCursorPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)));
    const bool released = ImGui::Button(name, ImVec2(static_cast<float>(r.w), static_cast<float>(r.h)));
    if (ImGui::IsItemActivated()) {
        c.dragStartValue = static_cast<float>(valueOf(c));
        c.dragged = false;
    }
    if (ImGui::IsItemActive()) {
        const ImVec2 d = ImGui::GetMouseDragDelta(0, 0.0f);
        if (std::fabs(d.x) >= 4.0f || std::fabs(d.y) >= 4.0f) c.dragged = true;
        if (c.dragged) {
            const int steps = static_cast<int>((d.x - d.y) / 4.0f);
            changeValue(c, static_cast<double>(c.dragStartValue) + steps * c.step);
        }
    }
    if (released && !c.dragged) changeValue(c, valueOf(c) + direction * c.step);
}

void GluiContext::drawControl(GluiControl& c)
{
    ImGui::PushID(&c);
    const GLUI_Rect main = localRect(c, GLUI_PART_MAIN);
    const ImVec2 at(static_cast<float>(main.x), static_cast<float>(main.y));
    const float labelY = static_cast<float>(c.rowY) + (GLUI_CONTROL_HEIGHT - ImGui::GetFontSize()) / 2.0f;
    switch (c.kind) {
    case GLUI_KIND_SPINNER:
    case GLUI_KIND_EDITTEXT: {
        ImGui::SetCursorPos(ImVec2(GLUI_INSET, labelY));
        ImGui::TextUnformatted(c.label.c_str());
        ImGui::SetCursorPos(at);
        ImGui::SetNextItemWidth(static_cast<float>(main.w));
        // Every character typed or pasted goes into the text, which grows
        // with it: nothing is cut or left out, so the edit's end reads what
        // was typed, all of it, and refuses it whole when it is no number.
        const ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackResize;
        ImGui::InputText("##field", c.text.data(), c.text.capacity() + 1, flags, growText, &c);
        c.text.resize(std::strlen(c.text.c_str()));
        trackEdit(c);
        if (c.kind == GLUI_KIND_SPINNER) {
            spinButton(c, "-", -1);
            spinButton(c, "+", +1);
        }
        break;
    }
    case GLUI_KIND_CHECKBOX: {
        ImGui::SetCursorPos(at);
        bool ticked = c.intVal != 0;
        if (ImGui::Checkbox(c.label.c_str(), &ticked)) changeValue(c, ticked ? 1.0 : 0.0);
        break;
    }
    case GLUI_KIND_BUTTON:
        ImGui::SetCursorPos(at);
        if (ImGui::Button(c.label.c_str(), ImVec2(static_cast<float>(main.w), static_cast<float>(main.h)))) fire(c);
        break;
    case GLUI_KIND_STATICTEXT:
        ImGui::SetCursorPos(ImVec2(at.x, labelY));
        ImGui::TextUnformatted(c.shown.c_str());
        break;
    case GLUI_KIND_PLOT: drawPlot(c); break;
    case GLUI_KIND_LISTBOX: drawListbox(c); break;
    }
    ImGui::PopID();
}

namespace {

// With more values than the curve's box has columns, ImGui draws its line
// through one value every so often, and a spike or a dip between them (the
// burst of energy a pour gives, the last value) goes missing while the
// scale still names it. Over that line, each column gets a stroke from the
// lowest to the highest value of those it stands for, in the line's grey:
// every value is drawn. (ImGui lays the line inside the box's frame padding;
// so do these.)
void drawPlotEnvelope(const std::vector<float>& values, const PlotScale& scale, ImVec2 boxMin, ImVec2 boxSize)
{
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const float left = boxMin.x + padding.x, top = boxMin.y + padding.y;
    const float width = boxSize.x - 2.0f * padding.x, height = boxSize.y - 2.0f * padding.y;
    const int columns = static_cast<int>(width);
    const size_t n = values.size();
    if (columns < 1 || n <= static_cast<size_t>(columns) || n < 2 || height <= 0.0f) return;
    const float span = scale.high - scale.low;
    auto rowOf = [&](float v) {
        const float t = span > 0.0f ? std::clamp((v - scale.low) / span, 0.0f, 1.0f) : 0.0f;
        return top + (1.0f - t) * height;
    };
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 grey = ImGui::GetColorU32(ImGuiCol_PlotLines);
    size_t first = 0;
    for (int column = 0; column < columns; ++column) {
        // Value i lies at i / (n - 1) of the width, as on ImGui's line.
        const size_t end = column + 1 == columns ? n : (static_cast<size_t>(column) + 1) * (n - 1) / columns + 1;
        float low = FLT_MAX, high = -FLT_MAX;
        for (size_t i = first; i < end; ++i) {
            if (!std::isfinite(values[i])) continue;
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
        first = end;
        if (low > high) continue;
        // A rectangle one pixel wide, on whole pixels.
        const float x = std::floor(left + (static_cast<float>(column) + 0.5f) * width / columns);
        draw->AddRectFilled(ImVec2(x, std::floor(rowOf(high))), ImVec2(x + 1.0f, std::floor(rowOf(low)) + 1.0f), grey);
    }
}

}  // namespace

// The plot: its text above the curve's box, the values of the box's top and
// bottom edges in the gutter at its left, its axis under it. On a
// logarithmic scale the curve is drawn through log10 of the values, a value
// of 0 or less on the bottom edge.
void GluiContext::drawPlot(GluiControl& c)
{
    const GLUI_Rect box = localRect(c, GLUI_PART_MAIN);
    const PlotScale scale = plotScale(c);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin(ImGui::GetWindowPos().x - ImGui::GetScrollX(), ImGui::GetWindowPos().y - ImGui::GetScrollY());
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    const float font = ImGui::GetFontSize();

    ImGui::SetCursorPos(ImVec2(GLUI_INSET, static_cast<float>(c.rowY) + (GLUI_PLOT_TITLE_HEIGHT - font) / 2.0f));
    ImGui::TextUnformatted(c.shown.c_str());

    const std::vector<float>* shown = &c.values;
    std::vector<float> scaled;
    if (c.logScale) {
        scaled.reserve(c.values.size());
        for (float v : c.values) scaled.push_back(v > 0.0f ? std::log10(v) : scale.low);
        shown = &scaled;
    }
    ImGui::SetCursorPos(ImVec2(static_cast<float>(box.x), static_cast<float>(box.y)));
    ImGui::PlotLines("##plot", shown->data(), static_cast<int>(shown->size()), 0, nullptr, scale.low, scale.high,
                     ImVec2(static_cast<float>(box.w), static_cast<float>(box.h)));
    drawPlotEnvelope(*shown, scale, ImVec2(origin.x + static_cast<float>(box.x), origin.y + static_cast<float>(box.y)),
                     ImVec2(static_cast<float>(box.w), static_cast<float>(box.h)));

    // Right-aligned in the gutter, a few pixels from the box.
    const float gutterRight = origin.x + static_cast<float>(box.x) - 3.0f;
    const std::string top = plotNumber(scale.highValue), bottom = plotNumber(scale.lowValue);
    draw->AddText(ImVec2(gutterRight - ImGui::CalcTextSize(top.c_str()).x, origin.y + box.y), ink, top.c_str());
    draw->AddText(ImVec2(gutterRight - ImGui::CalcTextSize(bottom.c_str()).x, origin.y + box.y + box.h - font), ink,
                  bottom.c_str());

    // The axis: a tick under each end and the middle, the end numbers, the name.
    const float axisY = origin.y + static_cast<float>(box.y + box.h);
    const float left = origin.x + static_cast<float>(box.x), right = left + static_cast<float>(box.w) - 1.0f;
    for (float x : {left, (left + right) / 2.0f, right}) draw->AddLine(ImVec2(x, axisY), ImVec2(x, axisY + 3.0f), ink);
    const std::string first = c.axisGiven ? plotNumber(c.axisFirst) : plotNumber(1.0);
    const std::string last = c.axisGiven ? plotNumber(c.axisLast) : plotNumber(static_cast<double>(c.values.size()));
    const float textY = axisY + 3.0f;
    draw->AddText(ImVec2(left, textY), ink, first.c_str());
    draw->AddText(ImVec2(right + 1.0f - ImGui::CalcTextSize(last.c_str()).x, textY), ink, last.c_str());
    if (!c.axisName.empty()) {
        const float w = ImGui::CalcTextSize(c.axisName.c_str()).x;
        draw->AddText(ImVec2((left + right) / 2.0f - w / 2.0f, textY), ink, c.axisName.c_str());
    }
}

// A listbox: its label, then a box with the chosen item's text and an arrow;
// a click on the box opens or closes its list (drawn by buildOpenList).
void GluiContext::drawListbox(GluiControl& c)
{
    const GLUI_Rect box = localRect(c, GLUI_PART_MAIN);
    const float font = ImGui::GetFontSize();
    ImGui::SetCursorPos(ImVec2(GLUI_INSET, static_cast<float>(c.rowY) + (GLUI_CONTROL_HEIGHT - font) / 2.0f));
    ImGui::TextUnformatted(c.label.c_str());
    ImGui::SetCursorPos(ImVec2(static_cast<float>(box.x), static_cast<float>(box.y)));
    if (ImGui::InvisibleButton("##box", ImVec2(static_cast<float>(box.w), static_cast<float>(box.h)))) {
        const bool open = !c.listOpen;
        closeLists();
        c.listOpen = open;
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    draw->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_FrameBg));
    draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border));
    const char* text = "";
    for (const auto& item : c.items)
        if (item.first == c.intVal) text = item.second.c_str();
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    // The item's text stops short of the arrow: one too long for the box is
    // cut at a character and ends in "...".
    const float cx = b.x - 9.0f, cy = (a.y + b.y) / 2.0f, r = 4.0f;
    const float room = (cx - r - 5.0f) - (a.x + 4.0f);
    std::string shown = text;
    if (ImGui::CalcTextSize(text).x > room) {
        const float dots = ImGui::CalcTextSize("...").x;
        while (!shown.empty() && ImGui::CalcTextSize(shown.c_str()).x + dots > room) shown.pop_back();
        shown += "...";
    }
    draw->AddText(ImVec2(a.x + 4.0f, a.y + (box.h - font) / 2.0f), ink, shown.c_str());
    draw->AddTriangleFilled(ImVec2(cx - r, cy - r / 2), ImVec2(cx + r, cy - r / 2), ImVec2(cx, cy + r), ink);
}

// The open list, over everything else: one row per item, the chosen one
// marked. A click on an item chooses it; a click anywhere but the list and
// its box closes it.
void GluiContext::buildOpenList()
{
    GluiControl* c = openList();
    if (!c) return;
    const GLUI_Rect r = openListRect();
    if (r.empty()) {
        c->listOpen = false;
        return;
    }
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(r.w), static_cast<float>(r.h)));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoNav;
    ImGui::Begin("##glui-list", nullptr, flags);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetWindowPos();
    draw->AddRectFilled(at, ImVec2(at.x + r.w, at.y + r.h), IM_COL32(255, 255, 255, 255));
    bool chosen = false;
    for (size_t i = 0; i < c->items.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        ImGui::SetCursorPos(ImVec2(0.0f, static_cast<float>(i * GLUI_CONTROL_HEIGHT)));
        const bool selected = c->items[i].first == c->intVal;
        ImGui::SetCursorPos(ImVec2(0.0f, static_cast<float>(i * GLUI_CONTROL_HEIGHT)));
        if (ImGui::InvisibleButton("##item", ImVec2(static_cast<float>(r.w), GLUI_CONTROL_HEIGHT))) {
            changeValue(*c, c->items[i].first);
            chosen = true;
        }
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        if (selected || ImGui::IsItemHovered()) draw->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_Header));
        draw->AddText(ImVec2(a.x + 4.0f, a.y + (GLUI_CONTROL_HEIGHT - ImGui::GetFontSize()) / 2.0f),
                      ImGui::GetColorU32(ImGuiCol_Text), c->items[i].second.c_str());
        ImGui::PopID();
    }
    draw->AddRect(at, ImVec2(at.x + r.w, at.y + r.h), EDGE_GREY);
    ImGui::End();
    const GLUI_Rect box{r.x, r.y - GLUI_CONTROL_HEIGHT, r.w, GLUI_CONTROL_HEIGHT};
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const int mx = static_cast<int>(std::floor(mouse.x)), my = static_cast<int>(std::floor(mouse.y));
    if (chosen || (ImGui::IsMouseClicked(0) && !r.contains(mx, my) && !box.contains(mx, my))) c->listOpen = false;
}

// ---------------------------------------------------------------- window

// Frames and titles of the embossed groups, under the controls.
void GluiContext::drawFrames(const GluiWindow& window)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin(ImGui::GetWindowPos().x - ImGui::GetScrollX(), ImGui::GetWindowPos().y - ImGui::GetScrollY());
    const ImU32 shadow = IM_COL32(120, 120, 120, 255), light = IM_COL32(250, 250, 250, 255);
    const ImU32 background = ImGui::GetColorU32(ImVec4(PANEL_GREY, PANEL_GREY, PANEL_GREY, 1.0f));
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    for (const auto& panel : window.panels) {
        if (panel->type == GLUI_PANEL_NONE) continue;
        const float left = origin.x + GLUI_MARGIN, right = origin.x + GLUI_PANEL_WIDTH - GLUI_MARGIN;
        const float top = origin.y + panel->top + ImGui::GetFontSize() / 2.0f, bottom = origin.y + panel->bottom;
        draw->AddRect(ImVec2(left, top), ImVec2(right - 1, bottom - 1), shadow);
        draw->AddRect(ImVec2(left + 1, top + 1), ImVec2(right, bottom), light);
        if (panel->title.empty()) continue;
        const ImVec2 size = ImGui::CalcTextSize(panel->title.c_str());
        const ImVec2 at(left + 8, origin.y + panel->top);
        draw->AddRectFilled(ImVec2(at.x - 3, at.y), ImVec2(at.x + size.x + 3, at.y + size.y), background);
        draw->AddText(at, ink, panel->title.c_str());
    }
}

// A floating window's title bar: an arrow (down while open, right while
// collapsed) and the title, painted over whatever of the window's content
// scrolled under it. A click on it collapses or expands the window from the
// next frame on; its button is made before the controls (see buildWindow),
// so that it takes the press even over a control scrolled beneath it.
void GluiContext::titleButton(GluiWindow& window)
{
    ImGui::SetCursorPos(ImVec2(0, ImGui::GetScrollY()));
    if (ImGui::InvisibleButton("##title", ImVec2(GLUI_PANEL_WIDTH, GLUI_TITLE_BAR_HEIGHT)))
        window.collapsed = !window.collapsed;
}

void GluiContext::drawTitleBar(const GluiWindow& window)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetWindowPos();
    const float w = GLUI_PANEL_WIDTH, h = GLUI_TITLE_BAR_HEIGHT;
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    draw->PushClipRect(at, ImVec2(at.x + w, at.y + h));
    draw->AddRectFilled(at, ImVec2(at.x + w, at.y + h), TITLE_BAR_GREY);
    const float cx = at.x + 10.0f, cy = at.y + h / 2.0f, r = 4.0f;
    if (window.collapsed)
        draw->AddTriangleFilled(ImVec2(cx - r / 2, cy - r), ImVec2(cx - r / 2, cy + r), ImVec2(cx + r, cy), ink);
    else
        draw->AddTriangleFilled(ImVec2(cx - r, cy - r / 2), ImVec2(cx + r, cy - r / 2), ImVec2(cx, cy + r), ink);
    draw->AddText(ImVec2(at.x + 20.0f, at.y + (h - ImGui::GetFontSize()) / 2.0f), ink, window.title.c_str());
    draw->PopClipRect();
}

void GluiContext::buildWindow(GluiWindow& window)
{
    const GLUI_Rect win = window.window_rect(windowWidth, windowHeight);
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(win.x), static_cast<float>(win.y)));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(win.w), static_cast<float>(std::max(win.h, 1))));
    char name[32];
    std::snprintf(name, sizeof name, "##glui%d", window.number);
    // A window shorter than its controls (a docked panel in a short main
    // window, a floating one held inside it) scrolls with the wheel and
    // shows a narrow scroll bar in its right margin, clear of the controls,
    // to say so; a floating window's title bar stays where it is.
    const bool open = !window.collapsed;  // a click on the title bar counts from the next frame
    const bool scrolls = !window.floating || (open && win.h < window.contentBottom);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                                   (scrolls ? ImGuiWindowFlags_None
                                            : ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoScrollbar);
    ImGui::Begin(name, nullptr, flags);
    if (!scrolls) ImGui::SetScrollY(0.0f);  // a window that fits starts at its top again
    if (window.floating) titleButton(window);
    if (open) {
        drawFrames(window);
        for (const auto& panel : window.panels)
            for (GluiControl* c : panel->controls) drawControl(*c);
    }
    if (scrolls) {
        // The content's extent, so that a short window can scroll to the end.
        ImGui::SetCursorPos(ImVec2(0, static_cast<float>(window.contentBottom)));
        ImGui::Dummy(ImVec2(1, 1));
    }
    if (window.floating) {
        drawTitleBar(window);
        const ImVec2 at = ImGui::GetWindowPos();
        ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + win.w, at.y + win.h), EDGE_GREY);
    }
    ImGui::End();
}

// ----------------------------------------------------------------- frame

void GluiContext::runFrame(float seconds)
{
    if (!imgui || windows.empty()) return;
    assert(!inFrame && fired.empty() && "toolkit: a frame ends with its callbacks run");
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    if (!io.Fonts->IsBuilt()) {  // without the renderer (tests): build the font atlas here
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    io.DisplaySize =
        ImVec2(static_cast<float>(std::max(windowWidth, 1)), static_cast<float>(std::max(windowHeight, 1)));
    io.DeltaTime = seconds > 0.0f ? seconds : 1e-4f;

    inFrame = true;
    ImGui::NewFrame();
    if (endEdit) {
        // The edit was ended here (a press in the 3-D view, or Tab), but
        // ImGui would keep the field active until it sees a click of its own.
        // Taking the focus from every window lets go of the widget that has
        // it, as a click outside all windows does.
        ImGui::SetWindowFocus(nullptr);
        endEdit = false;
    }
    for (auto& window : windows) buildWindow(*window);
    buildNotices();
    buildOpenList();
    ImGui::Render();
    inFrame = false;

    std::vector<GluiControl*> changed;
    changed.swap(fired);
    for (GluiControl* c : changed) callBack(*c);

    letInHeldEvents();
}

void GluiContext::draw()
{
    if (!imgui || windows.empty()) return;
    ImGui::SetCurrentContext(imgui);
    // Asking GLUT for the size is a round trip to the X server (about 45
    // microseconds); once reshape events come through the toolkit they keep
    // it current.
    if (!reshapeSeen) {
        const int w = glutGet(GLUT_WINDOW_WIDTH), h = glutGet(GLUT_WINDOW_HEIGHT);
        if (w > 0 && h > 0) {
            windowWidth = w;
            windowHeight = h;
        }
    }
    const int now = glutGet(GLUT_ELAPSED_TIME);
    const float seconds = lastTimeMs < 0 ? 1.0f / 60.0f : static_cast<float>(now - lastTimeMs) / 1000.0f;
    lastTimeMs = now;

    if (!glReady) {
        ImGui_ImplOpenGL2_Init();
        glReady = true;
    }
    ImGui_ImplOpenGL2_NewFrame();  // makes the font texture on first use
    runFrame(seconds);

    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(PANEL_GREY, PANEL_GREY, PANEL_GREY, 1.0f);
    for (const auto& window : windows) {
        const GLUI_Rect r = window->window_rect(windowWidth, windowHeight);
        glScissor(r.x, windowHeight - r.y - r.h, r.w, r.h);  // OpenGL's rows count from the bottom
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    ImGui::SetCurrentContext(imgui);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glPopClientAttrib();
    glPopAttrib();
}

void GLUI_Master_Object::run_frame(float seconds) { context_->runFrame(seconds); }

void GLUI_Master_Object::draw() { context_->draw(); }
