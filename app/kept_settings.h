// The program's settings that a saved scene keeps beside the simulation:
// the camera's angles and the Lab's own settings, each under a name of its
// own in the state file. A new Lab setting that a scene should keep is one
// row in kept_settings.cpp.
#pragma once

#include <vector>

#include "sim/state_file.h"

struct AppContext;

// The settings as they stand, by name.
std::vector<StateSetting> keptSettings(const AppContext& app);

// Sets each setting named in `settings`; one the program does not know is
// passed over, and one the list does not name stays as it is.
void applyKeptSettings(AppContext& app, const std::vector<StateSetting>& settings);
