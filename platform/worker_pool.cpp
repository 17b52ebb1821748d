// The image layer's worker threads: started once, fed from one queue of
// calls, stopped and joined at exit.
//
// A call queues itself and takes its own items like any worker, so it ends
// even when every worker is busy with another caller's items or gone.
//
// The pool object is made once and never freed. At exit, a handler that
// std::atexit registered when the pool was made stops the threads and joins
// them; anything destroyed later (other statics, handlers registered before
// the pool) may still hand work over, and finds a pool that is stopped but
// whose lock and queue are still there, so it works alone. A thread never
// touches anything but the pool and the items of a call that is waiting for
// it, so it never meets memory freed at exit.
#include "platform/worker_pool.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Job {
    int count = 0;
    void (*work)(void*, int) = nullptr;
    void* context = nullptr;
    int next = 0;      // the first item nobody has taken yet
    int finished = 0;  // items done
};

struct Pool {
    std::mutex lock;
    std::condition_variable workToDo;
    std::condition_variable jobFinished;
    std::deque<Job*> jobs;  // calls with items left to take, oldest first
    std::vector<std::thread> threads;
    bool stopping = false;
    pid_t owner = 0;  // a child made by fork() has none of these threads
};

Pool* pool = nullptr;
std::once_flag poolMade;

// Takes the next item of `job` (the lock held); a job whose last item is
// taken leaves the queue.
int takeItem(Pool* p, Job* job)
{
    const int item = job->next++;
    if (job->next == job->count) p->jobs.erase(std::find(p->jobs.begin(), p->jobs.end(), job));
    return item;
}

void workerLoop(Pool* p)
{
    std::unique_lock<std::mutex> hold(p->lock);
    for (;;) {
        p->workToDo.wait(hold, [p] { return p->stopping || !p->jobs.empty(); });
        // Items still queued are done by their callers.
        if (p->stopping) return;
        Job* job = p->jobs.front();
        const int item = takeItem(p, job);
        hold.unlock();
        job->work(job->context, item);
        hold.lock();
        if (++job->finished == job->count) p->jobFinished.notify_all();
    }
}

void stopPool()
{
    Pool* p = pool;
    if (getpid() != p->owner) return;
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->stopping = true;
    }
    p->workToDo.notify_all();
    for (std::thread& thread : p->threads) thread.join();
}

void makePool()
{
    Pool* p = new Pool;
    p->owner = getpid();
    const int workers = std::min(usableWorkerThreads(), MAX_WORKER_THREADS) - 1;
    try {
        p->threads.reserve(static_cast<size_t>(std::max(0, workers)));
        for (int i = 0; i < workers; ++i) p->threads.emplace_back(workerLoop, p);
    } catch (const std::exception&) {
        // Out of threads or memory: those started do the work.
    }
    pool = p;
    if (std::atexit(stopPool) != 0) {
        // Without the handler the threads cannot be joined at exit: have none.
        stopPool();
    }
}

void runAlone(int count, void (*work)(void*, int), void* context)
{
    for (int item = 0; item < count; ++item) work(context, item);
}

}  // namespace

int usableWorkerThreads()
{
    cpu_set_t set;
    int cores = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    else
        cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, MAX_WORKER_THREADS);
}

void runOnWorkers(int count, int threads, void (*work)(void* context, int item), void* context)
{
    if (count <= 1 || threads <= 1) {
        runAlone(count, work, context);
        return;
    }
    std::call_once(poolMade, makePool);
    Pool* p = pool;
    if (p->threads.empty() || getpid() != p->owner) {
        runAlone(count, work, context);
        return;
    }
    Job job;
    job.count = count;
    job.work = work;
    job.context = context;
    std::unique_lock<std::mutex> hold(p->lock);
    if (p->stopping) {
        hold.unlock();
        runAlone(count, work, context);
        return;
    }
    p->jobs.push_back(&job);
    const size_t helpers =
        std::min({static_cast<size_t>(count - 1), static_cast<size_t>(threads - 1), p->threads.size()});
    for (size_t i = 0; i < helpers; ++i) p->workToDo.notify_one();
    while (job.next < count) {
        const int item = takeItem(p, &job);
        hold.unlock();
        work(context, item);
        hold.lock();
        ++job.finished;
    }
    p->jobFinished.wait(hold, [&job] { return job.finished == job.count; });
}
