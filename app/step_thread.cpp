// The step's own thread (see step_thread.h). The work runs with the mutex
// released; busy_ says whether a piece of work is handed over and not done,
// work_ holds it until the thread takes it.
#include "app/step_thread.h"

#include <cassert>
#include <string>
#include <system_error>
#include <utility>

#include "core/report.h"

StepThread::~StepThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void StepThread::start(std::function<void()> work)
{
    if (!thread_.joinable() && !unstartable_) {
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error& e) {
            unstartable_ = true;
            report("step thread", std::string("not started (") + e.what() + "); each step runs before its frame is drawn");
        }
    }
    // Without a thread of its own the work runs here, as it would without
    // this class.
    if (unstartable_) {
        work();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        assert(!busy_ && "step thread: finish() the work handed over before starting more");
        work_ = std::move(work);
        busy_ = true;
    }
    changed_.notify_all();
}

void StepThread::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void StepThread::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || work_ != nullptr; });
        if (work_ == nullptr) return;  // stopping, with nothing handed over
        const std::function<void()> work = std::exchange(work_, nullptr);
        lock.unlock();
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        busy_ = false;
        changed_.notify_all();
    }
}
