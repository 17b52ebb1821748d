// The Lab, built with the panel toolkit as a floating window: three lines of
// text ("Particles 144 of 256", "Springs 1203", "86 frames/s"), the plot of
// a measure over the last steps (the kinetic energy at start), "Plot" (which
// measure) and "Log", then "Reset", "Step", "Speed", "Material", the "Pool"
// and "Scene" lists with "Start", "Floor", "Tank", "Springs", "Smooth spheres",
// "Colour", "Reset view", "Export", "Export with frames", "Save" and "Load".
// The lines are rewritten in every frame from the simulation and from what
// the program measured; the buttons and the lists reach the program through
// the actions it handed in; each checkbox writes its setting and shows it.
#include "ui/lab_window.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sim/materials.h"
#include "sim/parameter_table.h"
#include "sim/scenes.h"
#include "ui/glui.h"

namespace {

enum LabId {
    LAB_RESET = 1,
    LAB_EXPORT,
    LAB_POOL,
    LAB_START,
    LAB_TOGGLE,  // a checkbox; its setting is in its LabToggle
    LAB_STEP,
    LAB_CHOICE,  // a listbox; its setting is in its LabChoice
    LAB_SAVE,
    LAB_LOAD,
    LAB_RESET_VIEW,
    LAB_MATERIAL,
};

// "Plot": the measures of the series, by their SeriesQuantity.
const std::pair<int, const char*> PLOTS[] = {
    {static_cast<int>(SeriesQuantity::KineticEnergy), "Kinetic energy"},
    {static_cast<int>(SeriesQuantity::Particles), "Particles"},
    {static_cast<int>(SeriesQuantity::Springs), "Springs"},
    {static_cast<int>(SeriesQuantity::MeanDensityError), "Density error"},
    {static_cast<int>(SeriesQuantity::LargestSpeed), "Largest speed"},
};

// "Colour": the plain look, or a quantity of each particle.
const std::pair<int, const char*> COLOURS[] = {
    {COLOUR_PLAIN, "Plain"},
    {COLOUR_SPEED, "Speed"},
    {COLOUR_DENSITY, "Density"},
    {COLOUR_SPRINGS, "Springs per particle"},
};

// "Speed": the steps per second of each item, 0 for "Full".
const std::pair<int, const char*> SPEEDS[] = {{0, "Full"}, {1, "1"}, {5, "5"}, {30, "30"}};
// "Scene": the SceneKinds by name.
const std::pair<int, const char*> SCENES[] = {{static_cast<int>(SceneKind::POUR), SCENE_NAMES[0]},
                                              {static_cast<int>(SceneKind::DROP), SCENE_NAMES[1]},
                                              {static_cast<int>(SceneKind::DAM_BREAK), SCENE_NAMES[2]},
                                              {static_cast<int>(SceneKind::STREAM), SCENE_NAMES[3]}};

// The "Load" list made again from the scenes saved now: first the prompt
// its box shows, then each scene by its file's name without folder and
// extension ("state00003"), newest first.
void fillLoadList(LabWindow& lab)
{
    lab.loadPaths = lab.actions.savedScenes ? lab.actions.savedScenes() : std::vector<std::string>{};
    lab.loadList->clear_items();
    lab.loadList->add_item(0, lab.loadPaths.empty() ? "none saved" : "pick one");
    for (size_t i = 0; i < lab.loadPaths.size(); ++i) {
        std::string name = lab.loadPaths[i];
        name = name.substr(name.find_last_of('/') + 1);
        name = name.substr(0, name.find_last_of('.'));
        lab.loadList->add_item(static_cast<int>(i + 1), name.c_str());
    }
    lab.loadList->set_int_val(0);
}

void button(LabWindow& lab, const char* label, int id, std::function<void()> LabActions::*hook)
{
    GLUI_Control* c = lab.window->add_button_to_panel(nullptr, label, id, nullptr);
    LabWindow* const self = &lab;
    c->set_action([self, hook](int) {
        if (self->actions.*hook) (self->actions.*hook)();
    });
}

// A checkbox for a setting of the LabSettings record.
void labCheckbox(LabWindow& lab, const char* label, bool LabSettings::*setting)
{
    LabToggle toggle;
    toggle.box = lab.window->add_checkbox_to_panel(nullptr, label, nullptr, LAB_TOGGLE, nullptr);
    toggle.setting = &(lab.settings->*setting);
    lab.toggles.push_back(toggle);
}

// A checkbox for a flag of the simulation's parameter table.
void parameterCheckbox(LabWindow& lab, int parameter)
{
    LabToggle toggle;
    toggle.box = lab.window->add_checkbox_to_panel(nullptr, PARAMETERS[parameter].label, nullptr, LAB_TOGGLE, nullptr);
    toggle.flag = &(lab.simulation->*PARAMETERS[parameter].flag);
    toggle.parameter = parameter;
    lab.toggles.push_back(toggle);
}

// A listbox for a setting of the LabSettings record, its items' ids the
// setting's values.
template <size_t N>
void labChoice(LabWindow& lab, const char* label, int LabSettings::*setting,
               const std::pair<int, const char*> (&items)[N])
{
    LabChoice choice;
    choice.box = lab.window->add_listbox_to_panel(nullptr, label, nullptr, LAB_CHOICE, nullptr);
    for (const auto& [id, text] : items) choice.box->add_item(id, text);
    choice.setting = &(lab.settings->*setting);
    lab.choices.push_back(choice);
}

bool toggleValue(const LabToggle& t) { return t.setting ? *t.setting : *t.flag != 0; }

}  // namespace

