// The routing of the main window's events: a press goes to the panel or to
// the program by where it happens, its release to whoever had the press;
// keys go to the field being edited, else to the program; motion goes to
// both.
//
// ImGui reads input as a state per frame (a button is down or up, a key is
// down or up), so a press and its release that arrive between two frames
// would never be seen: every xdotool click does that, and so do quick clicks
// when frames are slow. The events are therefore kept here in arrival order
// and let in one change per frame: a click that arrives between two frames
// becomes a press seen by one frame and a release seen by the next. Events
// for the program wait in the same queue when something before them does, so
// that the order stays the order the user made them in.
#include <GL/freeglut.h>  // glutGet(GLUT_INIT_STATE)

#include <algorithm>
#include <cassert>

#include "imgui.h"
#include "ui/glui.h"
#include "ui/glui_context.h"

namespace {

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
    if (c >= 1 && c <= 26) return 'A' + c - 1;                         // Ctrl + letter
    return c;
}

void onKeyboard(unsigned char key, int x, int y) { GLUI_Master.keyboard_event(key, x, y, glutGetModifiers()); }
void onSpecial(int key, int x, int y) { GLUI_Master.special_event(key, x, y, glutGetModifiers()); }
void onMouse(int button, int state, int x, int y) { GLUI_Master.mouse_event(button, state, x, y, glutGetModifiers()); }
void onMotion(int x, int y) { GLUI_Master.motion_event(x, y); }
void onPassiveMotion(int x, int y) { GLUI_Master.passive_motion_event(x, y); }
void onReshape(int width, int height) { GLUI_Master.reshape_event(width, height); }

// Handlers are installed on the current GLUT window only; without one the
// program delivers the events itself.
bool glutWindowCurrent() { return glutGet(GLUT_INIT_STATE) != 0 && glutGetWindow() != 0; }

}  // namespace

void mapKeys()
{
    ImGuiIO& io = ImGui::GetIO();
    const int special = GLUI_SPECIAL_KEY_BASE;
    const struct {
        int key, index;
    } keys[] = {
        {ImGuiKey_Tab, 9},
        {ImGuiKey_LeftArrow, special + GLUT_KEY_LEFT},
        {ImGuiKey_RightArrow, special + GLUT_KEY_RIGHT},
        {ImGuiKey_UpArrow, special + GLUT_KEY_UP},
        {ImGuiKey_DownArrow, special + GLUT_KEY_DOWN},
        {ImGuiKey_PageUp, special + GLUT_KEY_PAGE_UP},
        {ImGuiKey_PageDown, special + GLUT_KEY_PAGE_DOWN},
        {ImGuiKey_Home, special + GLUT_KEY_HOME},
        {ImGuiKey_End, special + GLUT_KEY_END},
        {ImGuiKey_Insert, special + GLUT_KEY_INSERT},
        {ImGuiKey_Delete, 127},
        {ImGuiKey_Backspace, 8},
        {ImGuiKey_Space, ' '},
        {ImGuiKey_Enter, 13},
        {ImGuiKey_Escape, 27},
        {ImGuiKey_KeyPadEnter, -1},
        {ImGuiKey_A, 'A'},
        {ImGuiKey_C, 'C'},
        {ImGuiKey_V, 'V'},
        {ImGuiKey_X, 'X'},
        {ImGuiKey_Y, 'Y'},
        {ImGuiKey_Z, 'Z'},
    };
    for (const auto& k : keys) {
        assert(k.index < GLUI_KEY_INDICES && "toolkit keys: a mapped key index must fit ImGui's key array");
        io.KeyMap[k.key] = k.index;
    }
}

// ------------------------------------------------------------ registration

void GLUI_Master_Object::set_glutKeyboardFunc(void (*f)(unsigned char, int, int))
{
    context_->keyboardFunc = f;
    if (glutWindowCurrent()) glutKeyboardFunc(onKeyboard);
}

void GLUI_Master_Object::set_glutSpecialFunc(void (*f)(int, int, int))
{
    context_->specialFunc = f;
    if (glutWindowCurrent()) glutSpecialFunc(onSpecial);
}

void GLUI_Master_Object::set_glutMouseFunc(void (*f)(int, int, int, int))
{
    context_->mouseFunc = f;
    if (!glutWindowCurrent()) return;
    glutMouseFunc(onMouse);
    glutPassiveMotionFunc(onPassiveMotion);
}

