// The settings a saved scene keeps, one row each: its name in the file, how
// to read it as a number and how to set it from one. Besides the camera and
// the Lab, the "Stream" scene's source: it pours particles as the scene runs. The drag under way and
// the window's size are not kept: they belong to the window of the moment.
#include "app/kept_settings.h"

#include <cmath>
#include <functional>
#include <string>

#include "app/app_context.h"

namespace {

struct KeptSetting {
    const char* name;
    std::function<double(const AppContext&)> get;
    std::function<void(AppContext&, double)> set;
};

KeptSetting angle(const char* name, double ViewState::*member)
{
    return {name, [member](const AppContext& a) { return a.view.*member; },
            [member](AppContext& a, double v) {
                if (std::isfinite(v)) a.view.*member = v;
            }};
}

KeptSetting toggle(const char* name, bool LabSettings::*member)
{
    return {name, [member](const AppContext& a) { return a.lab.*member ? 1.0 : 0.0; },
            [member](AppContext& a, double v) { a.lab.*member = v != 0.0; }};
}

KeptSetting whole(const char* name, int LabSettings::*member)
{
    return {name, [member](const AppContext& a) { return static_cast<double>(a.lab.*member); },
            [member](AppContext& a, double v) {
                if (v >= -2147483648.0 && v <= 2147483647.0) a.lab.*member = static_cast<int>(v);
            }};
}

// The "Stream" scene's source pours on from a loaded scene as it would
// have gone on pouring from the saved one.
KeptSetting streamRunning()
{
    return {"stream.running", [](const AppContext& a) { return a.stream.running ? 1.0 : 0.0; },
            [](AppContext& a, double v) { a.stream.running = v != 0.0; }};
}

KeptSetting streamWait()
{
    return {"stream.stepsToNextBurst", [](const AppContext& a) { return static_cast<double>(a.stream.stepsToNextBurst); },
            [](AppContext& a, double v) {
                if (v >= 0.0 && v <= 4294967295.0) a.stream.stepsToNextBurst = static_cast<uint32_t>(v);
            }};
}

const std::vector<KeptSetting>& rows()
{
    static const std::vector<KeptSetting> list = {
        angle("view.angleY", &ViewState::angleY),
        angle("view.angleX", &ViewState::angleX),
        toggle("lab.springsShown", &LabSettings::springsShown),
        toggle("lab.exportWithFrames", &LabSettings::exportWithFrames),
        whole("lab.stepsPerSecond", &LabSettings::stepsPerSecond),
        toggle("lab.smoothSpheres", &LabSettings::smoothSpheres),
        whole("lab.scene", &LabSettings::scene),
        whole("lab.plotQuantity", &LabSettings::plotQuantity),
        toggle("lab.plotLog", &LabSettings::plotLog),
        whole("lab.colourBy", &LabSettings::colourBy),
        streamRunning(),
        streamWait(),
    };
    return list;
}

}  // namespace

std::vector<StateSetting> keptSettings(const AppContext& app)
{
    std::vector<StateSetting> settings;
    for (const KeptSetting& row : rows()) settings.push_back({row.name, row.get(app)});
    return settings;
}

void applyKeptSettings(AppContext& app, const std::vector<StateSetting>& settings)
{
    for (const StateSetting& s : settings)
        for (const KeptSetting& row : rows())
            if (s.name == row.name) row.set(app, s.value);
}
