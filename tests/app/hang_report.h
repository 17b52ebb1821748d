// What an end-to-end test is waiting on when it nears its time limit. The
// harness names each call that can block (an xdotool run, a round trip to
// the X server, waiting for a process to end), and the processes it
// started; shortly before the limit in END_TO_END_TIME_LIMIT (seconds, set
// for each test by the build) a thread of its own writes, on stderr, lines
// starting "hang report:" with the call the test is in and what each of
// those processes' threads is doing, as the kernel shows them. A test
// killed on its limit then says where it stood.
#pragma once

#include <sys/types.h>

#include <string>

// From now until the next call, the test is in `action`; an empty action
// says the last one has returned.
void noteHarnessAction(const std::string& action);

// Notes `action` for the life of the object.
struct HarnessAction {
    explicit HarnessAction(const std::string& action) { noteHarnessAction(action); }
    ~HarnessAction() { noteHarnessAction(""); }
    HarnessAction(const HarnessAction&) = delete;
    HarnessAction& operator=(const HarnessAction&) = delete;
};

// Threads of `pid` are described in the report under `name`; pid <= 0
// forgets the name.
void watchProcess(const std::string& name, pid_t pid);

// The lines of the report as they would be written now (for a report of
// one's own, for instance when a process will not end).
std::string hangReport();
