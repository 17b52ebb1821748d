// The control panel: five framed groups down the right edge of the main
// window with every simulation constant as a spinner or checkbox, and the
// recording's frame count, turn per frame, start and stop buttons and its
// status line. A user's change
// of a control reaches the simulation through setParameter, keyed by the
// control's id; values set by the program (the initial ones) never do.
#include "ui/control_panel.h"

#include <cfloat>
#include <string>

#include "ui/glui.h"

namespace {

enum class Kind { FloatSpinner, IntSpinner, Checkbox, IntField, FloatField, Button, Text };

struct ControlRow {
    const char* group;
    const char* label;
    Kind kind;
    int id;
    float initial;
};

// The panel ids that name no parameter: the recording's buttons, and the
// text fields, which the callback ignores (their values are read at the
// start button's press). The status line takes no input.
constexpr int START_RECORDING_ID = 9999;
constexpr int STOP_RECORDING_ID = 9998;
constexpr int TEXT_FIELD_ID = -1;

// Top to bottom, as on screen.
const ControlRow ROWS[] = {
    {"Particle Settings", "Particle Radius", Kind::FloatSpinner, CONTROL_PARTICLE_RADIUS, 0.1f},
    {"Particle Settings", "Pos. Amp.", Kind::FloatSpinner, CONTROL_POS_AMP, 0.2f},
    {"Particle Settings", "Vel. Amp", Kind::FloatSpinner, CONTROL_VEL_AMP, 0.01f},
    {"Main Settings", "Gravity", Kind::FloatSpinner, CONTROL_GRAVITY, 0.0f},
    {"Main Settings", "H", Kind::FloatSpinner, CONTROL_H, 0.8f},
    {"Main Settings", "Delta T", Kind::FloatSpinner, CONTROL_DT, 1.0f},
    {"Main Settings", "Gamma", Kind::FloatSpinner, CONTROL_GAMMA, 0.1f},
    {"Main Settings", "Sigma", Kind::FloatSpinner, CONTROL_SIGMA, 0.4f},  // what the simulation starts with
    {"Main Settings", "Beta", Kind::FloatSpinner, CONTROL_BETA, 0.4f},
    {"Main Settings", "Alpha", Kind::FloatSpinner, CONTROL_ALPHA, 0.3f},
    {"Main Settings", "Kspring", Kind::FloatSpinner, CONTROL_K_SPRING, 0.3f},
    {"Main Settings", "K", Kind::FloatSpinner, CONTROL_K, 0.004f},
    {"Main Settings", "Knear", Kind::FloatSpinner, CONTROL_K_NEAR, 0.01f},
    {"Main Settings", "Rho0", Kind::FloatSpinner, CONTROL_RHO0, 10.0f},
    {"Main Settings", "Cube Spacing", Kind::FloatSpinner, CONTROL_CUBE_SPACING, 0.7f},
    {"Main Settings", "Rate", Kind::IntSpinner, CONTROL_RATE, 12},
    {"Main Settings", "PAUSE", Kind::Checkbox, CONTROL_PAUSED, 0},
    {"Collision", "Enable Collision", Kind::Checkbox, CONTROL_COLLISION_ENABLED, 0},
    {"Collision", "Sphere Radius", Kind::FloatSpinner, CONTROL_SPHERE_RADIUS, 0.8f},
    {"Collision", "Mu", Kind::FloatSpinner, CONTROL_MU, 0.05f},
    {"Collision", "dStick", Kind::FloatSpinner, CONTROL_D_STICK, 0.026f},
    {"Collision", "kStick", Kind::FloatSpinner, CONTROL_K_STICK, 1.2f},
    {"Marching Cube Rendering", "Enable", Kind::Checkbox, CONTROL_MC_ENABLED, 0},
    {"Marching Cube Rendering", "Resolution", Kind::FloatSpinner, CONTROL_MC_RESOLUTION, 0.1f},
    {"Marching Cube Rendering", "Surface", Kind::FloatSpinner, CONTROL_MC_ISO_LEVEL, 1.5f},
    {"Marching Cube Rendering", "Cube Mapping", Kind::Checkbox, CONTROL_CUBE_MAPPING, 1},
    {"Recording", "# of Frames :", Kind::IntField, TEXT_FIELD_ID, 5400},
    {"Recording", "Rot Speed :", Kind::FloatField, TEXT_FIELD_ID, 0.067f},
    {"Recording", "Start Recording", Kind::Button, START_RECORDING_ID, 0},
    {"Recording", "Stop Recording", Kind::Button, STOP_RECORDING_ID, 0},
    {"Recording", "Recording status", Kind::Text, TEXT_FIELD_ID, 0},  // the label finds it; it shows the status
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
constexpr Minimum MINIMUMS[] = {
    {CONTROL_H, 0.001f}, {CONTROL_DT, 0.001f}, {CONTROL_CUBE_SPACING, 0.001f}, {CONTROL_MC_RESOLUTION, 0.02f}};

GLUI* panelWindow = nullptr;
Simulation* panelSimulation = nullptr;
PanelActions panelActions;
GLUI_Control* byId[CONTROL_COUNT] = {};  // the value controls with a ControlId
Kind kindById[CONTROL_COUNT] = {};
GLUI_EditText* framesField = nullptr;
GLUI_EditText* rotSpeedField = nullptr;
GLUI_StaticText* statusLine = nullptr;

}  // namespace

void createControlPanel(int mainWindow, Simulation& simulation, const PanelActions& actions)
{
    panelSimulation = &simulation;
    panelActions = actions;
    panelWindow = GLUI_Master.create_glui_subwindow(mainWindow, GLUI_SUBWINDOW_RIGHT);
    panelWindow->set_main_gfx_window(mainWindow);

    GLUI_Panel* group = nullptr;
    const char* groupTitle = nullptr;
    GLUI_Control* handles[sizeof ROWS / sizeof ROWS[0]] = {};
    int i = 0;
    for (const ControlRow& row : ROWS) {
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
        case Kind::Button: panelWindow->add_button_to_panel(group, row.label, row.id, controlCallback); break;
        case Kind::Text: statusLine = panelWindow->add_statictext_to_panel(group, row.label); break;
        }
        handles[i++] = c;
        if (row.id >= 0 && row.id < CONTROL_COUNT) {
            byId[row.id] = c;
            kindById[row.id] = row.kind;
        }
        if (row.kind == Kind::IntField) framesField = c;
        if (row.kind == Kind::FloatField) rotSpeedField = c;
    }

