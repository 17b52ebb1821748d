// The folders a data folder is looked for in (data_folders.h). The running
// program's own folder comes from /proc/self/exe; a folder reached by two
// paths (the program started in its source tree) is listed once.
#include "platform/data_folders.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

namespace {

std::string workingDirectory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string programFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "";
    const std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// "a/b/../c" and "a/./b" as "a/c" and "a/b", and no trailing slash, so that
// the names shown are the shortest true ones.
std::string tidied(const std::string& path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (path[0] != '/')
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string joined = path.empty() || path[0] != '/' ? "" : "/";
    for (size_t i = 0; i < parts.size(); ++i) joined += (i > 0 ? "/" : "") + parts[i];
    return joined.empty() ? "." : joined;
}

// The same folder, as the file system sees it (links followed), or the path
// itself when it does not exist.
std::string identity(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

}  // namespace

std::vector<std::string> dataFolders(const std::string& name, const std::string& builtFrom)
{
    std::vector<std::string> candidates;
    const std::string here = workingDirectory();
    candidates.push_back(here.empty() ? name : tidied(here + "/" + name));
    if (!builtFrom.empty()) candidates.push_back(tidied(builtFrom + "/" + name));
    const std::string program = programFolder();
    if (!program.empty()) candidates.push_back(tidied(program + "/../share/viscofluid/" + name));

    std::vector<std::string> folders, seen;
    for (const std::string& folder : candidates) {
        const std::string same = identity(folder);
        if (std::find(seen.begin(), seen.end(), same) != seen.end()) continue;
        seen.push_back(same);
        folders.push_back(folder);
    }
    return folders;
}