void GLUI_Master_Object::set_glutMotionFunc(void (*f)(int, int))
{
    context_->motionFunc = f;
    if (glutWindowCurrent()) glutMotionFunc(onMotion);
}

void GLUI_Master_Object::set_glutReshapeFunc(void (*f)(int, int))
{
    context_->reshapeFunc = f;
    if (glutWindowCurrent()) glutReshapeFunc(onReshape);
}

// ------------------------------------------------------------ the events

void GLUI_Master_Object::keyboard_event(unsigned char key, int x, int y, int modifiers)
{
    GluiContext& ctx = *context_;
    if (ctx.windows.empty()) {
        if (ctx.keyboardFunc) ctx.keyboardFunc(key, x, y);
        return;
    }
    ctx.submit({GluiEvent::KEY, key, 0, x, y, modifiers});
}

void GLUI_Master_Object::special_event(int key, int x, int y, int modifiers)
{
    GluiContext& ctx = *context_;
    if (ctx.windows.empty()) {
        if (ctx.specialFunc) ctx.specialFunc(key, x, y);
        return;
    }
    ctx.submit({GluiEvent::SPECIAL, key, 0, x, y, modifiers});
}

void GLUI_Master_Object::mouse_event(int button, int state, int x, int y, int modifiers)
{
    GluiContext& ctx = *context_;
    const bool pressed = state == GLUT_DOWN;
    if (ctx.windows.empty() || button < 0 || button >= GLUI_TRACKED_BUTTONS) {
        if (ctx.mouseFunc) ctx.mouseFunc(button, state, x, y);
        return;
    }
    int owner = ctx.owner[button];
    if (pressed && ctx.openList() && !ctx.insidePanels(x, y)) {
        // A press anywhere else closes the open list, and only that.
        ctx.closeLists();
        ctx.owner[button] = OWNER_SWALLOWED;
        return;
    }
    if (!pressed && owner == OWNER_SWALLOWED) {
        ctx.owner[button] = OWNER_NOBODY;
        return;
    }
    if (pressed) owner = ctx.insidePanels(x, y) ? OWNER_PANEL : OWNER_PROGRAM;
    ctx.owner[button] = pressed ? owner : OWNER_NOBODY;

    if (owner != OWNER_PANEL) {  // the 3-D view's, or a release nobody pressed
        ctx.submit({pressed ? GluiEvent::PROGRAM_PRESS : GluiEvent::PROGRAM_RELEASE, button, 0, x, y, modifiers});
        return;
    }
    // freeglut reports the wheel as buttons 3 (up) and 4 (down).
    if (button == 3 || button == 4) {
        if (pressed) ctx.submit({GluiEvent::PANEL_WHEEL, button == 3 ? 1 : -1, 0, x, y, modifiers});
        return;
    }
    static const int imguiButton[3] = {0, 2, 1};  // GLUT: left, middle, right
    if (button < 3) ctx.submit({GluiEvent::PANEL_BUTTON, imguiButton[button], pressed ? 1 : 0, x, y, modifiers});
}

void GLUI_Master_Object::motion_event(int x, int y)
{
    GluiContext& ctx = *context_;
    if (ctx.windows.empty()) {
        if (ctx.motionFunc) ctx.motionFunc(x, y);
        return;
    }
    GluiEvent e{GluiEvent::POINTER, 0, 0, x, y, 0};
    e.forward = true;
    ctx.submit(e);
}

void GLUI_Master_Object::passive_motion_event(int x, int y)
{
    if (!context_->windows.empty()) context_->submit({GluiEvent::POINTER, 0, 0, x, y, 0});
}

void GLUI_Master_Object::reshape_event(int width, int height)
{
    context_->windowWidth = width;
    context_->windowHeight = height;
    context_->reshapeSeen = true;
    if (context_->reshapeFunc) context_->reshapeFunc(width, height);
}

// ------------------------------------------------------- the held-back queue

// An event is applied at once when nothing waits before it and ImGui can take
// it now; otherwise it waits, and so does everything after it.
void GluiContext::submit(const GluiEvent& event)
{
    if (held.empty() && canApply(event))
        apply(event);
    else
        held.push_back(event);
}

