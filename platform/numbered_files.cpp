// Finding the next free number in a folder and moving an earlier run's files
// aside (numbered_files.h). The folder is read once per call; the sub-folder
// for the earlier files is made with mkdir, which fails when the name is
// taken, so two programs moving at once never share one.
#include "platform/numbered_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The largest number written with digits alone that counts here.
const uint32_t LARGEST_NUMBER = 999999999;

bool matches(const std::string& name, const NamePattern& pattern)
{
    return !name.empty() && name[0] != '.' && name.size() >= pattern.prefix.size() + pattern.suffix.size() &&
           name.compare(0, pattern.prefix.size(), pattern.prefix) == 0 &&
           name.compare(name.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) == 0;
}

// The number of PREFIX + digits + SUFFIX, or false for any other name.
bool numberIn(const std::string& name, const NamePattern& pattern, uint32_t& number)
{
    if (!matches(name, pattern)) return false;
    const size_t first = pattern.prefix.size(), end = name.size() - pattern.suffix.size();
    if (end <= first || end - first > 9) return false;
    uint32_t value = 0;
    for (size_t i = first; i < end; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        value = value * 10 + static_cast<uint32_t>(name[i] - '0');
    }
    number = value;
    return true;
}

// The entries of `folder`; false with errno set when it cannot be read.
bool namesIn(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    errno = 0;
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    const int error = errno;
    closedir(dir);
    errno = error;
    return error == 0;
}

std::string numbered(const std::string& folder, const std::string& stem, uint32_t number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(number));
    return folder + "/" + stem + "-" + digits;
}

}  // namespace

uint32_t nextNumberAfterHighest(const std::string& folder, const std::vector<NamePattern>& patterns)
{
    std::vector<std::string> names;
    namesIn(folder, names);  // a folder that cannot be read holds nothing to follow
    uint32_t highest = 0;
    for (const std::string& name : names)
        for (const NamePattern& pattern : patterns) {
            uint32_t number = 0;
            if (numberIn(name, pattern, number)) highest = std::max(highest, number);
        }
    return std::min(highest, LARGEST_NUMBER) + 1;
}

bool moveEarlierFiles(const std::string& folder, const std::vector<NamePattern>& patterns, const std::string& stem,
                      MovedFiles& moved, std::string& reason)
{
    moved = MovedFiles{};
    std::vector<std::string> names;
    if (!namesIn(folder, names)) {
        if (errno == ENOENT || errno == ENOTDIR) return true;  // no folder: nothing in it
        reason = "cannot read the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> earlier;
    for (const std::string& name : names) {
        if (std::none_of(patterns.begin(), patterns.end(),
                         [&](const NamePattern& pattern) { return matches(name, pattern); }))
            continue;
        struct stat status {};
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
            earlier.push_back(name);
    }
    if (earlier.empty()) return true;
    std::sort(earlier.begin(), earlier.end());

    uint32_t number = nextNumberAfterHighest(folder, {{stem + "-", ""}});
    std::string aside = numbered(folder, stem, number);
    while (mkdir(aside.c_str(), 0777) != 0) {
        if (errno != EEXIST || number >= LARGEST_NUMBER) {
            reason = "cannot create the folder " + aside + ": " + std::strerror(errno);
            return false;
        }
        aside = numbered(folder, stem, ++number);
    }
    moved.folder = aside;
    for (const std::string& name : earlier) {
        const std::string from = folder + "/" + name, to = aside + "/" + name;
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            reason = "cannot move " + from + " to " + aside + ": " + std::strerror(errno);
            return false;
        }
        ++moved.count;
    }
    return true;
}
