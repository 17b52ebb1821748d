// The toolkit's API and its value model: making windows, groups and
// controls, and what a control holds. A float control holds a single-
// precision value, an integer control a 32-bit integer, a checkbox 0 or 1;
// every value is clamped to the control's limits, and a spinner's or field's
// text is the value written out. A field takes every character typed, and
// its text, however long, becomes a value only when the edit ends and it
// reads whole as a number the control holds (else it is refused whole,
// with a line naming the field); a user's change calls the control back,
// after the frame when it happened during one, a value set by the program
// never does. Lines of text and plots hold no value, only what they show.
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <limits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/report.h"
#include "ui/glui.h"
#include "ui/glui_context.h"

GLUI_Master_Object GLUI_Master;

namespace {

int toInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);  // toward zero
}

// Doubles from here on (in magnitude) round to infinity as floats: the
// midpoint between FLT_MAX and 2^128, which rounds to the even 2^128.
constexpr double FLOAT_OVERFLOW = 0x1.ffffffp+127;

// A number, blanks around it allowed, read whole however long it is. One
// beyond a double's range reads as an infinity (which no control holds),
// one too small for it as 0 or close.
bool parseNumber(const char* text, double* out)
{
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || std::isnan(v) || (std::isinf(v) && errno != ERANGE)) return false;  // "nan", "inf"
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    *out = v;
    return true;
}

// Whether the control's type holds the typed number: a float control takes
// any number that stays finite in single precision (one too small becomes
// 0), an integer control a whole number of 32 bits, written with an
// exponent or not ("1e3" is 1000); a fraction is no whole number.
bool typeHolds(const GluiControl& c, double v)
{
    if (c.holdsFloat) return std::fabs(v) < FLOAT_OVERFLOW;
    return v == std::trunc(v) && v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX);
}

// The first value given to a spinner fixes its step.
void fitStep(GluiControl& c, double value)
{
    if (c.kind == GLUI_KIND_SPINNER && c.step == 0.0) c.step = c.holdsFloat ? stepFor(value) : 1.0;
}

// Adds a control to its group (a frameless group at the end when none is given).
GluiControl* addControl(GluiWindow& window, GLUI_Panel* group, GLUI_ControlKind kind, bool holdsFloat,
                        const char* label, const void* liveVar, int id, GLUI_Update_CB callback)
{
    if (liveVar)
        report(std::string("panel control \"") + (label ? label : "") + "\"",
               "live variables are not supported; the control keeps its own value");
    if (!group) {
        if (window.panels.empty() || window.panels.back()->type != GLUI_PANEL_NONE)
            window.add_panel("", GLUI_PANEL_NONE);
        group = window.panels.back().get();
    }
    GluiPanel& panel = recordOf(*group);
    window.controls.push_back(std::make_unique<GluiControl>());
    GluiControl* c = window.controls.back().get();
    c->kind = kind;
    c->holdsFloat = holdsFloat;
    c->label = label ? label : "";
    c->id = id;
    c->callback = callback;
    c->panel = &panel;
    if (kind == GLUI_KIND_SPINNER && !holdsFloat) c->step = 1.0;
    if (kind == GLUI_KIND_STATICTEXT || kind == GLUI_KIND_PLOT) c->shown = c->label;
    formatText(*c);
    panel.controls.push_back(c);
    layOut(window);
    return c;
}

// A control that holds a value a user can change (every kind but the
// button, the line of text and the plot).
bool holdsValue(const GluiControl& c)
{
    return c.kind == GLUI_KIND_SPINNER || c.kind == GLUI_KIND_CHECKBOX || c.kind == GLUI_KIND_EDITTEXT ||
           c.kind == GLUI_KIND_LISTBOX;
}

}  // namespace

// ------------------------------------------------------------ value model

bool hasText(const GluiControl& c) { return c.kind == GLUI_KIND_SPINNER || c.kind == GLUI_KIND_EDITTEXT; }

double valueOf(const GluiControl& c) { return c.holdsFloat ? c.floatVal : c.intVal; }