    for (const Minimum& m : MINIMUMS) byId[m.id]->set_float_limits(m.lowest, FLT_MAX);

    // Initial values once every control exists; they reach no callback.
    i = 0;
    for (const ControlRow& row : ROWS) {
        GLUI_Control* c = handles[i++];
        if (!c || row.kind == Kind::Text) continue;
        if (row.kind == Kind::FloatSpinner || row.kind == Kind::FloatField)
            c->set_float_val(row.initial);
        else
            c->set_int_val(static_cast<int>(row.initial));
    }
    refreshControlPanel();
}

void controlCallback(int id)
{
    if (!panelSimulation) return;
    if (id >= 0 && id < CONTROL_COUNT) {
        GLUI_Control* c = byId[id];
        if (!c) return;
        const bool readsInt = kindById[id] == Kind::IntSpinner || kindById[id] == Kind::Checkbox;
        const double value = readsInt ? static_cast<double>(c->get_int_val()) : static_cast<double>(c->get_float_val());
        panelSimulation->setParameter(id, value);
    } else if (id == START_RECORDING_ID && byId[CONTROL_PAUSED]) {
        byId[CONTROL_PAUSED]->set_int_val(0);
        panelSimulation->setParameter(CONTROL_PAUSED, 0.0);
        if (panelActions.startRecording)
            panelActions.startRecording(rotSpeedField->get_float_val(), framesField->get_int_val());
    } else if (id == STOP_RECORDING_ID) {
        if (panelActions.stopRecording) panelActions.stopRecording();
    }
    // Anything else, the text fields' -1 among them, is read only at "Start Recording".
}

int enableCheckboxValue() { return byId[CONTROL_MC_ENABLED] ? byId[CONTROL_MC_ENABLED]->get_int_val() : 0; }

int cubeMappingCheckboxValue() { return byId[CONTROL_CUBE_MAPPING] ? byId[CONTROL_CUBE_MAPPING]->get_int_val() : 1; }

void refreshControlPanel()
{
    if (statusLine) statusLine->set_text(panelActions.recordingStatus ? panelActions.recordingStatus().c_str() : "");
}
