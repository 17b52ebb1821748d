// The panel toolkit's own state, shared by its sources and by nothing else:
// the records behind the public control, group and window classes, the
// queue of held-back input events, and the one context object that a master
// object reaches through its pointer. The public classes carry no data; each
// toolkit object is one of the records below, made only here, so the public
// methods reach their record with a static_cast.
//
// The functions are defined by concern: glui_values.cpp (values, limits,
// steps, text), glui_layout.cpp (fixed places), glui_input.cpp (routing and
// the held-back queue), glui_drawing.cpp (the ImGui frame and rendering).
#pragma once

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ui/glui.h"

struct ImGuiContext;
struct GluiPanel;

// ------------------------------------------------------------------ records

struct GluiControl final : GLUI_Control {
    GLUI_ControlKind kind = GLUI_KIND_BUTTON;
    bool holdsFloat = false;
    std::string label;
    int id = 0;
    GLUI_Update_CB callback = nullptr;
    GLUI_Action action;  // called in place of callback when set
    GluiPanel* panel = nullptr;

    // The value, in the control's own type; the other one follows it.
    int intVal = 0;
    float floatVal = 0.0f;
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    double step = 0.0;  // 0 until a float spinner is given its first value

    std::string text;                         // what the field shows and the user edits, any length
    std::string editStartText;                // the text when the current edit began
    std::string shown;                        // a line of text's text, a plot's text over its curve
    std::vector<float> values;                // a plot's curve
    float rangeLow = 0.0f, rangeHigh = 0.0f;  // a plot's edges; high <= low: its values' own
    bool logScale = false;                    // a plot's scale
    bool axisGiven = false;                   // a plot's axis numbers and name, once given
    double axisFirst = 0.0, axisLast = 0.0;
    std::string axisName;
    std::vector<std::pair<int, std::string>> items;  // a listbox's items: id and text, in order
    bool listOpen = false;                           // a listbox's list is open (one at a time)
    int rowY = 0;                             // top of the control's row, panel coordinates
    float dragStartValue = 0.0f;              // value when the -/+ press began
    bool dragged = false;                     // the -/+ press has become a drag
};

struct GluiPanel final : GLUI_Panel {
    std::string title;
    int type = GLUI_PANEL_EMBOSSED;
    std::vector<GluiControl*> controls;  // in creation order
    int top = 0, bottom = 0;             // panel coordinates of the group's top and frame bottom
};

struct GluiWindow final : GLUI {
    int mainGfxWindow = 0;
    int number = 0;     // its place among the toolkit's windows, for ImGui's name
    int dockIndex = 0;  // docked: 0 at the right edge, 1 to its left, ...
    bool floating = false;
    std::string title;  // floating only
    int x = 0, y = 0;   // floating: the top-left corner in the main window
    bool collapsed = false;
    int contentBottom = 0;  // window coordinates of the end of the last group, margin included
    std::vector<std::unique_ptr<GluiPanel>> panels;
    std::vector<std::unique_ptr<GluiControl>> controls;
};

// A user's change of this control: its action, else its callback.
inline void callBack(const GluiControl& c)
{
    if (c.action)
        c.action(c.id);
    else if (c.callback)
        c.callback(c.id);
}

inline GluiControl& recordOf(GLUI_Control& c) { return static_cast<GluiControl&>(c); }
inline const GluiControl& recordOf(const GLUI_Control& c) { return static_cast<const GluiControl&>(c); }
inline GluiPanel& recordOf(GLUI_Panel& p) { return static_cast<GluiPanel&>(p); }
inline const GluiPanel& recordOf(const GLUI_Panel& p) { return static_cast<const GluiPanel&>(p); }
inline GluiWindow& recordOf(GLUI& g) { return static_cast<GluiWindow&>(g); }
inline const GluiWindow& recordOf(const GLUI& g) { return static_cast<const GluiWindow&>(g); }

// ------------------------------------------------------------ value model

// A spinner or a text field: a control with a text the user edits.
bool hasText(const GluiControl& c);
// The value in the control's own type, widened.
double valueOf(const GluiControl& c);
// Writes the value into the field's text.
void formatText(GluiControl& c);
// Stores a value within the control's limits, in the control's own type, and
// shows it.
void store(GluiControl& c, double value);
// The step a float spinner takes for its first value.
double stepFor(double value);

// ------------------------------------------------------------------ layout

// The edges a plot is drawn between, as scaled (log10 of the values on a
// logarithmic scale), and as the values they stand for.
struct PlotScale {
    float low = 0.0f, high = 1.0f;            // where the curve's values lie, bottom and top
    double lowValue = 0.0, highValue = 1.0;   // what the edges stand for
};
PlotScale plotScale(const GluiControl& c);
// A number as a plot writes it beside or under its curve.
std::string plotNumber(double value);
// Where item `index` of a listbox is listed, in window coordinates.
GLUI_Rect listItemRect(const GluiControl& c, int index);