void formatText(GluiControl& c)
{
    if (!hasText(c)) return;
    char text[32];
    if (c.holdsFloat)
        std::snprintf(text, sizeof text, "%g", static_cast<double>(c.floatVal));
    else
        std::snprintf(text, sizeof text, "%d", c.intVal);
    c.text = text;
}

void store(GluiControl& c, double v)
{
    if (!std::isnan(v)) v = std::min(std::max(v, c.low), c.high);
    if (c.kind == GLUI_KIND_LISTBOX) {  // only the id of one of its items
        const int id = toInt(v);
        for (const auto& item : c.items) {
            if (item.first != id) continue;
            c.intVal = id;
            c.floatVal = static_cast<float>(id);
        }
        return;
    }
    if (c.kind == GLUI_KIND_CHECKBOX) {
        c.intVal = v != 0.0 ? 1 : 0;
        c.floatVal = static_cast<float>(c.intVal);
    } else if (c.holdsFloat) {
        c.floatVal = static_cast<float>(v);
        c.intVal = toInt(c.floatVal);
    } else {
        c.intVal = toInt(v);
        c.floatVal = static_cast<float>(c.intVal);
    }
    assert((c.kind != GLUI_KIND_CHECKBOX || c.intVal == 0 || c.intVal == 1) && "toolkit: a checkbox holds 0 or 1");
    formatText(c);
}

// A power of ten about a quarter of the value or less: 0.004 -> 0.001, 10 -> 1.
double stepFor(double v)
{
    const double a = std::fabs(v) / 4.0;
    if (!(a > 0.0) || !std::isfinite(a)) return 0.001;
    return std::pow(10.0, std::floor(std::log10(a) + 1e-6));
}

void GluiContext::fire(GluiControl& c)
{
    if (inFrame)
        fired.push_back(&c);
    else
        callBack(c);
}

void GluiContext::changeValue(GluiControl& c, double value)
{
    const int oldInt = c.intVal;
    const float oldFloat = c.floatVal;
    store(c, value);
    if (c.intVal != oldInt || c.floatVal != oldFloat) fire(c);
}

// A typed value takes effect when the edit ends, and only if the text changed.
// A text that is not a number, or a number the control's type cannot hold,
// is refused: the field shows the old value again, and stderr says why.
void GluiContext::commitEdit(GluiControl& c)
{
    assert(hasText(c) && "toolkit: only a field with a text can commit an edit");
    if (c.text == c.editStartText) return;
    double value = 0.0;
    const char* refusal = nullptr;
    if (!parseNumber(c.text.c_str(), &value))
        refusal = c.holdsFloat ? "number" : "whole number";
    else if (!typeHolds(c, value))
        refusal = c.holdsFloat ? "single-precision number" : "32-bit whole number";
    if (refusal) {
        const std::string typed = c.text;
        formatText(c);
        report("\"" + c.label + "\"", "\"" + typed + "\" is not a " + refusal + "; it stays " + c.text);
        return;
    }
    // A float field takes the number rounded once, straight to single
    // precision, not by way of a double.
    if (c.holdsFloat) value = static_cast<double>(std::strtof(c.text.c_str(), nullptr));
    store(c, value);
    fire(c);
}

// ------------------------------------------------------------------ controls

void GLUI_Control::set_int_val(int value)
{
    GluiControl& c = recordOf(*this);
    if (!holdsValue(c)) return;
    fitStep(c, value);
    store(c, value);
}

void GLUI_Control::set_float_val(float value)
{
    GluiControl& c = recordOf(*this);
    if (!holdsValue(c)) return;
    fitStep(c, value);
    store(c, value);
}

int GLUI_Control::get_int_val() const { return recordOf(*this).intVal; }

float GLUI_Control::get_float_val() const
{
    const GluiControl& c = recordOf(*this);
    return c.holdsFloat ? c.floatVal : static_cast<float>(c.intVal);
}

