// A fixed set of worker threads, started once, that run the tasks of one job
// at a time together with the thread that hands the job in, and the
// program's one shared pool of them.
//
// A job is a count of tasks and a function of (task, participant); the tasks
// are taken in order from a shared counter by whoever is free, so a slow or
// descheduled thread holds up only the task it is on, and a worker that
// wakes late simply finds the tasks gone. run() returns when every task has
// finished. Each thread of a job has a participant number: 0 for the
// calling thread, then 1, 2, ... for the workers in the order they join, so
// a job on n threads has participants 0 to n - 1 whichever workers they are,
// and can keep per-thread scratch storage indexed by participant.
//
// Starting a thread costs far more than a short job, so the threads are
// started once and sleep between jobs. Waking sleeping threads takes tens of
// microseconds, so a caller that hands in several jobs in quick succession
// says so: the workers then spin for a moment after each job instead of
// sleeping, and they can be woken ahead of the first job while the caller
// still prepares it. Only as many workers as a job can use are woken, in a
// tree (each wakes two more), so the caller pays for one wake, not for all;
// the first to join a job work on it, and later ones leave it at once.
//
// One job runs at a time: a job handed in while another runs (from inside a
// task, or from a second thread) is done by its caller alone. The
// destructor stops and joins the workers. Linux only (futexes).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

class ThreadPool {
public:
    // Starts threads - 1 workers (fewer when the system refuses more).
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The threads a job can run on, the caller included.
    unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // What the workers do once a job is done: wait for the next one spinning
    // for a moment (another follows at once), or sleep.
    enum class Then { Sleep, Spin };

    // Runs task(t, participant) for every t in [0, tasks), on at most
    // `threads` participants (numbered below that and size()), and returns
    // when all are done. An exception
    // thrown by a task is passed on to the caller once every task has ended
    // (the first one thrown; tasks not yet started are skipped).
    template <class Task>
    void run(size_t tasks, unsigned threads, Task&& task, Then then = Then::Sleep)
    {
        using F = std::remove_reference_t<Task>;
        runJob(
            tasks, threads, const_cast<void*>(static_cast<const void*>(&task)),
            [](void* f, size_t t, unsigned p) { (*static_cast<F*>(f))(t, p); }, then);
    }

    // Wakes enough sleeping workers that `threads` threads, the caller
    // included, are awake, to wait spinning for a moment for a job the
    // caller hands in shortly.
    void expectJob(unsigned threads);
    // Sends workers that wait spinning for another job to sleep: none comes.
    void noMoreJobs();

private:
    using Call = void (*)(void* function, size_t task, unsigned participant);

    void runJob(size_t tasks, unsigned threads, void* function, Call call, Then then);
    void workerLoop();
    void work(unsigned participant);
    void wakeWorkers(unsigned threads);

    std::vector<std::thread> workers_;

    // The job being run, written by the caller before it opens the job.
    void* function_ = nullptr;
    Call call_ = nullptr;
    size_t tasks_ = 0;
    unsigned participants_ = 0;
    Then then_ = Then::Sleep;
    std::atomic<size_t> next_{0};       // the next task to take
    std::atomic<bool> failed_{false};   // a task threw: take no more
    std::atomic<bool> running_{false};  // a job is being run
    std::mutex errorMutex_;
    std::exception_ptr error_;  // the first exception thrown, under errorMutex_

    // The job's number in the upper 32 bits, bit 31 set once it is closed to
    // newcomers, and in the lower bits the workers in it. A worker joins only
    // an open job whose number it has seen, so once the caller has closed the
    // job and the count is back to 0, no worker touches it any more.
    std::atomic<uint64_t> state_{0};
    // Futex words: wake_ changes whenever sleeping workers should look again
    // (a job opened or expected, or the pool stopping); left_ changes when
    // the last worker leaves a closed job.
    std::atomic<uint32_t> wake_{0};
    std::atomic<uint32_t> left_{0};
    std::atomic<uint32_t> sleepers_{0};      // workers asleep, or about to be, on wake_
    std::atomic<int> toWake_{0};             // sleepers still to be woken
    std::atomic<uint32_t> noMore_{0};        // changes at every noMoreJobs()
    std::atomic<bool> callerAsleep_{false};  // the caller sleeps on left_
    std::atomic<bool> stopping_{false};
};

// The number of cores this process may run on (its affinity mask), at least 1.
unsigned usableCores();

// The most threads the program's shared pool has.
constexpr unsigned MAX_SHARED_THREADS = 64;

// The program's one pool, shared by every part that works on several threads
// (the time step, the surface, the recorded frames' compression): one thread
// per usable core, at most MAX_SHARED_THREADS, started on first use. It is
// never freed: at exit it is only marked gone, so that anything still
// running then (a static destroyed late, a thread finishing a frame) works
// on its own thread instead of meeting a destroyed pool. Null once it is
// gone, and in a child made by fork(), which has none of its threads.
ThreadPool* sharedThreadPool();
