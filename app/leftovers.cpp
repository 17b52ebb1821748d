// Clearing the temporary files of earlier, killed runs (leftovers.h).
#include "app/leftovers.h"

#include <string>

#include "core/report.h"
#include "platform/atomic_file.h"

// Sweeps stale temporary files one folder at a time; the sweep at start repeats the single-folder
// one, so each folder reports its own count.
void removeLeftovers(const char* folder)
{
    const int removed = removeStaleTemporaryFiles(folder);
    if (removed == 0) return;
    report(folder, "removed " + std::to_string(removed) +
                       (removed == 1 ? " temporary file" : " temporary files") +
                       " left by a run that was stopped while writing");
}

void removeAllLeftovers()
{
    // These relative names resolve against the process's current directory.
    for (const char* folder : {"shots", "exports", "states"}) removeLeftovers(folder);
}
