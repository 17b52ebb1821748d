// One writer thread with a queue of jobs. It is made on first use and never
// freed (an exit handler may still hand it a job after static objects are
// gone); shutDownExportJobs() ends and joins its thread.
#include "app/export_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct ExportWriter {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool running = false;  // a job is off the queue and running
    bool stopping = false;
    std::thread thread;
};

ExportWriter& writer()
{
    static ExportWriter* const w = new ExportWriter;
    return *w;
}

void writerLoop(ExportWriter& w)
{
    std::unique_lock<std::mutex> held(w.lock);
    for (;;) {
        w.changed.wait(held, [&] { return !w.jobs.empty() || w.stopping; });
        if (w.jobs.empty()) return;
        std::function<void()> job = std::move(w.jobs.front());
        w.jobs.pop_front();
        w.running = true;
        held.unlock();
        job();
        job = nullptr;  // what it held goes before the next job is taken
        held.lock();
        w.running = false;
        w.changed.notify_all();
    }
}

}  // namespace

void queueExportJob(std::function<void()> job)
{
    ExportWriter& w = writer();
    {
        std::lock_guard<std::mutex> held(w.lock);
        if (!w.stopping) {
            if (!w.thread.joinable()) w.thread = std::thread(writerLoop, std::ref(w));
            w.jobs.push_back(std::move(job));
            w.changed.notify_all();
            return;
        }
    }
    job();
}

void finishExportJobs()
{
    ExportWriter& w = writer();
    std::unique_lock<std::mutex> held(w.lock);
    w.changed.wait(held, [&] { return w.jobs.empty() && !w.running; });
}

void shutDownExportJobs()
{
    ExportWriter& w = writer();
    std::thread ending;
    {
        std::lock_guard<std::mutex> held(w.lock);
        w.stopping = true;
        w.changed.notify_all();
        if (w.thread.joinable() && w.thread.get_id() != std::this_thread::get_id()) ending = std::move(w.thread);
    }
    if (ending.joinable()) ending.join();
}
