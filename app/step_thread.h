// A thread of its own for the simulation's step, so that a frame can draw
// the liquid as the step found it while the step runs. One piece of work at
// a time: start() hands it over, finish() waits for it to end (and throws
// what it threw). The thread starts with the first piece of work and is
// joined when the StepThread goes; where the system refuses a thread, the
// work runs in start() itself.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class StepThread {
public:
    StepThread() = default;
    StepThread(const StepThread&) = delete;
    StepThread& operator=(const StepThread&) = delete;
    ~StepThread();

    // Runs work on the thread; the work handed over before must be finished.
    void start(std::function<void()> work);
    // Returns once the work handed over has ended (at once when none is).
    void finish();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;
    std::exception_ptr failure_;
    bool busy_ = false;
    bool stopping_ = false;
    bool unstartable_ = false;  // the system refused the thread: the work runs in start()
    std::thread thread_;
};