void GLUI_Control::set_float_limits(float lowest, float highest)
{
    GluiControl& c = recordOf(*this);
    if (!holdsValue(c)) return;
    c.low = lowest;
    c.high = highest;
    store(c, valueOf(c));
}

void GLUI_Control::set_int_limits(int lowest, int highest)
{
    GluiControl& c = recordOf(*this);
    if (!holdsValue(c)) return;
    c.low = lowest;
    c.high = highest;
    store(c, valueOf(c));
}

GLUI_ControlKind GLUI_Control::kind() const { return recordOf(*this).kind; }
bool GLUI_Control::holds_float() const { return recordOf(*this).holdsFloat; }
const std::string& GLUI_Control::label() const { return recordOf(*this).label; }
int GLUI_Control::id() const { return recordOf(*this).id; }
GLUI_Update_CB GLUI_Control::callback() const { return recordOf(*this).callback; }
void GLUI_Control::set_action(GLUI_Action action) { recordOf(*this).action = std::move(action); }
const GLUI_Panel* GLUI_Control::panel() const { return recordOf(*this).panel; }
const char* GLUI_Control::text() const
{
    const GluiControl& c = recordOf(*this);
    return c.kind == GLUI_KIND_STATICTEXT || c.kind == GLUI_KIND_PLOT ? c.shown.c_str() : c.text.c_str();
}

void GLUI_Control::set_text(const char* text)
{
    GluiControl& c = recordOf(*this);
    if (c.kind == GLUI_KIND_STATICTEXT || c.kind == GLUI_KIND_PLOT) c.shown = text ? text : "";
}

void GLUI_Control::set_values(const float* values, int count)
{
    GluiControl& c = recordOf(*this);
    if (c.kind != GLUI_KIND_PLOT) return;
    if (!values || count < 0) count = 0;
    c.values.assign(values, values + count);
}

int GLUI_Control::value_count() const { return static_cast<int>(recordOf(*this).values.size()); }

void GLUI_Control::set_range(float low, float high)
{
    GluiControl& c = recordOf(*this);
    if (c.kind != GLUI_KIND_PLOT) return;
    c.rangeLow = low;
    c.rangeHigh = high;
}

void GLUI_Control::set_log_scale(bool on)
{
    GluiControl& c = recordOf(*this);
    if (c.kind == GLUI_KIND_PLOT) c.logScale = on;
}

bool GLUI_Control::log_scale() const { return recordOf(*this).logScale; }

void GLUI_Control::set_axis(double first, double last, const char* name)
{
    GluiControl& c = recordOf(*this);
    if (c.kind != GLUI_KIND_PLOT) return;
    c.axisGiven = true;
    c.axisFirst = first;
    c.axisLast = last;
    c.axisName = name ? name : "";
}

std::string GLUI_Control::top_text() const
{
    const GluiControl& c = recordOf(*this);
    return c.kind == GLUI_KIND_PLOT ? plotNumber(plotScale(c).highValue) : std::string();
}

std::string GLUI_Control::bottom_text() const
{
    const GluiControl& c = recordOf(*this);
    return c.kind == GLUI_KIND_PLOT ? plotNumber(plotScale(c).lowValue) : std::string();
}

std::string GLUI_Control::axis_first_text() const
{
    const GluiControl& c = recordOf(*this);
    if (c.kind != GLUI_KIND_PLOT) return {};
    return plotNumber(c.axisGiven ? c.axisFirst : 1.0);
}

std::string GLUI_Control::axis_last_text() const
{
    const GluiControl& c = recordOf(*this);
    if (c.kind != GLUI_KIND_PLOT) return {};
    return plotNumber(c.axisGiven ? c.axisLast : static_cast<double>(c.values.size()));
}

void GLUI_Control::add_item(int id, const char* text)
{
    GluiControl& c = recordOf(*this);
    if (c.kind != GLUI_KIND_LISTBOX) return;
    c.items.emplace_back(id, text ? text : "");
    if (c.items.size() == 1) {
        c.intVal = id;
        c.floatVal = static_cast<float>(id);
    }
}