void createLabWindow(LabWindow& lab, int mainWindow, Simulation& simulation, LabSettings& settings,
                     const LabActions& actions)
{
    lab.simulation = &simulation;
    lab.settings = &settings;
    lab.actions = actions;
    lab.window = GLUI_Master.create_glui(LAB_TITLE, 0, LAB_X, LAB_Y);
    lab.window->set_main_gfx_window(mainWindow);
    // One frameless group; the lines' names are their labels, for finding
    // them, and are shown only until the first refresh.
    lab.particleLine = lab.window->add_statictext_to_panel(nullptr, "Particle count");
    lab.springLine = lab.window->add_statictext_to_panel(nullptr, "Spring count");
    lab.frameRateLine = lab.window->add_statictext_to_panel(nullptr, "Frame rate");
    lab.energyPlot = lab.window->add_plot_to_panel(nullptr, "Kinetic energy");
    labChoice(lab, "Plot", &LabSettings::plotQuantity, PLOTS);
    labCheckbox(lab, "Log", &LabSettings::plotLog);
    button(lab, "Reset", LAB_RESET, &LabActions::reset);
    button(lab, "Step", LAB_STEP, &LabActions::step);
    labChoice(lab, "Speed", &LabSettings::stepsPerSecond, SPEEDS);
    LabWindow* const self = &lab;
    // "Material": choosing one sets its constants at once; the box shows the
    // material the constants are, "Custom" once one was changed by hand.
    lab.materialList = lab.window->add_listbox_to_panel(nullptr, "Material", nullptr, LAB_MATERIAL, nullptr);
    for (int m = 0; m < MATERIAL_COUNT; ++m) lab.materialList->add_item(m, MATERIALS[m].name);
    lab.materialList->add_item(MATERIAL_CUSTOM, "Custom");
    lab.materialList->set_action([self](int) { applyMaterial(*self->simulation, self->materialList->get_int_val()); });
    lab.poolList = lab.window->add_listbox_to_panel(nullptr, "Pool", nullptr, LAB_POOL, nullptr);
    for (const uint32_t size : LAB_POOL_SIZES) lab.poolList->add_item(static_cast<int>(size), std::to_string(size).c_str());
    lab.poolList->set_action([self](int) {
        if (self->actions.choosePool) self->actions.choosePool(static_cast<uint32_t>(self->poolList->get_int_val()));
    });
    labChoice(lab, "Scene", &LabSettings::scene, SCENES);
    button(lab, "Start", LAB_START, &LabActions::startScene);
    parameterCheckbox(lab, PARAMETER_FLOOR);
    parameterCheckbox(lab, PARAMETER_TANK);
    labCheckbox(lab, "Springs", &LabSettings::springsShown);
    labCheckbox(lab, "Smooth spheres", &LabSettings::smoothSpheres);
    labChoice(lab, "Colour", &LabSettings::colourBy, COLOURS);
    button(lab, "Reset view", LAB_RESET_VIEW, &LabActions::resetView);
    button(lab, "Export", LAB_EXPORT, &LabActions::exportScene);
    labCheckbox(lab, "Export with frames", &LabSettings::exportWithFrames);
    button(lab, "Save", LAB_SAVE, &LabActions::saveScene);
    lab.loadList = lab.window->add_listbox_to_panel(nullptr, "Load", nullptr, LAB_LOAD, nullptr);
    fillLoadList(lab);

    // The toggles' places are fixed now: each checkbox writes its own.
    for (size_t i = 0; i < lab.toggles.size(); ++i)
        lab.toggles[i].box->set_action([self, i](int) {
            const LabToggle& t = self->toggles[i];
            const bool on = t.box->get_int_val() != 0;
            if (t.setting)
                *t.setting = on;
            else
                applyParameter(*self->simulation, t.parameter, on ? 1.0 : 0.0);
        });
    for (size_t i = 0; i < lab.choices.size(); ++i)
        lab.choices[i].box->set_action([self, i](int) {
            const LabChoice& c = self->choices[i];
            *c.setting = c.box->get_int_val();
        });
    // Choosing a scene loads it; the box goes back to its prompt, so that
    // the same scene can be chosen again.
    lab.loadList->set_action([self](int) {
        const int chosen = self->loadList->get_int_val();
        self->loadList->set_int_val(0);
        if (chosen < 1 || static_cast<size_t>(chosen) > self->loadPaths.size()) return;
        if (self->actions.loadScene) self->actions.loadScene(self->loadPaths[static_cast<size_t>(chosen) - 1]);
    });
    refreshLabWindow(lab);
}