// Places every group and row of a window, top to bottom.
void layOut(GluiWindow& window);
// A control's height: a plot's GLUI_PLOT_HEIGHT, any other's GLUI_CONTROL_HEIGHT.
int heightOf(const GluiControl& c);
// Window coordinates of a control's part; empty when it has none.
GLUI_Rect localRect(const GluiControl& c, GLUI_Part part);
// Where a window's own coordinates start in the main window.
int originX(const GluiWindow& window, int windowWidth);
int originY(const GluiWindow& window);
// A floating window's whole box, open or not.
GLUI_Rect openRect(const GluiWindow& window);

// ------------------------------------------------------------------- input

// One event of the main window, kept in arrival order until ImGui can see it.
struct GluiEvent {
    enum Kind {
        POINTER,          // motion: the panel follows; the program's motion function too if `forward`
        PANEL_BUTTON,     // a = ImGui button (0 left, 1 right, 2 middle), b = 1 pressed / 0 released
        PANEL_WHEEL,      // a = +1 up, -1 down
        PROGRAM_PRESS,    // a = GLUT button: ends the edit, then the program's mouse function
        PROGRAM_RELEASE,  // a = GLUT button
        KEY,              // a = character from GLUT's keyboard callback
        SPECIAL,          // a = GLUT special key
        KEY_UP,           // a = ImGui key index: the release of a key given to ImGui
    };
    Kind kind = POINTER;
    int a = 0, b = 0, x = 0, y = 0, modifiers = 0;
    bool forward = false;
};

// What the routing has given ImGui since its last frame.
enum GluiUnseen { UNSEEN_NOTHING = 0, UNSEEN_TEXT = 1, UNSEEN_CHANGE = 2 };
// Who had a button's press.
// OWNER_SWALLOWED: a press that only closed an open list; its release goes nowhere.
enum GluiOwner { OWNER_NOBODY = 0, OWNER_PANEL = 1, OWNER_PROGRAM = 2, OWNER_SWALLOWED = 3 };

// The number of mouse buttons whose presses are tracked (freeglut reports
// the wheel as buttons 3 and 4).
constexpr int GLUI_TRACKED_BUTTONS = 8;
// ImGui key indices: GLUT's characters below 128 as they come, its special
// keys from GLUI_SPECIAL_KEY_BASE on (as ImGui's GLUT backend numbers them).
constexpr int GLUI_SPECIAL_KEY_BASE = 256;
constexpr int GLUI_KEY_INDICES = 512;  // the size of ImGui's KeysDown

// Sets ImGui's key map to the indices above.
void mapKeys();

// ----------------------------------------------------------------- context

struct GluiContext {
    std::vector<std::unique_ptr<GluiWindow>> windows;
    void (*keyboardFunc)(unsigned char, int, int) = nullptr;
    void (*specialFunc)(int, int, int) = nullptr;
    void (*mouseFunc)(int, int, int, int) = nullptr;
    void (*motionFunc)(int, int) = nullptr;
    void (*reshapeFunc)(int, int) = nullptr;
    int windowWidth = 0, windowHeight = 0;  // of the main window, from reshape or the last draw
    bool reshapeSeen = false;               // once true, reshape keeps the size current
    std::vector<std::string> notices;       // the notice rows, top first (glui_notices.cpp)

    // Input routing (glui_input.cpp).
    std::deque<GluiEvent> held;            // events waiting for a later frame, in order
    int unseen = UNSEEN_NOTHING;           // what ImGui was given since the last frame
    bool movedWhileDown = false;           // ImGui was given motion with a button held since the last frame
    int owner[GLUI_TRACKED_BUTTONS] = {};  // who had each button's press
    GluiControl* editing = nullptr;        // the field being edited
    bool endEdit = false;                  // end ImGui's edit at the start of the next frame

    // The frame (glui_drawing.cpp).
    ImGuiContext* imgui = nullptr;
    std::vector<GluiControl*> fired;  // user changes of this frame, called back after it
    bool inFrame = false;
    bool glReady = false;  // the OpenGL renderer has been set up (draw() ran)
    int lastTimeMs = -1;

    // glui_values.cpp: a user's change of a value, and the end of an edit.
    void fire(GluiControl& c);
    void changeValue(GluiControl& c, double value);
    void commitEdit(GluiControl& c);

    // glui_layout.cpp
    bool insidePanels(int x, int y) const;  // inside any window's rectangle, or the open list
    GLUI_Rect openListRect() const;         // the open list's rectangle in the main window (empty: none)
    GluiControl* openList() const;          // the listbox whose list is open, if any
    void closeLists();

    // glui_input.cpp
    void submit(const GluiEvent& event);
    bool canApply(const GluiEvent& event) const;
    void apply(const GluiEvent& event);
    void letInHeldEvents();
    void stopEditing();  // ends the current edit, committing its text

    // glui_drawing.cpp
    void createImGui();
    void destroyImGui();
    void runFrame(float seconds);
    void draw();
    void buildWindow(GluiWindow& window);
    void drawFrames(const GluiWindow& window);
    void titleButton(GluiWindow& window);
    void drawTitleBar(const GluiWindow& window);
    void drawControl(GluiControl& c);
    void spinButton(GluiControl& c, const char* name, int direction);
    void trackEdit(GluiControl& c);
    void drawPlot(GluiControl& c);
    void drawListbox(GluiControl& c);
    void buildOpenList();
    void buildNotices();  // glui_notices.cpp
    GLUI_Rect noticeRect(int row, int mainWidth) const;
};
