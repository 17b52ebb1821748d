// The panel toolkit on Dear ImGui: controls and their values, the fixed
// layout, the routing of the main window's events, and the frame that draws
// the panels with ImGui's OpenGL2 renderer.
//
// ImGui reads input as a state per frame (a button is down or up), so input
// that changes faster than frames are drawn is held here in arrival order
// and let in one change per frame: a click that arrives between two frames
// becomes a press seen by one frame and a release seen by the next.
#include "ui/glui.h"

#include <GL/gl.h>
#include <GL/glut.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imgui.h"
#include "imgui_impl_opengl2.h"
#include "imgui_internal.h"  // ClearActiveID: ends an edit from outside the panel

GLUI_Master_Object GLUI_Master;

namespace {

// ImGui key indices: GLUT's characters below 128 as they come, its special
// keys from 256 on (as ImGui's GLUT backend numbers them).
constexpr int kSpecialBase = 256;

constexpr float kPanelGrey = 0.8f;  // the panel's background

// What the routing has given ImGui since its last frame.
enum Unseen { UNSEEN_NOTHING = 0, UNSEEN_TEXT = 1, UNSEEN_CHANGE = 2 };
// Who had a button's press.
enum Owner { OWNER_NOBODY = 0, OWNER_PANEL = 1, OWNER_PROGRAM = 2 };

int toInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);  // toward zero
}

bool hasText(const GLUI_Control& c) { return c.kind == GLUI_KIND_SPINNER || c.kind == GLUI_KIND_EDITTEXT; }

double valueOf(const GLUI_Control& c) { return c.holds_float ? c.float_val : c.int_val; }

void formatText(GLUI_Control& c)
{
    if (!hasText(c)) return;
    if (c.holds_float)
        std::snprintf(c.text, sizeof c.text, "%g", static_cast<double>(c.float_val));
    else
        std::snprintf(c.text, sizeof c.text, "%d", c.int_val);
}

// Stores a value within the control's limits, in the control's own type.
void store(GLUI_Control& c, double v)
{
    if (!std::isnan(v)) v = std::min(std::max(v, c.low), c.high);
    if (c.kind == GLUI_KIND_CHECKBOX) {
        c.int_val = v != 0.0 ? 1 : 0;
        c.float_val = static_cast<float>(c.int_val);
    } else if (c.holds_float) {
        c.float_val = static_cast<float>(v);
        c.int_val = toInt(c.float_val);
    } else {
        c.int_val = toInt(v);
        c.float_val = static_cast<float>(c.int_val);
    }
    formatText(c);
}

// A power of ten about a quarter of the value or less: 0.004 -> 0.001, 10 -> 1.
double stepFor(double v)
{
    const double a = std::fabs(v) / 4.0;
    if (!(a > 0.0) || !std::isfinite(a)) return 0.001;
    return std::pow(10.0, std::floor(std::log10(a) + 1e-6));
}

// A whole number for integer fields (a fraction is cut toward zero), any
// finite number for float fields; blanks around it are allowed.
bool parseNumber(const char* text, double* out)
{
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || errno == ERANGE || !std::isfinite(v)) return false;
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    *out = v;
    return true;
}

// Panel-window coordinates of a control's part.
GLUI_Rect localRect(const GLUI_Control& c, GLUI_Part part)
{
    const int y = c.row_y, hgt = GLUI_CONTROL_HEIGHT;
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

// Places every group and row of a panel window, top to bottom.
void layOut(GLUI& glui)
{
    int y = GLUI_MARGIN;
    for (auto& panel : glui.panels) {
        panel->top = y;
        int row = panel->type == GLUI_PANEL_NONE ? y : y + GLUI_TITLE_DROP;
        for (GLUI_Control* c : panel->controls) {
            c->row_y = row;
            row += GLUI_ROW_PITCH;
        }
        const int rowsEnd = panel->controls.empty() ? row : row - GLUI_ROW_PITCH + GLUI_CONTROL_HEIGHT;
        panel->bottom = rowsEnd + 4;
        y = panel->bottom + GLUI_GROUP_GAP;
    }
}

void setModifiers(ImGuiIO& io, int modifiers)
{
    io.KeyShift = (modifiers & GLUT_ACTIVE_SHIFT) != 0;
    io.KeyCtrl = (modifiers & GLUT_ACTIVE_CTRL) != 0;
    io.KeyAlt = (modifiers & GLUT_ACTIVE_ALT) != 0;
}

// The ImGui key index of a control character from GLUT's keyboard callback,
// or -1 for a printable character.
int keyIndexOfCharacter(unsigned char c)
{
    if (c >= 32 && c != 127) return -1;
    if (c == 8 || c == 9 || c == 13 || c == 27 || c == 127) return c;  // Backspace, Tab, Enter, Escape, Delete
    if (c >= 1 && c <= 26) return 'A' + c - 1;                          // Ctrl + letter
    return c;
}

void onKeyboard(unsigned char key, int x, int y) { GLUI_Master.keyboard_event(key, x, y, glutGetModifiers()); }
void onSpecial(int key, int x, int y) { GLUI_Master.special_event(key, x, y, glutGetModifiers()); }
void onMouse(int button, int state, int x, int y) { GLUI_Master.mouse_event(button, state, x, y, glutGetModifiers()); }
void onMotion(int x, int y) { GLUI_Master.motion_event(x, y); }
void onPassiveMotion(int x, int y) { GLUI_Master.passive_motion_event(x, y); }
void onReshape(int width, int height) { GLUI_Master.reshape_event(width, height); }

}  // namespace

