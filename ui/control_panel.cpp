// The control panel: five framed groups down the right edge of the main
// window with every simulation constant as a spinner or checkbox, and the
// recording's frame count, turn per frame, start and stop buttons and its
// status line. Labels, start values and lower limits come from the parameter
// table. A user's change of a control reaches the simulation through
// setParameter, keyed by the control's id; in every frame the controls are
// set to show the simulation's values, which are the only copy.
#include "ui/control_panel.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "sim/parameter_table.h"
#include "ui/glui.h"

namespace {

enum class Kind { Parameter, IntField, FloatField, Button, Text };

struct ControlRow {
    const char* group;
    Kind kind;
    int id;             // a ControlId for Kind::Parameter
    const char* label;  // the others' label; a parameter's is its table row's
    float initial;      // the text fields' start value
};

// The panel ids that name no parameter: the recording's buttons, and the
// text fields, which the callback ignores (their values are read at the
// start button's press). The status line takes no input.
constexpr int START_RECORDING_ID = 9999;
constexpr int STOP_RECORDING_ID = 9998;
constexpr int TEXT_FIELD_ID = -1;

// Top to bottom, as on screen.
const ControlRow ROWS[] = {
    {"Particle Settings", Kind::Parameter, CONTROL_PARTICLE_RADIUS, nullptr, 0},
    {"Particle Settings", Kind::Parameter, CONTROL_POS_AMP, nullptr, 0},
    {"Particle Settings", Kind::Parameter, CONTROL_VEL_AMP, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_GRAVITY, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_H, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_DT, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_GAMMA, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_SIGMA, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_BETA, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_ALPHA, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_K_SPRING, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_K, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_K_NEAR, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_RHO0, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_CUBE_SPACING, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_RATE, nullptr, 0},
    {"Main Settings", Kind::Parameter, CONTROL_PAUSED, nullptr, 0},
    {"Collision", Kind::Parameter, CONTROL_COLLISION_ENABLED, nullptr, 0},
    {"Collision", Kind::Parameter, CONTROL_SPHERE_RADIUS, nullptr, 0},
    {"Collision", Kind::Parameter, CONTROL_MU, nullptr, 0},
    {"Collision", Kind::Parameter, CONTROL_D_STICK, nullptr, 0},
    {"Collision", Kind::Parameter, CONTROL_K_STICK, nullptr, 0},
    {"Marching Cube Rendering", Kind::Parameter, CONTROL_MC_ENABLED, nullptr, 0},
    {"Marching Cube Rendering", Kind::Parameter, CONTROL_MC_RESOLUTION, nullptr, 0},
    {"Marching Cube Rendering", Kind::Parameter, CONTROL_MC_ISO_LEVEL, nullptr, 0},
    {"Marching Cube Rendering", Kind::Parameter, CONTROL_CUBE_MAPPING, nullptr, 0},
    {"Recording", Kind::IntField, TEXT_FIELD_ID, "# of Frames :", 5400},
    {"Recording", Kind::FloatField, TEXT_FIELD_ID, "Rot Speed :", 0.067f},
    {"Recording", Kind::Button, START_RECORDING_ID, "Start Recording", 0},
    {"Recording", Kind::Button, STOP_RECORDING_ID, "Stop Recording", 0},
    {"Recording", Kind::Text, TEXT_FIELD_ID, "Recording status", 0},  // the label finds it; it shows the status
};

// A control shows a real as a float, an integer or a flag as an int.
bool showsFloat(const ParameterInfo& row) { return row.type == ParameterType::Real; }

// The control shows the simulation's value; set only when it differs, so
// that a field being edited keeps its text.
void show(GLUI_Control& c, const ParameterInfo& row, const Simulation& simulation)
{
    const double value = parameterValue(simulation, row);
    if (showsFloat(row)) {
        const float shown = static_cast<float>(value);
        if (c.get_float_val() != shown && !(std::isnan(shown) && std::isnan(c.get_float_val()))) c.set_float_val(shown);
    } else if (c.get_int_val() != static_cast<int>(value)) {
        c.set_int_val(static_cast<int>(value));
    }
}

void onControl(ControlPanel& panel, int id)
{
    if (!panel.simulation) return;
    if (id >= 0 && id < CONTROL_COUNT) {
        GLUI_Control* c = panel.byId[id];
        if (!c) return;
        const double value = showsFloat(PARAMETERS[id]) ? static_cast<double>(c->get_float_val())
                                                        : static_cast<double>(c->get_int_val());
        panel.simulation->setParameter(id, value);
    } else if (id == START_RECORDING_ID) {
        panel.simulation->setParameter(CONTROL_PAUSED, 0.0);
        if (panel.byId[CONTROL_PAUSED])
            show(*panel.byId[CONTROL_PAUSED], PARAMETERS[CONTROL_PAUSED], *panel.simulation);
        if (panel.actions.startRecording)
            panel.actions.startRecording(panel.rotSpeedField->get_float_val(), panel.framesField->get_int_val());
    } else if (id == STOP_RECORDING_ID) {
        if (panel.actions.stopRecording) panel.actions.stopRecording();
    }
    // Anything else, the text fields' -1 among them, is read only at "Start Recording".
}

}  // namespace

