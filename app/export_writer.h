// The thread that writes the Lab's exports, so that writing megabytes of PLY
// and table text, and flushing them to the disk, never holds up a frame. An
// export is made at the click into memory (the bytes, or a copy of what they
// are made from), so the files hold the frame's state, and handed over as
// one job; the jobs are run one after another, in the order they came, by
// one thread of their own (started with the first). The files are written
// whole as before: under a temporary name, flushed, renamed, each named on
// stdout once written, a failure said in one line on stderr.
#pragma once

#include <functional>

// Hands a job over; it runs after every job handed over before it. Once the
// writer has been shut down, the job runs on the calling thread.
void queueExportJob(std::function<void()> job);

// Waits until every job handed over has run.
void finishExportJobs();

// At the end of the program, from any thread or an exit handler: runs what
// was handed over, then ends the thread. Safe to call more than once.
void shutDownExportJobs();