// ------------------------------------------------------------------ controls

void GLUI_Control::set_int_val(int value)
{
    if (kind == GLUI_KIND_BUTTON) return;
    if (kind == GLUI_KIND_SPINNER && step == 0.0) step = holds_float ? stepFor(value) : 1.0;
    store(*this, value);
}

void GLUI_Control::set_float_val(float value)
{
    if (kind == GLUI_KIND_BUTTON) return;
    if (kind == GLUI_KIND_SPINNER && step == 0.0) step = holds_float ? stepFor(value) : 1.0;
    store(*this, value);
}

int GLUI_Control::get_int_val() const { return int_val; }

float GLUI_Control::get_float_val() const { return holds_float ? float_val : static_cast<float>(int_val); }

void GLUI_Control::set_float_limits(float lowest, float highest)
{
    low = lowest;
    high = highest;
    store(*this, valueOf(*this));
}

void GLUI_Control::set_int_limits(int lowest, int highest)
{
    low = lowest;
    high = highest;
    store(*this, valueOf(*this));
}

// -------------------------------------------------------------- panel window

void GLUI::set_main_gfx_window(int window_id) { main_gfx_window = window_id; }

GLUI_Panel* GLUI::add_panel(const char* title, int type)
{
    panels.push_back(std::make_unique<GLUI_Panel>());
    GLUI_Panel* panel = panels.back().get();
    panel->title = title ? title : "";
    panel->type = type == GLUI_PANEL_NONE ? GLUI_PANEL_NONE : GLUI_PANEL_EMBOSSED;
    layOut(*this);
    return panel;
}

namespace {

// Adds a control to its group (a frameless group at the end when none is given).
GLUI_Control* addControl(GLUI& glui, GLUI_Panel* panel, GLUI_ControlKind kind, bool holdsFloat, const char* label,
                         const void* liveVar, int id, GLUI_Update_CB callback)
{
    if (liveVar)
        std::fprintf(stderr, "panel: control \"%s\": live variables are not supported; the control keeps its own value\n",
                     label ? label : "");
    if (!panel) {
        if (glui.panels.empty() || glui.panels.back()->type != GLUI_PANEL_NONE) glui.add_panel("", GLUI_PANEL_NONE);
        panel = glui.panels.back().get();
    }
    glui.controls.push_back(std::make_unique<GLUI_Control>());
    GLUI_Control* c = glui.controls.back().get();
    c->kind = kind;
    c->holds_float = holdsFloat;
    c->label = label ? label : "";
    c->id = id;
    c->callback = callback;
    c->panel = panel;
    if (kind == GLUI_KIND_SPINNER && !holdsFloat) c->step = 1.0;
    formatText(*c);
    panel->controls.push_back(c);
    layOut(glui);
    return c;
}

}  // namespace

GLUI_Spinner* GLUI::add_spinner_to_panel(GLUI_Panel* panel, const char* label, int type, void* live_var, int id,
                                         GLUI_Update_CB callback)
{
    return addControl(*this, panel, GLUI_KIND_SPINNER, type != GLUI_SPINNER_INT, label, live_var, id, callback);
}

