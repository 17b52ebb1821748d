// Saved scenes as files. The number of a new file follows the highest one in
// the folder, so that a save never takes the name of an earlier one, even of
// an earlier run; the list offered for loading is read from the folder each
// time it is asked for, so that it shows files saved by this run and earlier
// ones alike.
#include "app/state_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/leftovers.h"
#include "core/report.h"
#include "platform/atomic_file.h"
#include "platform/image.h"
#include "platform/numbered_files.h"

namespace {

const NamePattern STATE_NAMES{"state", ".fluid"};

// Larger than any scene the pool can hold by far; a bigger file is not read.
constexpr std::uintmax_t LARGEST_STATE_FILE = std::uintmax_t{1} << 31;

std::string stateName(uint32_t number)
{
    char path[64];
    std::snprintf(path, sizeof path, "%s/state%05u.fluid", STATES_FOLDER, static_cast<unsigned>(number));
    return path;
}

// The number in a name "stateNNNNN.fluid" (one digit or more), or 0.
uint32_t numberOf(const std::string& name)
{
    const std::string& prefix = STATE_NAMES.prefix;
    const std::string& suffix = STATE_NAMES.suffix;
    if (name.size() < prefix.size() + 1 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return static_cast<uint32_t>(std::stoul(digits));
}

// The whole file, or false with the reason.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& reason)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error) {
        reason = error.message();
        return false;
    }
    if (!fs::is_regular_file(status)) {
        reason = "not a file";
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        reason = error.message();
        return false;
    }
    if (size > LARGEST_STATE_FILE) {
        reason = "too large to be a state file (" + std::to_string(size) + " bytes)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        reason = "cannot be read";
        return false;
    }
    return true;
}

}  // namespace

std::string saveState(const Simulation& simulation, const std::vector<StateSetting>& settings)
{
    std::string reason;
    uint32_t number = nextNumberAfterHighest(STATES_FOLDER, {STATE_NAMES});
    std::string path = stateName(number);
    if (!makeFolder(STATES_FOLDER, reason)) {
        report(path, reason);
        return "";
    }
    removeLeftovers(STATES_FOLDER);
    // A name that is taken all the same (a folder, or a file saved this
    // moment by another program) is passed over.
    std::error_code error;
    while (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
           number < std::numeric_limits<uint32_t>::max())
        path = stateName(++number);
    const std::string bytes = encodeState(simulation, settings);
    if (!writeFileAtomically(path.c_str(), bytes.data(), bytes.size(), true)) {
        report(path, withoutSubject(path, CorLastError()));
        return "";
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    return path;
}

std::vector<std::string> savedStates()
{
    namespace fs = std::filesystem;
    std::vector<std::pair<uint32_t, std::string>> found;
    std::error_code error;
    for (fs::directory_iterator it(STATES_FOLDER, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const uint32_t number = numberOf(name);
        if (number > 0 && it->is_regular_file(error)) found.emplace_back(number, std::string(STATES_FOLDER) + "/" + name);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    std::vector<std::string> paths;
    for (auto& [number, path] : found) paths.push_back(std::move(path));
    return paths;
}

bool loadState(const std::string& path, Simulation& simulation, std::vector<StateSetting>& settings)
{
    std::string bytes, reason;
    if (!readWholeFile(path, bytes, reason) || !decodeState(bytes, simulation, settings, reason)) {
        report(path, reason + "; the scene stays as it was");
        return false;
    }
    return true;
}
