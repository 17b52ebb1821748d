// A small panel toolkit for GLUT programs, drawn with Dear ImGui inside the
// main window. It offers the calls the program's windows need: a master
// object that routes the main window's events, panel windows docked at the
// right edge and windows floating over the 3-D view with a title bar that
// collapses them, framed groups, spinners, checkboxes, text fields, buttons,
// lines of text and line plots; a control that takes input has an integer id
// handed to its callback when the user changes it.
//
// How it is used, top to bottom:
//
//   GLUI_Master.set_glutKeyboardFunc(keyboard);   // instead of glutKeyboardFunc
//   GLUI_Master.set_glutSpecialFunc(nullptr);     // instead of glutSpecialFunc
//   GLUI_Master.set_glutMouseFunc(mouse);         // instead of glutMouseFunc
//   GLUI_Master.set_glutMotionFunc(motion);       // instead of glutMotionFunc
//   GLUI_Master.set_glutReshapeFunc(reshape);     // instead of glutReshapeFunc
//   GLUI* glui = GLUI_Master.create_glui_subwindow(window, GLUI_SUBWINDOW_RIGHT);
//   GLUI_Panel* group = glui->add_panel("Settings", GLUI_PANEL_EMBOSSED);
//   GLUI_Spinner* s = glui->add_spinner_to_panel(group, "Speed", GLUI_SPINNER_FLOAT, nullptr, 7, callback);
//   s->set_float_val(0.5f);                       // shown at once, no callback
//   GLUI* lab = GLUI_Master.create_glui("Lab", 0, 8, 8);   // floating at (8, 8)
//   GLUI_StaticText* line = lab->add_statictext_to_panel(nullptr, "Count");
//   line->set_text("Count 12");                   // what the line shows from now on
//   ...and in the display callback, after the frame and before the swap:
//   GLUI_Master.draw();
//
// A docked panel is an opaque column at the right edge of the main window, as
// tall as the window; a floating window is an opaque box at a fixed place in
// the main window, as tall as its controls need (only its title bar while
// collapsed) but never reaching past the main window's bottom edge. Either,
// when shorter than its controls, scrolls them with the wheel (a floating
// window's under its title bar, which stays) and shows a scroll bar
// GLUI_SCROLLBAR_WIDTH wide at its right edge, within the rows' inset. Both
// are drawn over the finished picture. Every control sits at
// a fixed place (see the layout below), so a test can find it on screen with
// control_rect() without running the program.
//
// Event routing. The main window's mouse, motion and key events reach the
// toolkit first:
// - a press inside a toolkit window (a docked panel, or a floating window's
//   box: only its title bar while collapsed) goes to the toolkit, never to
//   the program; a press elsewhere ends the edit of a text field, if one is
//   being edited, then goes to the program's mouse function; each release
//   goes to whoever had the press;
// - keys go to the text field being edited, if any, else to the program's
//   keyboard (or special) function, wherever the pointer is;
// - motion always reaches the program's motion function, and the panel too
//   (the panel sees drags only if motion is registered through
//   set_glutMotionFunc: GLUT keeps one motion function per window).
// ImGui sees only the state of a button or key once per frame, so a press and
// its release that arrive between two frames would be lost. The toolkit keeps
// the events in order and holds back a change until a frame has seen the
// previous one: every click, however quick, is seen as a press and a release.
//
// Callbacks run only for a user's change: a spinner stepped with its -/+
// buttons, dragged (press on -/+ and move sideways: one step per 4 pixels,
// right or up increases) or typed into; a checkbox clicked; a text field whose
// edit ended (Enter, Tab, a click elsewhere) with a text other than the one it
// started with (Escape restores the text); a button released over it. Lines
// of text and plots take no input and never call back. A click
// in a field selects its whole text, so typing replaces it; a typed text that
// is not a number, or a number the control cannot hold (beyond single
// precision for a float control, beyond 32 bits for an integer one), is
// refused with a line on stderr and the old value shown.
// set_int_val and set_float_val never call back. Float controls hold single
// precision; integer controls hold 32-bit integers; checkboxes hold 0 or 1.
// Callbacks run between frames or after a frame's drawing, never inside it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// ----------------------------------------------------------------- constants