GLUI_Checkbox* GLUI::add_checkbox_to_panel(GLUI_Panel* panel, const char* label, int* live_var, int id,
                                           GLUI_Update_CB callback)
{
    return addControl(*this, panel, GLUI_KIND_CHECKBOX, false, label, live_var, id, callback);
}

GLUI_EditText* GLUI::add_edittext_to_panel(GLUI_Panel* panel, const char* label, int type, void* live_var, int id,
                                           GLUI_Update_CB callback)
{
    return addControl(*this, panel, GLUI_KIND_EDITTEXT, type != GLUI_EDITTEXT_INT, label, live_var, id, callback);
}

GLUI_Button* GLUI::add_button_to_panel(GLUI_Panel* panel, const char* name, int id, GLUI_Update_CB callback)
{
    return addControl(*this, panel, GLUI_KIND_BUTTON, false, name, nullptr, id, callback);
}

GLUI_Rect GLUI::window_rect(int window_width, int window_height) const
{
    return {window_width - GLUI_PANEL_WIDTH * (dock_index + 1), 0, GLUI_PANEL_WIDTH, window_height};
}

GLUI_Rect GLUI::control_rect(const char* label, int window_width, int window_height, GLUI_Part part) const
{
    for (const auto& c : controls) {
        if (c->label != label) continue;
        GLUI_Rect r = localRect(*c, part);
        if (r.empty()) return {};
        r.x += window_rect(window_width, window_height).x;
        return r;
    }
    return {};
}

// ------------------------------------------------------------ master object

GLUI_Master_Object::GLUI_Master_Object() = default;

GLUI_Master_Object::~GLUI_Master_Object()
{
    // Once the OpenGL renderer is set up, its texture belongs to a context
    // that may be gone at exit: leave it to the end of the process.
    if (context_ && !gl_ready_) ImGui::DestroyContext(context_);
}

void GLUI_Master_Object::set_glutKeyboardFunc(void (*f)(unsigned char, int, int))
{
    keyboard_func = f;
    glutKeyboardFunc(onKeyboard);
}

void GLUI_Master_Object::set_glutSpecialFunc(void (*f)(int, int, int))
{
    special_func = f;
    glutSpecialFunc(onSpecial);
}

void GLUI_Master_Object::set_glutMouseFunc(void (*f)(int, int, int, int))
{
    mouse_func = f;
    glutMouseFunc(onMouse);
    glutPassiveMotionFunc(onPassiveMotion);
}

void GLUI_Master_Object::set_glutMotionFunc(void (*f)(int, int))
{
    motion_func = f;
    glutMotionFunc(onMotion);
}

void GLUI_Master_Object::set_glutReshapeFunc(void (*f)(int, int))
{
    reshape_func = f;
    glutReshapeFunc(onReshape);
}

GLUI* GLUI_Master_Object::create_glui_subwindow(int main_window, int position)
{
    if (position != GLUI_SUBWINDOW_RIGHT)
        std::fprintf(stderr, "panel: sub-window position %d is not offered; docking at the right edge\n", position);
    if (!context_) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // nothing is written to the working directory
        io.LogFilename = nullptr;
        const struct { int key, index; } keys[] = {
            {ImGuiKey_Tab, 9}, {ImGuiKey_LeftArrow, kSpecialBase + GLUT_KEY_LEFT},
            {ImGuiKey_RightArrow, kSpecialBase + GLUT_KEY_RIGHT}, {ImGuiKey_UpArrow, kSpecialBase + GLUT_KEY_UP},
            {ImGuiKey_DownArrow, kSpecialBase + GLUT_KEY_DOWN}, {ImGuiKey_PageUp, kSpecialBase + GLUT_KEY_PAGE_UP},
            {ImGuiKey_PageDown, kSpecialBase + GLUT_KEY_PAGE_DOWN}, {ImGuiKey_Home, kSpecialBase + GLUT_KEY_HOME},
            {ImGuiKey_End, kSpecialBase + GLUT_KEY_END}, {ImGuiKey_Insert, kSpecialBase + GLUT_KEY_INSERT},
            {ImGuiKey_Delete, 127}, {ImGuiKey_Backspace, 8}, {ImGuiKey_Space, ' '}, {ImGuiKey_Enter, 13},
            {ImGuiKey_Escape, 27}, {ImGuiKey_KeyPadEnter, -1}, {ImGuiKey_A, 'A'}, {ImGuiKey_C, 'C'},
            {ImGuiKey_V, 'V'}, {ImGuiKey_X, 'X'}, {ImGuiKey_Y, 'Y'}, {ImGuiKey_Z, 'Z'},
        };
        for (const auto& k : keys) io.KeyMap[k.key] = k.index;

        ImGuiStyle& style = ImGui::GetStyle();
        ImGui::StyleColorsLight(&style);
        style.WindowPadding = ImVec2(0, 0);
        style.WindowRounding = 0;
        style.WindowBorderSize = 0;
        style.FramePadding = ImVec2(4, (GLUI_CONTROL_HEIGHT - 13) / 2.0f);  // 13: the built-in font's size
        style.FrameRounding = 0;
        style.FrameBorderSize = 1;
        style.ItemInnerSpacing = ImVec2(4, 4);
        // draw() clears the panel to its grey itself: much cheaper for
        // Mesa's software renderer than ImGui's blended, textured quad.
        style.Colors[ImGuiCol_WindowBg] = ImVec4(kPanelGrey, kPanelGrey, kPanelGrey, 0.0f);
        style.Colors[ImGuiCol_FrameBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
        style.Colors[ImGuiCol_Button] = ImVec4(0.72f, 0.72f, 0.72f, 1.0f);
        if (previous) ImGui::SetCurrentContext(previous);
    }
    guis.push_back(std::make_unique<GLUI>());
    GLUI* glui = guis.back().get();
    glui->main_gfx_window = main_window;
    glui->dock_index = static_cast<int>(guis.size()) - 1;
    return glui;
}

