// The report is made from /proc: each thread's state and the kernel
// function it sleeps in (wchan), grouped, and the kernel stack of the main
// thread and of any thread in uninterruptible sleep (readable as root).
#include "tests/app/hang_report.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Shared by the harness's calls and the watching thread. `lock` guards `action`, `actionSince` and
// `processes`; `started` is not written after construction, so watchLoop reads it without the
// lock.
struct Watch {
    std::mutex lock;
    Clock::time_point started = Clock::now();
    std::string action = "starting";
    Clock::time_point actionSince = Clock::now();
    std::map<std::string, pid_t> processes;
};

// An empty string stands both for a file that cannot be opened and for an empty first line;
// callers test for that instead of an error.
std::string fileLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "state wchan" of one thread, "?" for what cannot be read.
std::string threadState(pid_t pid, const std::string& tid)
{
    const std::string base = "/proc/" + std::to_string(pid) + "/task/" + tid;
    const std::string stat = fileLine(base + "/stat");
    // The thread's name stands in parentheses before the state and may itself hold spaces or ")",
    // so the last ")" is the one to count from: in "12 (a) b) S 1" the state "S" is two characters
    // after it.
    const size_t close = stat.rfind(')');
    const std::string state = close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?";
    const std::string wchan = fileLine(base + "/wchan");
    // A wchan of "0" names no kernel function, so the state then stands alone.
    return wchan.empty() || wchan == "0" ? state : state + " " + wchan;
}

// The top of a thread's kernel stack, innermost first, joined by " < ".
std::string kernelStack(pid_t pid, const std::string& tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/stack");
    std::string line, frames;
    for (int n = 0; n < 5 && std::getline(in, line); ++n) {
        // Drops the address column: "[<0>] do_wait+0x5/0x10" becomes "do_wait+0x5/0x10".
        const size_t name = line.find(' ');
        frames += (frames.empty() ? "" : " < ") + (name == std::string::npos ? line : line.substr(name + 1));
    }
    return frames;
}

std::string describeProcess(const std::string& name, pid_t pid)
{
    const std::string head = "hang report: " + name + " (pid " + std::to_string(pid) + ")";
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr) return head + ": gone\n";
    std::vector<std::string> tids;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') tids.push_back(entry->d_name);
    closedir(tasks);
    std::ostringstream out;
    // On Linux the main thread's id equals the process id.
    const std::string main = std::to_string(pid);
    out << head << ": " << tids.size() << " threads; main thread " << threadState(pid, main);
    std::map<std::string, int> others;
    std::vector<std::string> uninterruptible;
    for (const std::string& tid : tids) {
        if (tid == main) continue;
        const std::string state = threadState(pid, tid);
        // Threads with the same text are counted together, so a pool of idle workers takes one
        // entry, such as "; 3 in S futex_wait_queue".
        ++others[state];
        // threadState gives at least one character ("?" if nothing else), so state[0] exists.
        if (state[0] == 'D') uninterruptible.push_back(tid);
    }
    for (const auto& [state, count] : others) out << "; " << count << " in " << state;
    out << "\n";
    const std::string stack = kernelStack(pid, main);
    if (!stack.empty()) out << "hang report:   main thread's kernel stack: " << stack << "\n";
    for (const std::string& tid : uninterruptible)
        out << "hang report:   thread " << tid << " in uninterruptible sleep: " << kernelStack(pid, tid) << "\n";
    return out.str();
}

// Writes one report and ends. A limit of 60 gives a report at 45 s, a limit of 20 at 10 s, counted
// from the first use of watch().
void watchLoop(Watch& w, double limit)
{
    // Early enough that the report is written before the test is killed.
    const double at = limit > 30.0 ? limit - 15.0 : limit * 0.5;
    while (secondsSince(w.started) < at) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::fputs(hangReport().c_str(), stderr);
    std::fflush(stderr);
}

// The first call creates the Watch and, given a positive limit, starts the thread. With the limit
// unset or not a number no thread runs, but actions and processes are still noted for
// hangReport().
Watch& watch()
{
    static Watch* const w = [] {
        Watch* made = new Watch;  // never freed: the thread outlives static objects
        const char* limit = std::getenv("END_TO_END_TIME_LIMIT");
        const double seconds = limit != nullptr ? std::atof(limit) : 0.0;
        if (seconds > 0.0) std::thread(watchLoop, std::ref(*made), seconds).detach();
        return made;
    }();
    return *w;
}

}  // namespace

void noteHarnessAction(const std::string& action)
{
    Watch& w = watch();
    std::lock_guard<std::mutex> held(w.lock);
    if (action.empty()) {
        // A second empty action in a row leaves the text alone, so "after click returned" is not
        // wrapped again.
        if (w.action.rfind("after ", 0) != 0) w.action = "after " + w.action + " returned";
    } else {
        w.action = action;
    }
    w.actionSince = Clock::now();
}

void watchProcess(const std::string& name, pid_t pid)
{
    Watch& w = watch();
    std::lock_guard<std::mutex> held(w.lock);
    if (pid > 0)
        w.processes[name] = pid;
    else
        w.processes.erase(name);
}

std::string hangReport()
{
    Watch& w = watch();
    std::map<std::string, pid_t> processes;
    std::ostringstream out;
    {
        std::lock_guard<std::mutex> held(w.lock);
        char line[96];
        std::snprintf(line, sizeof line, "hang report: %.0f s into the test, for %.0f s in: ", secondsSince(w.started),
                      secondsSince(w.actionSince));
        // The action goes through the stream, not the fixed buffer, so a long one is not cut off.
        out << line << w.action << "\n";
        // Copied so that the slower reading of /proc happens without the lock, and
        // noteHarnessAction and watchProcess need not wait for it.
        processes = w.processes;
    }
    processes.emplace("the test", getpid());
    for (const auto& [name, pid] : processes) out << describeProcess(name, pid);
    return out.str();
}
