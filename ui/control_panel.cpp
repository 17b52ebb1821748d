// The control panel: five framed groups down the right edge of the main
// window with every simulation constant as a spinner or checkbox, and the
// recording's frame count, turn per frame and start button. A user's change
// of a control reaches the simulation through setParameter, keyed by the
// control's id; values set by the program (the initial ones) never do.
#include "ui/control_panel.h"

#include <cfloat>
#include <string>

#include "app/globals.h"
#include "app/recording.h"
#include "ui/glui.h"

namespace {

enum class Kind { FloatSpinner, IntSpinner, Checkbox, IntField, FloatField, Button };

struct ControlRow {
    const char* group;
    const char* label;
    Kind kind;
    int id;
    float initial;
};

constexpr int kStartRecording = 9999;
constexpr int kPause = 13;

// Top to bottom, as on screen.
const ControlRow kRows[] = {
    {"Particle Settings", "Particle Radius", Kind::FloatSpinner, 18, 0.1f},
    {"Particle Settings", "Pos. Amp.", Kind::FloatSpinner, 24, 0.2f},
    {"Particle Settings", "Vel. Amp", Kind::FloatSpinner, 25, 0.01f},
    {"Main Settings", "Gravity", Kind::FloatSpinner, 0, 0.0f},
    {"Main Settings", "H", Kind::FloatSpinner, 1, 0.8f},
    {"Main Settings", "Delta T", Kind::FloatSpinner, 2, 1.0f},
    {"Main Settings", "Gamma", Kind::FloatSpinner, 3, 0.1f},
    {"Main Settings", "Sigma", Kind::FloatSpinner, 4, 0.5f},  // the simulation starts at 0.4
    {"Main Settings", "Beta", Kind::FloatSpinner, 5, 0.5f},   // likewise
    {"Main Settings", "Alpha", Kind::FloatSpinner, 6, 0.3f},
    {"Main Settings", "Kspring", Kind::FloatSpinner, 7, 0.3f},
    {"Main Settings", "K", Kind::FloatSpinner, 8, 0.004f},
    {"Main Settings", "Knear", Kind::FloatSpinner, 9, 0.01f},
    {"Main Settings", "Rho0", Kind::FloatSpinner, 10, 10.0f},
    {"Main Settings", "Cube Spacing", Kind::FloatSpinner, 11, 0.7f},
    {"Main Settings", "Rate", Kind::IntSpinner, 12, 12},
    {"Main Settings", "PAUSE", Kind::Checkbox, kPause, 0},
    {"Collision", "Enable Collision", Kind::Checkbox, 22, 0},
    {"Collision", "Sphere Radius", Kind::FloatSpinner, 19, 0.8f},
    {"Collision", "Mu", Kind::FloatSpinner, 20, 0.05f},
    {"Collision", "dStick", Kind::FloatSpinner, 21, 0.026f},
    {"Collision", "kStick", Kind::FloatSpinner, 23, 1.2f},
    {"Marching Cube Rendering", "Enable", Kind::Checkbox, 16, 0},
    {"Marching Cube Rendering", "Resolution", Kind::FloatSpinner, 14, 0.1f},
    {"Marching Cube Rendering", "Surface", Kind::FloatSpinner, 15, 1.5f},
    {"Marching Cube Rendering", "Cube Mapping", Kind::Checkbox, 17, 1},
    {"Recording", "# of Frames :", Kind::IntField, -1, 5400},
    {"Recording", "Rot Speed :", Kind::FloatField, -1, 0.067f},
    {"Recording", "Start Recording", Kind::Button, kStartRecording, 0},
};

// A time step, an interaction length, a hash cell or a surface grid step of
// 0 or less turns every particle into NaN or never ends: these spinners stop
// at a small positive value instead. The surface's sample grid grows with the
// cube of 1 / "Resolution" (hundreds of megabytes for a poured blob at 0.02),
// so that one stops higher.
struct Minimum {
    int id;
    float lowest;
};
constexpr Minimum kMinimums[] = {{1, 0.001f}, {2, 0.001f}, {11, 0.001f}, {14, 0.02f}};

GLUI* panelWindow = nullptr;
GLUI_Control* byId[26] = {};  // the value controls with a ControlId
Kind kindById[26] = {};
GLUI_EditText* framesField = nullptr;
GLUI_EditText* rotSpeedField = nullptr;

}  // namespace