void GLUI_Control::clear_items()
{
    GluiControl& c = recordOf(*this);
    if (c.kind == GLUI_KIND_LISTBOX) c.items.clear();
}

int GLUI_Control::item_count() const { return static_cast<int>(recordOf(*this).items.size()); }

const char* GLUI_Control::item_text(int index) const
{
    const GluiControl& c = recordOf(*this);
    if (index < 0 || index >= item_count()) return nullptr;
    return c.items[static_cast<size_t>(index)].second.c_str();
}

bool GLUI_Control::list_open() const { return recordOf(*this).listOpen; }

// ----------------------------------------------------------------- plot scale

PlotScale plotScale(const GluiControl& c)
{
    PlotScale s;
    if (c.rangeHigh > c.rangeLow) {
        s.lowValue = c.rangeLow;
        s.highValue = c.rangeHigh;
    } else {
        // The values' own extent: NaNs and infinities are left out.
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (float v : c.values) {
            if (!std::isfinite(v) || (c.logScale && !(v > 0.0f))) continue;
            low = std::min(low, static_cast<double>(v));
            high = std::max(high, static_cast<double>(v));
        }
        if (!(low <= high)) {  // nothing to scale by
            low = c.logScale ? 0.1 : 0.0;
            high = 1.0;
        }
        if (!(high > low)) {
            // One value: on a linear scale, room from 0 (or to 0 for a
            // negative one); on a logarithmic one, a decade below it.
            if (c.logScale) {
                low = high / 10.0;
            } else {
                low = std::min(low, 0.0);
                high = std::max(high, 0.0);
                if (high == low) high = low + 1.0;
            }
        }
        s.lowValue = low;
        s.highValue = high;
    }
    if (c.logScale && !(s.lowValue > 0.0)) s.lowValue = s.highValue > 0.0 ? s.highValue / 10.0 : 0.1;
    if (c.logScale && !(s.highValue > s.lowValue)) s.highValue = s.lowValue * 10.0;
    s.low = static_cast<float>(c.logScale ? std::log10(s.lowValue) : s.lowValue);
    s.high = static_cast<float>(c.logScale ? std::log10(s.highValue) : s.highValue);
    return s;
}

