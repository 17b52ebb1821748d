// The toolkit's notices: rows of text over the 3-D view, drawn after the
// windows in the same ImGui frame, in an ImGui window that takes no input,
// so that a press on a notice reaches the program as a press on the view.
#include <imgui.h>

#include <algorithm>

#include "ui/glui.h"
#include "ui/glui_context.h"

namespace {

// The panel's grey (glui_drawing.cpp's PANEL_GREY) and an outline.
const ImU32 NOTICE_GREY = IM_COL32(204, 204, 204, 255);
const ImU32 NOTICE_EDGE = IM_COL32(90, 90, 90, 255);

}  // namespace

// Rows reach from a fixed left edge to the leftmost docked panel. Floating windows don't narrow
// them, and without a docked panel they use the main window's width less the margins.
GLUI_Rect GluiContext::noticeRect(int row, int mainWidth) const
{
    int right = mainWidth;  // the docked panels' left edge
    for (const auto& window : windows)
        if (!window->floating) right = std::min(right, originX(*window, mainWidth));
    const int width = right - GLUI_NOTICE_MARGIN - GLUI_NOTICE_X;
    if (row < 0 || width <= 0) return {};
    return {GLUI_NOTICE_X, GLUI_NOTICE_Y + row * GLUI_ROW_PITCH, width, GLUI_CONTROL_HEIGHT};
}

// Must run inside an ImGui frame. Both early returns come before Begin, so Begin and End stay
// paired.
void GluiContext::buildNotices()
{
    if (notices.empty()) return;
    const GLUI_Rect first = noticeRect(0, windowWidth);
    if (first.empty()) return;
    const int rows = static_cast<int>(notices.size());
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(first.x), static_cast<float>(first.y)));
    // The last row has no gap below it: three rows need two pitches and one row height.
    ImGui::SetNextWindowSize(
        ImVec2(static_cast<float>(first.w), static_cast<float>((rows - 1) * GLUI_ROW_PITCH + first.h)));
    // NoBackground leaves the view visible between the rows, since each row paints its own box.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::Begin("##glui-notices", nullptr, flags);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    const float font = ImGui::GetFontSize();
    for (int i = 0; i < rows; ++i) {
        const GLUI_Rect r = noticeRect(i, windowWidth);
        const ImVec2 a(static_cast<float>(r.x), static_cast<float>(r.y));
        const ImVec2 b(static_cast<float>(r.x + r.w), static_cast<float>(r.y + r.h));
        draw->AddRectFilled(a, b, NOTICE_GREY);
        draw->AddRect(a, b, NOTICE_EDGE);
        // The clip cuts long text one pixel inside the outline at either side, so the frame stays
        // whole.
        draw->PushClipRect(ImVec2(a.x + 1, a.y), ImVec2(b.x - 1, b.y), true);
        // Centred by the font's height: a 13 pixel font in a row of 20 starts 3.5 pixels down.
        draw->AddText(ImVec2(a.x + 4.0f, a.y + (r.h - font) / 2.0f), ink, notices[static_cast<size_t>(i)].c_str());
        draw->PopClipRect();
    }
    ImGui::End();
}

// Replaces all rows at once; an empty vector removes the notices.
void GLUI_Master_Object::set_notices(const std::vector<std::string>& rows) { context_->notices = rows; }

const std::vector<std::string>& GLUI_Master_Object::notices() const { return context_->notices; }

// Answers for any row from 0 up, whether or not a notice is set there.
GLUI_Rect GLUI_Master_Object::notice_rect(int row, int window_width, int) const
{
    return context_->noticeRect(row, window_width);
}

// The 8 pixels are the text's inset of 4 at the left and as much at the right. With characters 7
// wide, a row of 408 holds 400 / 7 = 57 columns. Where no row fits, the result is still 1.
int GLUI_Master_Object::notice_columns(int window_width) const
{
    const GLUI_Rect r = notice_rect(0, window_width, 0);
    return std::max(1, (r.w - 8) / GLUI_CHAR_WIDTH);
}