GLUI_Rect GLUI_Master_Object::control_rect(const char* label, int window_width, int window_height,
                                           GLUI_Part part) const
{
    for (const auto& glui : guis) {
        const GLUI_Rect r = glui->control_rect(label, window_width, window_height, part);
        if (!r.empty()) return r;
    }
    return {};
}

bool GLUI_Master_Object::inside_panels(int x, int y) const
{
    for (const auto& glui : guis)
        if (glui->window_rect(window_width, window_height).contains(x, y)) return true;
    return false;
}

// ------------------------------------------------------------ event routing

void GLUI_Master_Object::keyboard_event(unsigned char key, int x, int y, int modifiers)
{
    if (guis.empty()) {
        if (keyboard_func) keyboard_func(key, x, y);
        return;
    }
    submit({GLUI_InputEvent::KEY, key, 0, x, y, modifiers});
}

void GLUI_Master_Object::special_event(int key, int x, int y, int modifiers)
{
    if (guis.empty()) {
        if (special_func) special_func(key, x, y);
        return;
    }
    submit({GLUI_InputEvent::SPECIAL, key, 0, x, y, modifiers});
}

void GLUI_Master_Object::mouse_event(int button, int state, int x, int y, int modifiers)
{
    const bool pressed = state == GLUT_DOWN;
    if (guis.empty() || button < 0 || button >= 8) {
        if (mouse_func) mouse_func(button, state, x, y);
        return;
    }
    int owner = owner_[button];
    if (pressed) owner = inside_panels(x, y) ? OWNER_PANEL : OWNER_PROGRAM;
    owner_[button] = pressed ? owner : OWNER_NOBODY;

    if (owner != OWNER_PANEL) {  // the 3-D view's, or a release nobody pressed
        submit({pressed ? GLUI_InputEvent::PROGRAM_PRESS : GLUI_InputEvent::PROGRAM_RELEASE, button, 0, x, y, modifiers});
        return;
    }
    // freeglut reports the wheel as buttons 3 (up) and 4 (down).
    if (button == 3 || button == 4) {
        if (pressed) submit({GLUI_InputEvent::PANEL_WHEEL, button == 3 ? 1 : -1, 0, x, y, modifiers});
        return;
    }
    static const int imguiButton[3] = {0, 2, 1};  // GLUT: left, middle, right
    if (button < 3) submit({GLUI_InputEvent::PANEL_BUTTON, imguiButton[button], pressed ? 1 : 0, x, y, modifiers});
}

void GLUI_Master_Object::motion_event(int x, int y)
{
    if (guis.empty()) {
        if (motion_func) motion_func(x, y);
        return;
    }
    GLUI_InputEvent e{GLUI_InputEvent::POINTER, 0, 0, x, y, 0};
    e.forward = true;
    submit(e);
}

void GLUI_Master_Object::passive_motion_event(int x, int y)
{
    if (!guis.empty()) submit({GLUI_InputEvent::POINTER, 0, 0, x, y, 0});
}