std::string plotNumber(double value)
{
    char text[32];
    // Whole numbers (counts, steps) whole; others with three digits.
    if (value == std::floor(value) && std::fabs(value) < 1e7)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

const std::string& GLUI_Panel::title() const { return recordOf(*this).title; }
int GLUI_Panel::type() const { return recordOf(*this).type; }

// -------------------------------------------------------------- panel window

void GLUI::set_main_gfx_window(int window_id) { recordOf(*this).mainGfxWindow = window_id; }

GLUI_Panel* GLUI::add_panel(const char* title, int type)
{
    GluiWindow& window = recordOf(*this);
    window.panels.push_back(std::make_unique<GluiPanel>());
    GluiPanel* panel = window.panels.back().get();
    panel->title = title ? title : "";
    panel->type = type == GLUI_PANEL_NONE ? GLUI_PANEL_NONE : GLUI_PANEL_EMBOSSED;
    layOut(window);
    return panel;
}

GLUI_Spinner* GLUI::add_spinner_to_panel(GLUI_Panel* panel, const char* label, int type, void* live_var, int id,
                                         GLUI_Update_CB callback)
{
    return addControl(recordOf(*this), panel, GLUI_KIND_SPINNER, type != GLUI_SPINNER_INT, label, live_var, id,
                      callback);
}

GLUI_Checkbox* GLUI::add_checkbox_to_panel(GLUI_Panel* panel, const char* label, int* live_var, int id,
                                           GLUI_Update_CB callback)
{
    return addControl(recordOf(*this), panel, GLUI_KIND_CHECKBOX, false, label, live_var, id, callback);
}

GLUI_EditText* GLUI::add_edittext_to_panel(GLUI_Panel* panel, const char* label, int type, void* live_var, int id,
                                           GLUI_Update_CB callback)
{
    return addControl(recordOf(*this), panel, GLUI_KIND_EDITTEXT, type != GLUI_EDITTEXT_INT, label, live_var, id,
                      callback);
}

GLUI_Button* GLUI::add_button_to_panel(GLUI_Panel* panel, const char* name, int id, GLUI_Update_CB callback)
{
    return addControl(recordOf(*this), panel, GLUI_KIND_BUTTON, false, name, nullptr, id, callback);
}

GLUI_StaticText* GLUI::add_statictext_to_panel(GLUI_Panel* panel, const char* name)
{
    return addControl(recordOf(*this), panel, GLUI_KIND_STATICTEXT, false, name, nullptr, -1, nullptr);
}

GLUI_Plot* GLUI::add_plot_to_panel(GLUI_Panel* panel, const char* name)
{
    return addControl(recordOf(*this), panel, GLUI_KIND_PLOT, false, name, nullptr, -1, nullptr);
}

GLUI_Listbox* GLUI::add_listbox_to_panel(GLUI_Panel* panel, const char* label, int* live_var, int id,
                                         GLUI_Update_CB callback)
{
    return addControl(recordOf(*this), panel, GLUI_KIND_LISTBOX, false, label, live_var, id, callback);
}

int GLUI::panel_count() const { return static_cast<int>(recordOf(*this).panels.size()); }

int GLUI::control_count() const { return static_cast<int>(recordOf(*this).controls.size()); }

GLUI_Control* GLUI::control(int index) const
{
    const GluiWindow& window = recordOf(*this);
    if (index < 0 || index >= control_count()) return nullptr;
    return window.controls[static_cast<size_t>(index)].get();
}

bool GLUI::floating() const { return recordOf(*this).floating; }
const std::string& GLUI::title() const { return recordOf(*this).title; }
bool GLUI::collapsed() const { return recordOf(*this).collapsed; }

void GLUI::set_collapsed(bool collapsed)
{
    GluiWindow& window = recordOf(*this);
    if (window.floating) window.collapsed = collapsed;
}

// ------------------------------------------------------------ master object

GLUI_Master_Object::GLUI_Master_Object() : context_(std::make_unique<GluiContext>()) {}

GLUI_Master_Object::~GLUI_Master_Object() { context_->destroyImGui(); }

GLUI* GLUI_Master_Object::create_glui_subwindow(int main_window, int position)
{
    if (position != GLUI_SUBWINDOW_RIGHT)
        report("panel sub-window position " + std::to_string(position), "not offered; docking at the right edge");
    if (!context_->imgui) context_->createImGui();
    int docked = 0;
    for (const auto& w : context_->windows) docked += w->floating ? 0 : 1;
    context_->windows.push_back(std::make_unique<GluiWindow>());
    GluiWindow* window = context_->windows.back().get();
    window->mainGfxWindow = main_window;
    window->number = static_cast<int>(context_->windows.size()) - 1;
    window->dockIndex = docked;
    layOut(*window);
    return window;
}

GLUI* GLUI_Master_Object::create_glui(const char* name, long flags, int x, int y)
{
    if (flags != 0) report("floating window flags " + std::to_string(flags), "none are offered; ignored");
    if (!context_->imgui) context_->createImGui();
    context_->windows.push_back(std::make_unique<GluiWindow>());
    GluiWindow* window = context_->windows.back().get();
    window->number = static_cast<int>(context_->windows.size()) - 1;
    window->floating = true;
    window->title = name ? name : "";
    window->x = x < 0 ? 0 : x;
    window->y = y < 0 ? 0 : y;
    layOut(*window);
    return window;
}

int GLUI_Master_Object::glui_count() const { return static_cast<int>(context_->windows.size()); }

GLUI* GLUI_Master_Object::glui(int index) const
{
    if (index < 0 || index >= glui_count()) return nullptr;
    return context_->windows[static_cast<size_t>(index)].get();
}

const GLUI_Control* GLUI_Master_Object::editing() const { return context_->editing; }