bool GluiContext::canApply(const GluiEvent& e) const
{
    switch (e.kind) {
    case GluiEvent::POINTER: return unseen != UNSEEN_CHANGE;  // a press is seen where it happened
    case GluiEvent::PANEL_BUTTON:                             // and a drag's release after a frame has seen it move
        return unseen == UNSEEN_NOTHING && !movedWhileDown;
    case GluiEvent::KEY_UP: return unseen == UNSEEN_NOTHING;
    case GluiEvent::PANEL_WHEEL:
    case GluiEvent::PROGRAM_RELEASE: return true;
    case GluiEvent::PROGRAM_PRESS: return unseen == UNSEEN_NOTHING;  // the edit it ends holds everything typed
    case GluiEvent::KEY:
    case GluiEvent::SPECIAL:
        // After an unseen press, whether an edit runs is not known yet.
        if (unseen == UNSEEN_CHANGE) return false;
        if (!editing) return true;
        if (e.kind == GluiEvent::KEY && keyIndexOfCharacter(static_cast<unsigned char>(e.a)) < 0) return true;
        return unseen == UNSEEN_NOTHING;
    }
    return true;
}

void GluiContext::stopEditing()
{
    assert(editing && "toolkit: an edit can be stopped only while a field is being edited");
    GluiControl* c = editing;
    editing = nullptr;
    endEdit = true;
    commitEdit(*c);
}

void GluiContext::apply(const GluiEvent& e)
{
    assert(imgui && !inFrame && "toolkit: held events are let in between frames, with ImGui made");
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    switch (e.kind) {
    case GluiEvent::POINTER:
        io.MousePos = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
        if (io.MouseDown[0] || io.MouseDown[1] || io.MouseDown[2]) movedWhileDown = true;
        if (e.forward && motionFunc) motionFunc(e.x, e.y);
        break;
    case GluiEvent::PANEL_BUTTON:
        assert(e.a >= 0 && e.a < 3 && "toolkit: ImGui knows mouse buttons 0 to 2 only");
        io.MousePos = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
        io.MouseDown[e.a] = e.b != 0;
        setModifiers(io, e.modifiers);
        unseen = UNSEEN_CHANGE;
        break;
    case GluiEvent::PANEL_WHEEL: io.MouseWheel += static_cast<float>(e.a); break;
    case GluiEvent::PROGRAM_PRESS:
        if (editing) stopEditing();  // a press in the 3-D view ends the edit first
        if (mouseFunc) mouseFunc(e.a, GLUT_DOWN, e.x, e.y);
        break;
    case GluiEvent::PROGRAM_RELEASE:
        if (mouseFunc) mouseFunc(e.a, GLUT_UP, e.x, e.y);
        break;
    case GluiEvent::KEY:
    case GluiEvent::SPECIAL: {
        if (!editing) {
            if (e.kind == GluiEvent::KEY && keyboardFunc) keyboardFunc(static_cast<unsigned char>(e.a), e.x, e.y);
            if (e.kind == GluiEvent::SPECIAL && specialFunc) specialFunc(e.a, e.x, e.y);
            break;
        }
        if (e.kind == GluiEvent::KEY && e.a == '\t') {  // Tab ends the edit
            stopEditing();
            break;
        }
        setModifiers(io, e.modifiers);
        const int index = e.kind == GluiEvent::SPECIAL ? GLUI_SPECIAL_KEY_BASE + e.a
                                                       : keyIndexOfCharacter(static_cast<unsigned char>(e.a));
        if (index < 0) {
            io.AddInputCharacter(static_cast<unsigned char>(e.a));
            unseen = std::max<int>(unseen, UNSEEN_TEXT);
        } else if (index < GLUI_KEY_INDICES) {
            // GLUT reports no key releases we rely on: the key is let go in
            // the frame after the one that saw it pressed.
            io.KeysDown[index] = true;
            unseen = UNSEEN_CHANGE;
            held.push_front({GluiEvent::KEY_UP, index, 0, e.x, e.y, e.modifiers});
        }
        break;
    }
    case GluiEvent::KEY_UP:
        assert(e.a >= 0 && e.a < GLUI_KEY_INDICES && "toolkit: a key released must fit ImGui's key array");
        io.KeysDown[e.a] = false;
        unseen = UNSEEN_CHANGE;
        break;
    }
}

void GluiContext::letInHeldEvents()
{
    unseen = UNSEEN_NOTHING;
    movedWhileDown = false;
    while (!held.empty() && canApply(held.front())) {
        const GluiEvent e = held.front();
        held.pop_front();
        apply(e);
    }
}