void createControlPanel(int mainWindow)
{
    panelWindow = GLUI_Master.create_glui_subwindow(mainWindow, GLUI_SUBWINDOW_RIGHT);
    panelWindow->set_main_gfx_window(mainWindow);

    GLUI_Panel* group = nullptr;
    const char* groupTitle = nullptr;
    GLUI_Control* handles[sizeof kRows / sizeof kRows[0]] = {};
    int i = 0;
    for (const ControlRow& row : kRows) {
        if (!groupTitle || std::string(groupTitle) != row.group) {
            group = panelWindow->add_panel(row.group, GLUI_PANEL_EMBOSSED);
            groupTitle = row.group;
        }
        GLUI_Control* c = nullptr;
        switch (row.kind) {
        case Kind::FloatSpinner:
        case Kind::IntSpinner:
            c = panelWindow->add_spinner_to_panel(group, row.label,
                                                  row.kind == Kind::IntSpinner ? GLUI_SPINNER_INT : GLUI_SPINNER_FLOAT,
                                                  nullptr, row.id, controlCallback);
            break;
        case Kind::Checkbox:
            c = panelWindow->add_checkbox_to_panel(group, row.label, nullptr, row.id, controlCallback);
            break;
        case Kind::IntField:
        case Kind::FloatField:
            c = panelWindow->add_edittext_to_panel(group, row.label,
                                                   row.kind == Kind::IntField ? GLUI_EDITTEXT_INT : GLUI_EDITTEXT_FLOAT,
                                                   nullptr, row.id, controlCallback);
            break;
        case Kind::Button:
            panelWindow->add_button_to_panel(group, row.label, row.id, controlCallback);
            break;
        }
        handles[i++] = c;
        if (row.id >= 0 && row.id <= 25) {
            byId[row.id] = c;
            kindById[row.id] = row.kind;
        }
        if (row.kind == Kind::IntField) framesField = c;
        if (row.kind == Kind::FloatField) rotSpeedField = c;
    }

    for (const Minimum& m : kMinimums) byId[m.id]->set_float_limits(m.lowest, FLT_MAX);

    // Initial values once every control exists; they reach no callback.
    i = 0;
    for (const ControlRow& row : kRows) {
        GLUI_Control* c = handles[i++];
        if (!c) continue;
        if (row.kind == Kind::FloatSpinner || row.kind == Kind::FloatField)
            c->set_float_val(row.initial);
        else
            c->set_int_val(static_cast<int>(row.initial));
    }
}

void controlCallback(int id)
{
    if (id >= 0 && id <= 25) {
        GLUI_Control* c = byId[id];
        if (!c) return;
        const bool readsInt = kindById[id] == Kind::IntSpinner || kindById[id] == Kind::Checkbox;
        const double value = readsInt ? static_cast<double>(c->get_int_val()) : static_cast<double>(c->get_float_val());
        simulation.setParameter(id, value);
    } else if (id == kStartRecording && byId[kPause]) {
        byId[kPause]->set_int_val(0);
        simulation.setParameter(kPause, 0.0);
        startRecording(rotSpeedField->get_float_val(), framesField->get_int_val());
    }
    // Anything else, the text fields' -1 among them, is read only at "Start Recording".
}

int enableCheckboxValue() { return byId[16] ? byId[16]->get_int_val() : 0; }

int cubeMappingCheckboxValue() { return byId[17] ? byId[17]->get_int_val() : 1; }

void drawControlPanel() { GLUI_Master.draw(); }
