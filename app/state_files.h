// Saved scenes as files: the Lab's "Save" and "Load". The bytes come from
// the simulation (sim/state_file.h); here they become files in the folder
// "states" of the folder the program was started in, numbered
// states/state00001.fluid, 00002, ... Each is written whole under its name
// or not at all and reaches the disk before it takes its name; its name is
// printed on stdout once written. A file that cannot be written or read, or
// that is refused, is named on stderr with the reason in one line, and the
// scene stays as it was.
#pragma once

#include <string>
#include <vector>

#include "sim/state_file.h"

class Simulation;

// The folder saved scenes go to and the names they take.
constexpr const char* STATES_FOLDER = "states";

// "Save": writes the scene and the settings to the next free number after
// the highest in the folder; an existing file is never replaced. The name
// written, or an empty string when the save failed.
std::string saveState(const Simulation& simulation, const std::vector<StateSetting>& settings);

// The saved scenes that can be loaded, newest (highest number) first, as
// paths ("states/state00002.fluid").
std::vector<std::string> savedStates();

// "Load": replaces the scene by the one in `path` and `settings` by the
// settings kept with it. False, with one line on stderr, when the file
// cannot be read or is refused; nothing changes then.
bool loadState(const std::string& path, Simulation& simulation, std::vector<StateSetting>& settings);
