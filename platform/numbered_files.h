// Numbered files that never replace those of an earlier run: the next number
// to write is the one after the highest already in the folder, and a folder
// about to be filled from 1 again first has the earlier files moved, whole,
// into a sub-folder of their own. Nothing here deletes or overwrites a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Files named PREFIX, then anything, then SUFFIX: {"image", ".png"} stands
// for image*.png. Names that start with a dot (temporary files) never match.
struct NamePattern {
    std::string prefix;
    std::string suffix;
};

// The number that follows the highest NNN among the names PREFIX + digits +
// SUFFIX in `folder`, over every pattern given: 1 when there is none or the
// folder is missing. A run of more than nine digits is not a number here, so
// a stray name cannot push the count past what a 32-bit counter holds.
// "states", {{"state", ".fluid"}} with state00007.fluid there gives 8.
uint32_t nextNumberAfterHighest(const std::string& folder, const std::vector<NamePattern>& patterns);

// Where moveEarlierFiles put what it moved.
struct MovedFiles {
    std::string folder;  // "shots/earlier-003"; empty when nothing was moved
    size_t count = 0;
};

// Moves every file (or link) of `folder` that matches one of `patterns` into
// a new sub-folder FOLDER/STEM-NNN, NNN (three digits or more) the one after
// the highest such sub-folder already there. Nothing matching, or no
// `folder` (nothing, or a file, by that name), moves nothing and makes
// nothing. False, with the reason, when
// the sub-folder cannot be made or a file cannot be moved; the files moved
// before that stay in the sub-folder, the others where they were.
bool moveEarlierFiles(const std::string& folder, const std::vector<NamePattern>& patterns, const std::string& stem,
                      MovedFiles& moved, std::string& reason);
