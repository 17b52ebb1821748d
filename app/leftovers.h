// Temporary files left behind by earlier runs: a program killed while it
// wrote a frame, an export or a state leaves its hidden ".NAME.PID-N.partial"
// file in the folder. They are cleared at start and whenever writing into
// their folder begins, those of programs still running excepted.
#pragma once

// Removes the stale temporary files in `folder` (see removeStaleTemporaryFiles
// in platform/atomic_file.h), with one line on stderr saying how many when
// there were any. A missing folder has none.
void removeLeftovers(const char* folder);

// At start: the folders the program writes into, "shots", "exports" and
// "states".
void removeAllLeftovers();