void refreshLabWindow(LabWindow& lab)
{
    if (!lab.simulation) return;
    const LabReadings readings = lab.actions.readings ? lab.actions.readings() : LabReadings{};
    char line[64];
    std::snprintf(line, sizeof line, "Particles %zu of %u", lab.simulation->particles.size(),
                  static_cast<unsigned>(lab.simulation->maxParticles));
    lab.particleLine->set_text(line);
    std::snprintf(line, sizeof line, "Springs %zu", lab.simulation->springs.size());
    lab.springLine->set_text(line);
    std::snprintf(line, sizeof line, "%d frames/s", readings.framesPerSecond);
    lab.frameRateLine->set_text(line);

    // The chosen measure over the last steps, on a scale of the values in
    // view: the plot follows what it shows, not what has scrolled off.
    const int chosen = lab.settings ? lab.settings->plotQuantity : 0;
    const SeriesQuantity quantity =
        chosen >= 0 && chosen < static_cast<int>(SeriesQuantity::Count) ? static_cast<SeriesQuantity>(chosen)
                                                                         : SeriesQuantity::KineticEnergy;
    static std::vector<float> shown;  // reused from frame to frame
    shown.clear();
    const Series* series = readings.series;
    const size_t rows = series ? series->rows.size() : 0;
    const size_t first = rows > static_cast<size_t>(LAB_ENERGY_STEPS) ? rows - LAB_ENERGY_STEPS : 0;
    for (size_t i = first; i < rows; ++i) shown.push_back(static_cast<float>(seriesValue(series->rows[i], quantity)));
    lab.energyPlot->set_values(shown.data(), static_cast<int>(shown.size()));
    lab.energyPlot->set_log_scale(lab.settings && lab.settings->plotLog);
    if (rows > 0) {
        lab.energyPlot->set_axis(static_cast<double>(series->rows[first].step),
                                 static_cast<double>(series->rows.back().step), "step");
        std::snprintf(line, sizeof line, "%s %.3g", seriesQuantityName(quantity),
                      static_cast<double>(shown.back()));
    } else {
        lab.energyPlot->set_axis(0.0, 0.0, "step");
        std::snprintf(line, sizeof line, "%s", seriesQuantityName(quantity));
    }
    lab.energyPlot->set_text(line);

    const int material = materialShown(*lab.simulation);
    if (lab.materialList->get_int_val() != material) lab.materialList->set_int_val(material);
    if (lab.poolList->get_int_val() != static_cast<int>(lab.simulation->maxParticles))
        lab.poolList->set_int_val(static_cast<int>(lab.simulation->maxParticles));

    for (const LabToggle& t : lab.toggles) {
        const int shown = toggleValue(t) ? 1 : 0;
        if (t.box->get_int_val() != shown) t.box->set_int_val(shown);
    }
    for (const LabChoice& c : lab.choices)
        if (c.box->get_int_val() != *c.setting) c.box->set_int_val(*c.setting);

    // The folder is read as the list opens, so it lists what is there then.
    const bool open = lab.loadList->list_open();
    if (open && !lab.loadListOpen) fillLoadList(lab);
    lab.loadListOpen = open;
}