void createControlPanel(ControlPanel& panel, int mainWindow, Simulation& simulation, const PanelActions& actions)
{
    panel.simulation = &simulation;
    panel.actions = actions;
    panel.window = GLUI_Master.create_glui_subwindow(mainWindow, GLUI_SUBWINDOW_RIGHT);
    panel.window->set_main_gfx_window(mainWindow);
    GLUI* window = panel.window;
    ControlPanel* const self = &panel;
    const GLUI_Action action = [self](int id) { onControl(*self, id); };

    GLUI_Panel* group = nullptr;
    const char* groupTitle = nullptr;
    for (const ControlRow& row : ROWS) {
        if (!groupTitle || std::string(groupTitle) != row.group) {
            group = window->add_panel(row.group, GLUI_PANEL_EMBOSSED);
            groupTitle = row.group;
        }
        GLUI_Control* c = nullptr;
        switch (row.kind) {
        case Kind::Parameter: {
            const ParameterInfo& p = PARAMETERS[row.id];
            if (p.type == ParameterType::Flag)
                c = window->add_checkbox_to_panel(group, p.label, nullptr, row.id, nullptr);
            else
                c = window->add_spinner_to_panel(group, p.label, showsFloat(p) ? GLUI_SPINNER_FLOAT : GLUI_SPINNER_INT,
                                                 nullptr, row.id, nullptr);
            panel.byId[row.id] = c;
            break;
        }
        case Kind::IntField:
        case Kind::FloatField:
            c = window->add_edittext_to_panel(group, row.label,
                                              row.kind == Kind::IntField ? GLUI_EDITTEXT_INT : GLUI_EDITTEXT_FLOAT,
                                              nullptr, row.id, nullptr);
            if (row.kind == Kind::IntField) {
                c->set_int_val(static_cast<int>(row.initial));
                panel.framesField = c;
            } else {
                c->set_float_val(row.initial);
                panel.rotSpeedField = c;
            }
            break;
        case Kind::Button: c = window->add_button_to_panel(group, row.label, row.id, nullptr); break;
        case Kind::Text: panel.statusLine = window->add_statictext_to_panel(group, row.label); break;
        }
        if (c) c->set_action(action);
    }

    // The first value a spinner is given fixes its step: the table's start
    // value, as the panel has always stepped. Then the limits, then the
    // simulation's own values; none of this reaches a callback.
    for (int id = 0; id < CONTROL_COUNT; ++id) {
        GLUI_Control* c = panel.byId[id];
        if (!c) continue;
        const ParameterInfo& p = PARAMETERS[id];
        if (showsFloat(p)) {
            c->set_float_val(static_cast<float>(p.start));
            if (p.lowest > -FLT_MAX) c->set_float_limits(static_cast<float>(p.lowest), FLT_MAX);
        } else {
            c->set_int_val(static_cast<int>(p.start));
        }
    }
    refreshControlPanel(panel);
}

void refreshControlPanel(ControlPanel& panel)
{
    if (!panel.simulation) return;
    for (int id = 0; id < CONTROL_COUNT; ++id)
        if (panel.byId[id]) show(*panel.byId[id], PARAMETERS[id], *panel.simulation);
    if (panel.statusLine)
        panel.statusLine->set_text(panel.actions.recordingStatus ? panel.actions.recordingStatus().c_str() : "");
}
