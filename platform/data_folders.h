// Where the program's own data (its sky-box pictures) is looked for, so that
// it is found whatever folder the program is started from: first in the
// working directory, as it always was, then in the source tree the program
// was built from, then where it is installed.
#pragma once

#include <string>
#include <vector>

// The folders to look in for the data folder `name` ("images"), in order,
// each an absolute path with '/' between its parts, none twice:
// WORKING_DIRECTORY/NAME; BUILT_FROM/NAME when `builtFrom` is given (the
// source tree, known when the program was compiled); and
// PROGRAM_FOLDER/../share/viscofluid/NAME, where an installed program's data
// lies beside its bin folder. Folders that do not exist are listed all the
// same: the caller tries each in turn and names those it tried.
std::vector<std::string> dataFolders(const std::string& name, const std::string& builtFrom);