void GLUI_Master_Object::reshape_event(int width, int height)
{
    window_width = width;
    window_height = height;
    if (reshape_func) reshape_func(width, height);
}

// An event is applied at once when nothing waits before it and ImGui can take
// it now; otherwise it waits, and so does everything after it.
void GLUI_Master_Object::submit(const GLUI_InputEvent& event)
{
    if (held_.empty() && can_apply(event))
        apply(event);
    else
        held_.push_back(event);
}

bool GLUI_Master_Object::can_apply(const GLUI_InputEvent& e) const
{
    switch (e.kind) {
    case GLUI_InputEvent::POINTER:
        return unseen_ != UNSEEN_CHANGE;  // a press is seen where it happened
    case GLUI_InputEvent::PANEL_BUTTON:  // and a drag's release after a frame has seen it move
        return unseen_ == UNSEEN_NOTHING && !moved_while_down_;
    case GLUI_InputEvent::KEY_UP:
        return unseen_ == UNSEEN_NOTHING;
    case GLUI_InputEvent::PANEL_WHEEL:
    case GLUI_InputEvent::PROGRAM_RELEASE:
        return true;
    case GLUI_InputEvent::PROGRAM_PRESS:
        return unseen_ == UNSEEN_NOTHING;  // the edit it ends holds everything typed
    case GLUI_InputEvent::KEY:
    case GLUI_InputEvent::SPECIAL:
        // After an unseen press, whether an edit runs is not known yet.
        if (unseen_ == UNSEEN_CHANGE) return false;
        if (!editing_) return true;
        if (e.kind == GLUI_InputEvent::KEY && keyIndexOfCharacter(static_cast<unsigned char>(e.a)) < 0) return true;
        return unseen_ == UNSEEN_NOTHING;
    }
    return true;
}

void GLUI_Master_Object::apply(const GLUI_InputEvent& e)
{
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    switch (e.kind) {
    case GLUI_InputEvent::POINTER:
        io.MousePos = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
        if (io.MouseDown[0] || io.MouseDown[1] || io.MouseDown[2]) moved_while_down_ = true;
        if (e.forward && motion_func) motion_func(e.x, e.y);
        break;
    case GLUI_InputEvent::PANEL_BUTTON:
        io.MousePos = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
        io.MouseDown[e.a] = e.b != 0;
        setModifiers(io, e.modifiers);
        unseen_ = UNSEEN_CHANGE;
        break;
    case GLUI_InputEvent::PANEL_WHEEL:
        io.MouseWheel += static_cast<float>(e.a);
        break;
    case GLUI_InputEvent::PROGRAM_PRESS:
        if (editing_) {  // a press in the 3-D view ends the edit first
            GLUI_Control* c = editing_;
            editing_ = nullptr;
            clear_edit_ = true;
            commit_edit(*c);
        }
        if (mouse_func) mouse_func(e.a, GLUT_DOWN, e.x, e.y);
        break;
    case GLUI_InputEvent::PROGRAM_RELEASE:
        if (mouse_func) mouse_func(e.a, GLUT_UP, e.x, e.y);
        break;
    case GLUI_InputEvent::KEY:
    case GLUI_InputEvent::SPECIAL: {
        if (!editing_) {
            if (e.kind == GLUI_InputEvent::KEY && keyboard_func) keyboard_func(static_cast<unsigned char>(e.a), e.x, e.y);
            if (e.kind == GLUI_InputEvent::SPECIAL && special_func) special_func(e.a, e.x, e.y);
            break;
        }
        if (e.kind == GLUI_InputEvent::KEY && e.a == '\t') {  // Tab ends the edit
            GLUI_Control* c = editing_;
            editing_ = nullptr;
            clear_edit_ = true;
            commit_edit(*c);
            break;
        }
        setModifiers(io, e.modifiers);
        const int index = e.kind == GLUI_InputEvent::SPECIAL ? kSpecialBase + e.a
                                                              : keyIndexOfCharacter(static_cast<unsigned char>(e.a));
        if (index < 0) {
            io.AddInputCharacter(static_cast<unsigned char>(e.a));
            unseen_ = std::max<int>(unseen_, UNSEEN_TEXT);
        } else if (index < 512) {
            // GLUT reports no key releases we rely on: the key is let go in
            // the frame after the one that saw it pressed.
            io.KeysDown[index] = true;
            unseen_ = UNSEEN_CHANGE;
            held_.push_front({GLUI_InputEvent::KEY_UP, index, 0, e.x, e.y, e.modifiers});
        }
        break;
    }
    case GLUI_InputEvent::KEY_UP:
        io.KeysDown[e.a] = false;
        unseen_ = UNSEEN_CHANGE;
        break;
    }
}