enum { GLUI_SUBWINDOW_RIGHT = 32 };                     // dock at the right edge
enum { GLUI_PANEL_NONE = 0, GLUI_PANEL_EMBOSSED = 1 };  // group without / with a titled frame
enum { GLUI_SPINNER_INT = 2, GLUI_SPINNER_FLOAT = 3 };
enum { GLUI_EDITTEXT_INT = 2, GLUI_EDITTEXT_FLOAT = 3 };

using GLUI_Update_CB = void (*)(int id);
// A callback that may carry what it works on (a lambda with captures); set
// with GLUI_Control::set_action, it is called in place of the callback.
using GLUI_Action = std::function<void(int id)>;

// -------------------------------------------------------------------- layout
//
// In pixels. Every toolkit window is GLUI_PANEL_WIDTH wide. A docked panel
// window is as tall as the main window; the first one created sits at the
// right edge, a second one to its left. A floating window has its top-left
// corner where it was created, a title bar GLUI_TITLE_BAR_HEIGHT tall across
// its top, and ends GLUI_MARGIN below its last group. Inside a window, from
// the top (below the title bar, if any): GLUI_MARGIN, then each group in
// creation order. A group's title is written into the top line of its frame;
// its first row starts GLUI_TITLE_DROP below the group's top, and each row is
// followed by the next one GLUI_ROW_PITCH - GLUI_CONTROL_HEIGHT below its
// bottom. Every control is GLUI_CONTROL_HEIGHT tall, a plot GLUI_PLOT_HEIGHT.
// The frame closes 4 below the last row's bottom, and the next group starts
// GLUI_GROUP_GAP below that line. A row is laid out between x = GLUI_INSET
// and x = GLUI_PANEL_WIDTH - GLUI_INSET (window coordinates):
//   spinner:   label | text field (GLUI_FIELD_X, GLUI_SPIN_FIELD_WIDTH) | - | +
//   text field: label | text field from GLUI_FIELD_X to the row's right end
//   checkbox:  box (GLUI_CONTROL_HEIGHT square) and its label
//   button:    GLUI_BUTTON_WIDTH wide, centred
//   text:      one line across the row
//   listbox:   label | box showing the chosen item (GLUI_FIELD_X to the row's
//              right end); while open, its items are listed under the box,
//              GLUI_CONTROL_HEIGHT apart, over whatever lies there
//   plot:      its text on a line of GLUI_PLOT_TITLE_HEIGHT; under it the
//              curve's box (GLUI_PLOT_GUTTER from the row's left end to its
//              right end, GLUI_PLOT_HEIGHT tall) with the values of its top
//              and bottom edges in the gutter beside it; under the box, on a
//              line of GLUI_PLOT_AXIS_HEIGHT, its axis: the numbers of its
//              first and last value at its two ends and the axis's name
// A group of GLUI_PANEL_NONE has no frame and no title: its rows start at the
// group's top.
enum {
    GLUI_PANEL_WIDTH = 250,
    GLUI_MARGIN = 6,
    GLUI_INSET = 14,
    GLUI_TITLE_DROP = 18,
    GLUI_ROW_PITCH = 20,
    GLUI_CONTROL_HEIGHT = 17,
    GLUI_GROUP_GAP = 4,
    GLUI_FIELD_X = 128,
    GLUI_SPIN_FIELD_WIDTH = 70,
    GLUI_SPIN_BUTTON_GAP = 2,
    GLUI_BUTTON_WIDTH = 140,
    GLUI_TITLE_BAR_HEIGHT = 19,
    GLUI_PLOT_HEIGHT = 64,
    GLUI_PLOT_TITLE_HEIGHT = 15,
    GLUI_PLOT_AXIS_HEIGHT = 16,
    GLUI_PLOT_GUTTER = 58,
    GLUI_SCROLLBAR_WIDTH = 8,
};

// Where the notices start (see GLUI_Master_Object::set_notices): at the top
// of the main window, right of the column that a floating window at x = 8
// takes; and the width of a character of the toolkit's font.
enum { GLUI_NOTICE_X = 268, GLUI_NOTICE_Y = 8, GLUI_NOTICE_MARGIN = 8, GLUI_CHAR_WIDTH = 7 };

// A rectangle in main-window pixels, origin at the top-left corner (the
// coordinates GLUT gives the mouse callbacks). Empty (w = h = 0) when absent.
struct GLUI_Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    int centre_x() const { return x + w / 2; }
    int centre_y() const { return y + h / 2; }
};

