// The one way the program reports a problem: a line on stderr that names the
// program, what the problem is about (a file, a control, a value) and the
// reason, as in
//     viscofluid: shots/image00007.png: No space left on device; recording stopped
// Every layer reports through it, so it lives at the bottom with the shared
// value types and needs nothing but the standard library.
//
// The last few lines are also kept, with the time they were reported, so
// that the window can show them to someone who never sees stderr
// (recentReports()). Reports may come from any thread: the lines are kept
// under a lock, and each is written to stderr whole.
#pragma once

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// A reported line as the window shows it: "SUBJECT: reason", without the
// program's name.
struct ReportedLine {
    std::string text;
    std::chrono::steady_clock::time_point when;
};

// The most lines kept for the window; older ones are only on stderr.
constexpr size_t REPORTS_KEPT = 32;

struct ReportLog {
    std::mutex lock;
    std::deque<ReportedLine> lines;  // oldest first, at most REPORTS_KEPT
};

// Never destroyed: a report made while the program ends (by an exit
// handler, or a thread still running) must find the log still there.
inline ReportLog& reportLog()
{
    static ReportLog* const log = new ReportLog;
    return *log;
}

// Also used on its own for a message that is not a problem (a recording
// moving an earlier one aside): the same line, the same place in the window.
inline void report(const std::string& subject, const std::string& reason)
{
    const std::string text = subject + ": " + reason;
    ReportLog& log = reportLog();
    std::lock_guard<std::mutex> hold(log.lock);
    std::fprintf(stderr, "viscofluid: %s\n", text.c_str());
    std::fflush(stderr);
    log.lines.push_back({text, std::chrono::steady_clock::now()});
    while (log.lines.size() > REPORTS_KEPT) log.lines.pop_front();
}

// The lines reported within `seconds` before `now`, at most `most` of them
// (the newest), oldest first.
inline std::vector<std::string> recentReports(double seconds, size_t most,
                                              std::chrono::steady_clock::time_point now =
                                                  std::chrono::steady_clock::now())
{
    const auto since = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    ReportLog& log = reportLog();
    std::lock_guard<std::mutex> hold(log.lock);
    std::vector<std::string> shown;
    for (auto line = log.lines.rbegin(); line != log.lines.rend() && shown.size() < most; ++line) {
        if (line->when > now) continue;
        if (line->when <= since) break;
        shown.insert(shown.begin(), line->text);
    }
    return shown;
}

// Forgets the kept lines (stderr keeps them): a test starts from none.
inline void forgetReports()
{
    ReportLog& log = reportLog();
    std::lock_guard<std::mutex> hold(log.lock);
    log.lines.clear();
}

// A message without its leading "SUBJECT: ", for a reason (such as the image
// layer's "PATH: reason") that would otherwise name its subject twice.
inline std::string withoutSubject(const std::string& subject, const std::string& message)
{
    const std::string named = subject + ": ";
    return message.compare(0, named.size(), named) == 0 ? message.substr(named.size()) : message;
}