void GLUI_Master_Object::let_in_held_events()
{
    unseen_ = UNSEEN_NOTHING;
    moved_while_down_ = false;
    while (!held_.empty() && can_apply(held_.front())) {
        const GLUI_InputEvent e = held_.front();
        held_.pop_front();
        apply(e);
    }
}

// --------------------------------------------------------------------- frame

void GLUI_Master_Object::fire(GLUI_Control& control)
{
    if (in_frame_)
        fired_.push_back(&control);
    else if (control.callback)
        control.callback(control.id);
}

void GLUI_Master_Object::change_value(GLUI_Control& c, double value)
{
    const int oldInt = c.int_val;
    const float oldFloat = c.float_val;
    store(c, value);
    if (c.int_val != oldInt || c.float_val != oldFloat) fire(c);
}

// A typed value takes effect when the edit ends, and only if the text changed.
void GLUI_Master_Object::commit_edit(GLUI_Control& c)
{
    if (std::strcmp(c.text, c.edit_start_text) == 0) return;
    double value = 0.0;
    if (!parseNumber(c.text, &value)) {
        const std::string typed = c.text;
        formatText(c);
        std::fprintf(stderr, "panel: \"%s\": \"%s\" is not a %s; it stays %s\n", c.label.c_str(), typed.c_str(),
                     c.holds_float ? "number" : "whole number", c.text);
        return;
    }
    store(c, value);
    fire(c);
}

void GLUI_Master_Object::track_edit(GLUI_Control& c)
{
    const bool active = ImGui::IsItemActive();
    if (active && editing_ != &c) {
        if (editing_) {  // focus went straight from one field to this one
            GLUI_Control* previous = editing_;
            editing_ = nullptr;
            commit_edit(*previous);
        }
        editing_ = &c;
        std::memcpy(c.edit_start_text, c.text, sizeof c.text);
    } else if (!active && editing_ == &c) {
        editing_ = nullptr;
        commit_edit(c);
    }
}

// A -/+ button: a click steps once; a press moved sideways drags the value.
void GLUI_Master_Object::spin_button(GLUI_Control& c, const char* name, int direction)
{
    const GLUI_Rect r = localRect(c, direction < 0 ? GLUI_PART_DOWN : GLUI_PART_UP);
    ImGui::SetCursorPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)));
    const bool released = ImGui::Button(name, ImVec2(static_cast<float>(r.w), static_cast<float>(r.h)));
    if (ImGui::IsItemActivated()) {
        c.drag_start_value = static_cast<float>(valueOf(c));
        c.dragged = false;
    }
    if (ImGui::IsItemActive()) {
        const ImVec2 d = ImGui::GetMouseDragDelta(0, 0.0f);
        if (std::fabs(d.x) >= 4.0f || std::fabs(d.y) >= 4.0f) c.dragged = true;
        if (c.dragged) {
            const int steps = static_cast<int>((d.x - d.y) / 4.0f);
            change_value(c, static_cast<double>(c.drag_start_value) + steps * c.step);
        }
    }
    if (released && !c.dragged) change_value(c, valueOf(c) + direction * c.step);
}

void GLUI_Master_Object::draw_control(GLUI_Control& c)
{
    ImGui::PushID(&c);
    const GLUI_Rect main = localRect(c, GLUI_PART_MAIN);
    const ImVec2 at(static_cast<float>(main.x), static_cast<float>(main.y));
    const float labelY = static_cast<float>(c.row_y) + (GLUI_CONTROL_HEIGHT - ImGui::GetFontSize()) / 2.0f;
    switch (c.kind) {
    case GLUI_KIND_SPINNER:
    case GLUI_KIND_EDITTEXT: {
        ImGui::SetCursorPos(ImVec2(GLUI_INSET, labelY));
        ImGui::TextUnformatted(c.label.c_str());
        ImGui::SetCursorPos(at);
        ImGui::SetNextItemWidth(static_cast<float>(main.w));
        const ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll |
            (c.holds_float ? ImGuiInputTextFlags_CharsScientific : ImGuiInputTextFlags_CharsDecimal);
        ImGui::InputText("##field", c.text, sizeof c.text, flags);
        track_edit(c);
        if (c.kind == GLUI_KIND_SPINNER) {
            spin_button(c, "-", -1);
            spin_button(c, "+", +1);
        }
        break;
    }
    case GLUI_KIND_CHECKBOX: {
        ImGui::SetCursorPos(at);
        bool ticked = c.int_val != 0;
        if (ImGui::Checkbox(c.label.c_str(), &ticked)) change_value(c, ticked ? 1.0 : 0.0);
        break;
    }
    case GLUI_KIND_BUTTON:
        ImGui::SetCursorPos(at);
        if (ImGui::Button(c.label.c_str(), ImVec2(static_cast<float>(main.w), static_cast<float>(main.h)))) fire(c);
        break;
    }
    ImGui::PopID();
}