// Which part of a control control_rect() returns.
enum GLUI_Part {
    GLUI_PART_MAIN,  // the text field, the checkbox's box, the button, the line of text, the plot's
                     // curve box, the listbox's box
    GLUI_PART_DOWN,  // a spinner's "-" button
    GLUI_PART_UP,    // a spinner's "+" button
    GLUI_PART_ROW,   // the whole row, label included
};

// ------------------------------------------------------------------ controls
//
// Controls, groups and panel windows are made by the toolkit (GLUI's add_*
// calls and the master's create_glui_subwindow) and live as long as the
// master object; the program holds pointers to them.

enum GLUI_ControlKind {
    GLUI_KIND_SPINNER,
    GLUI_KIND_CHECKBOX,
    GLUI_KIND_EDITTEXT,
    GLUI_KIND_BUTTON,
    GLUI_KIND_STATICTEXT,
    GLUI_KIND_PLOT,
    GLUI_KIND_LISTBOX,
};

class GLUI_Panel;

// One control. Its value is an int or a float, by its kind and type; the
// other accessor converts (get_int_val of a float truncates toward zero).
// A line of text and a plot hold no value: they show a text (the plot over
// its curve) and, for the plot, a list of values.
// A float spinner steps by a power of ten fitting the first value it is
// given: 10^floor(log10(|v| / 4)), 0.001 for 0 (0.004 steps by 0.001, 10 by
// 1, 0.8 by 0.1); an integer spinner steps by 1.
class GLUI_Control {
public:
    void set_int_val(int value);
    void set_float_val(float value);
    int get_int_val() const;
    float get_float_val() const;

    // Values outside [low, high] are clamped, whether typed, stepped, dragged
    // or set; the current value is clamped at once (without a callback).
    void set_float_limits(float low, float high);
    void set_int_limits(int low, int high);

    // What the control was made with.
    GLUI_ControlKind kind() const;
    bool holds_float() const;  // a float spinner or text field
    const std::string& label() const;
    int id() const;
    GLUI_Update_CB callback() const;
    // Called with the control's id for a user's change, in place of the
    // callback it was made with (an empty action: the callback again).
    void set_action(GLUI_Action action);
    const GLUI_Panel* panel() const;  // its group
    // What a spinner's or text field's field shows, what a line of text
    // shows, the text over a plot's curve (empty for the others).
    const char* text() const;

    // A line of text: what it shows from now on (it starts with the name it
    // was made with, which stays its label). A plot: the text over its curve.
    // Other controls ignore it. Never calls back.
    void set_text(const char* text);
    // A plot: the values of its curve, first to last, drawn left to right
    // within its range (see set_range). Copied. Other controls ignore it.
    void set_values(const float* values, int count);
    int value_count() const;  // a plot's number of values (0 for the others)
    // A plot: the values at its bottom and top edges. Until it is given one
    // with high > low, or after one without, it runs from 0 to its largest
    // value. Other controls ignore it.
    void set_range(float low, float high);
    // A plot: a logarithmic scale (on) or a linear one (off, the start).
    // Without a range of its own, a linear plot runs from its smallest value
    // to its largest (from 0, or to 0, when they are all one value); a
    // logarithmic one from its smallest positive value to its largest,
    // values of 0 or less lying on the bottom edge. Either way it follows
    // the values it is given, and the numbers beside it say where it runs.
    void set_log_scale(bool on);
    bool log_scale() const;
    // A plot: the numbers written under its first and last value, and the
    // name written between them (until given: 1 to the number of values,
    // no name).
    void set_axis(double first, double last, const char* name);
    // The numbers a plot writes beside and under its curve, as it formats
    // them: its top and bottom edges, its axis's two ends.
    std::string top_text() const;
    std::string bottom_text() const;
    std::string axis_first_text() const;
    std::string axis_last_text() const;

    // A listbox: adds an item at the end of its list. Its value
    // (get_int_val) is the id of the chosen item: the first one added until
    // the user or set_int_val chooses another (set_int_val with an id no
    // item has changes nothing). Other controls ignore it.
    void add_item(int id, const char* text);
    // A listbox: removes every item, for a list that is made again (its
    // value stays, and the first item added afterwards becomes the value).
    void clear_items();
    int item_count() const;
    const char* item_text(int index) const;  // null outside 0 .. item_count() - 1
    // A listbox: whether its list is open (a click on its box opens it; a
    // click on an item chooses it and closes it, calling back when the
    // choice changed; a click anywhere else closes it and does nothing more).
    bool list_open() const;