void GLUI_Master_Object::build_window(GLUI& glui)
{
    const GLUI_Rect win = glui.window_rect(window_width, window_height);
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(win.x), 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(win.w), static_cast<float>(std::max(win.h, 1))));
    char name[32];
    std::snprintf(name, sizeof name, "##glui%d", glui.dock_index);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoNav;
    ImGui::Begin(name, nullptr, flags);

    // Frames and titles of the embossed groups, under the controls.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin(ImGui::GetWindowPos().x - ImGui::GetScrollX(), ImGui::GetWindowPos().y - ImGui::GetScrollY());
    const ImU32 shadow = IM_COL32(120, 120, 120, 255), light = IM_COL32(250, 250, 250, 255);
    const ImU32 background = ImGui::GetColorU32(ImVec4(kPanelGrey, kPanelGrey, kPanelGrey, 1.0f));
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    for (const auto& panel : glui.panels) {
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
    for (const auto& panel : glui.panels)
        for (GLUI_Control* c : panel->controls) draw_control(*c);

    // The content's extent, so that a short window can scroll to the end.
    const int end = glui.panels.empty() ? 0 : glui.panels.back()->bottom + GLUI_MARGIN;
    ImGui::SetCursorPos(ImVec2(0, static_cast<float>(end)));
    ImGui::Dummy(ImVec2(1, 1));
    ImGui::End();
}

void GLUI_Master_Object::run_frame(float seconds)
{
    if (!context_ || guis.empty()) return;
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    if (!io.Fonts->IsBuilt()) {  // without the renderer (tests): build the font atlas here
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    io.DisplaySize = ImVec2(static_cast<float>(std::max(window_width, 1)), static_cast<float>(std::max(window_height, 1)));
    io.DeltaTime = seconds > 0.0f ? seconds : 1e-4f;

    in_frame_ = true;
    ImGui::NewFrame();
    if (clear_edit_) {  // the 3-D view took the press: the edit is over
        ImGui::ClearActiveID();
        clear_edit_ = false;
    }
    for (auto& glui : guis) build_window(*glui);
    ImGui::Render();
    in_frame_ = false;

    std::vector<GLUI_Control*> changed;
    changed.swap(fired_);
    for (GLUI_Control* c : changed)
        if (c->callback) c->callback(c->id);

    let_in_held_events();
}

void GLUI_Master_Object::draw()
{
    if (!context_ || guis.empty()) return;
    ImGui::SetCurrentContext(context_);
    const int w = glutGet(GLUT_WINDOW_WIDTH), h = glutGet(GLUT_WINDOW_HEIGHT);
    if (w > 0 && h > 0) {
        window_width = w;
        window_height = h;
    }
    const int now = glutGet(GLUT_ELAPSED_TIME);
    const float seconds = last_time_ms_ < 0 ? 1.0f / 60.0f : static_cast<float>(now - last_time_ms_) / 1000.0f;
    last_time_ms_ = now;

    if (!gl_ready_) {
        ImGui_ImplOpenGL2_Init();
        gl_ready_ = true;
    }
    ImGui_ImplOpenGL2_NewFrame();  // makes the font texture on first use
    run_frame(seconds);

    // Text drawn with the cube map or texture generation on comes out garbled.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(kPanelGrey, kPanelGrey, kPanelGrey, 1.0f);
    for (const auto& glui : guis) {
        const GLUI_Rect r = glui->window_rect(window_width, window_height);
        glScissor(r.x, 0, r.w, r.h);  // OpenGL's rows count from the bottom; the panel spans them all
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    ImGui::SetCurrentContext(context_);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glPopClientAttrib();
    glPopAttrib();
}