    GLUI_Control(const GLUI_Control&) = delete;
    GLUI_Control& operator=(const GLUI_Control&) = delete;

protected:
    GLUI_Control() = default;
    ~GLUI_Control() = default;
};

using GLUI_Spinner = GLUI_Control;
using GLUI_Checkbox = GLUI_Control;
using GLUI_EditText = GLUI_Control;
using GLUI_Button = GLUI_Control;
using GLUI_StaticText = GLUI_Control;
using GLUI_Plot = GLUI_Control;
using GLUI_Listbox = GLUI_Control;

// A group of controls, framed and titled when embossed.
class GLUI_Panel {
public:
    const std::string& title() const;
    int type() const;  // GLUI_PANEL_EMBOSSED or GLUI_PANEL_NONE

    GLUI_Panel(const GLUI_Panel&) = delete;
    GLUI_Panel& operator=(const GLUI_Panel&) = delete;

protected:
    GLUI_Panel() = default;
    ~GLUI_Panel() = default;
};

// ------------------------------------------------------------- panel window

class GLUI {
public:
    // The window whose callbacks the control callbacks run in. The panel is
    // drawn in that window, so nothing else changes.
    void set_main_gfx_window(int window_id);

    GLUI_Panel* add_panel(const char* title, int type = GLUI_PANEL_EMBOSSED);
    // live_var must be null: controls here hold their own values. A control
    // added without a group goes into a frameless group at the end.
    GLUI_Spinner* add_spinner_to_panel(GLUI_Panel* panel, const char* label, int type, void* live_var, int id,
                                       GLUI_Update_CB callback);
    GLUI_Checkbox* add_checkbox_to_panel(GLUI_Panel* panel, const char* label, int* live_var, int id,
                                         GLUI_Update_CB callback);
    GLUI_EditText* add_edittext_to_panel(GLUI_Panel* panel, const char* label, int type, void* live_var, int id,
                                         GLUI_Update_CB callback);
    GLUI_Button* add_button_to_panel(GLUI_Panel* panel, const char* name, int id, GLUI_Update_CB callback);
    // A line of text showing `name` until set_text; `name` stays its label.
    GLUI_StaticText* add_statictext_to_panel(GLUI_Panel* panel, const char* name);
    // A line plot, empty until set_values; `name` is its label and its first
    // text.
    GLUI_Plot* add_plot_to_panel(GLUI_Panel* panel, const char* name);
    // A listbox of items added with add_item; live_var must be null.
    GLUI_Listbox* add_listbox_to_panel(GLUI_Panel* panel, const char* label, int* live_var, int id,
                                       GLUI_Update_CB callback);

    // The groups and the controls, each in creation order.
    int panel_count() const;
    int control_count() const;
    GLUI_Control* control(int index) const;  // null outside 0 .. control_count() - 1

    // Where the control with this label is (the first one, in creation order),
    // for a main window of the given size, while its window is not scrolled
    // (see above). Empty when there is no such control or part, and for
    // every control of a collapsed window.
    GLUI_Rect control_rect(const char* label, int window_width, int window_height,
                           GLUI_Part part = GLUI_PART_MAIN) const;
    // The height its controls take, from its top to GLUI_MARGIN below its
    // last group (the title bar included for a floating window). A window
    // shorter than this scrolls with the wheel, by as much as it lacks.
    int content_height() const;
    // The window's rectangle: the part of the main window that takes the
    // window's presses (only the title bar while a floating window is
    // collapsed; an open one ends at the main window's bottom edge at most).
    GLUI_Rect window_rect(int window_width, int window_height) const;

    // A floating window (made by create_glui) or a docked panel.
    bool floating() const;
    const std::string& title() const;  // a floating window's; empty for a docked one
    // A floating window's title bar; empty for a docked one. A click on it
    // collapses the window to its title bar, or expands it again.
    GLUI_Rect title_rect(int window_width, int window_height) const;
    bool collapsed() const;
    // Collapses or expands a floating window as that click would, without
    // the click (docked panels ignore it).
    void set_collapsed(bool collapsed);

    GLUI(const GLUI&) = delete;
    GLUI& operator=(const GLUI&) = delete;

protected:
    GLUI() = default;
    ~GLUI() = default;
};

// ------------------------------------------------------------ master object

struct GluiContext;  // the toolkit's state, private to its sources

class GLUI_Master_Object {
public:
    GLUI_Master_Object();
    ~GLUI_Master_Object();
    GLUI_Master_Object(const GLUI_Master_Object&) = delete;
    GLUI_Master_Object& operator=(const GLUI_Master_Object&) = delete;

    // Register the main window's callbacks through the toolkit: each installs
    // the toolkit's handler on the current GLUT window and forwards to the
    // given function (which may be null). set_glutMouseFunc also installs a
    // passive-motion handler, so that the panel follows the pointer. Before
    // glutInit, or with no current window, only the forwarding is set up
    // (the events then come through the *_event calls below).
    void set_glutKeyboardFunc(void (*f)(unsigned char key, int x, int y));
    void set_glutSpecialFunc(void (*f)(int key, int x, int y));
    void set_glutMouseFunc(void (*f)(int button, int state, int x, int y));
    void set_glutMotionFunc(void (*f)(int x, int y));
    void set_glutReshapeFunc(void (*f)(int width, int height));

    // A panel window docked in the main window; only GLUI_SUBWINDOW_RIGHT
    // is offered. Needs no GLUT or OpenGL: a test can build panels headless.
    GLUI* create_glui_subwindow(int main_window, int position);
    // A window titled `name` floating over the main window with its top-left
    // corner at (x, y) in main-window pixels ((0, 0) when negative), open;
    // no flags are offered (0). Its main window is set with
    // set_main_gfx_window. Headless like create_glui_subwindow.
    GLUI* create_glui(const char* name, long flags = 0, int x = -1, int y = -1);

    // The toolkit's windows, docked and floating, in creation order.
    int glui_count() const;
    GLUI* glui(int index) const;  // null outside 0 .. glui_count() - 1

    // Draws every window over the current frame of the main window, with its
    // OpenGL context current: the last thing before the buffer swap. Runs
    // run_frame(), then renders with the cube-map texture and texture-
    // coordinate generation off, and restores the OpenGL state it touched.
    void draw();

    // One frame of the panels without OpenGL: ImGui sees the input that
    // arrived since the last frame, the controls are laid out and handle it,
    // the callbacks of the user's changes run, then the input held back for
    // the next frame is let in. draw() calls it; tests call it directly.
    void run_frame(float seconds);

    // The control with this label in any window (the first one found, in
    // creation order); see GLUI::control_rect.
    GLUI_Rect control_rect(const char* label, int window_width, int window_height,
                           GLUI_Part part = GLUI_PART_MAIN) const;
    // Where item `index` of the listbox with this label is listed while its
    // list is open; empty when there is no such listbox or item.
    GLUI_Rect item_rect(const char* label, int index, int window_width, int window_height) const;

    // The main window's events as the installed handlers receive them, with
    // GLUT's modifier bits (GLUT_ACTIVE_SHIFT 1, CTRL 2, ALT 4). Tests call
    // these to act as a user would.
    void keyboard_event(unsigned char key, int x, int y, int modifiers = 0);
    void special_event(int key, int x, int y, int modifiers = 0);
    void mouse_event(int button, int state, int x, int y, int modifiers = 0);
    void motion_event(int x, int y);
    void passive_motion_event(int x, int y);
    void reshape_event(int width, int height);

    // The text field (or spinner field) being edited as of the last frame.
    const GLUI_Control* editing() const;

    // Notices: lines of text for a person to read over the 3-D view (the
    // program's messages), drawn with the toolkit's windows, and so never in
    // a frame captured before them. Row i (0 at the top) lies at x =
    // GLUI_NOTICE_X, y = GLUI_NOTICE_Y + i * GLUI_ROW_PITCH, GLUI_CONTROL_HEIGHT
    // tall, and reaches to GLUI_NOTICE_MARGIN left of the docked panels: an opaque
    // box of the panel's grey with the row's text, cut at its right end. They
    // take no input: a press on one goes to the 3-D view. No rows, no notice.
    void set_notices(const std::vector<std::string>& rows);
    const std::vector<std::string>& notices() const;
    GLUI_Rect notice_rect(int row, int window_width, int window_height) const;
    // How many characters fit in a row (the toolkit's font is monospaced:
    // GLUI_CHAR_WIDTH pixels a character); at least 1.
    int notice_columns(int window_width) const;

private:
    std::unique_ptr<GluiContext> context_;
};

extern GLUI_Master_Object GLUI_Master;
