// The worker threads behind ThreadPool (see thread_pool.h for what it does
// and why), the program's shared pool, and the count of usable cores.
//
// A job is opened by publishing its number in state_; a worker that has seen
// the number joins by counting itself in, as long as the job is still open,
// then takes tasks until none are left and counts itself out. The caller
// takes tasks too, then closes the job and waits until the count is 0: from
// then on no worker can reach the job, so the next one may reuse its fields.
// A worker that wakes late finds the job closed and does not touch it.
//
// Sleeping and waking go through futexes, so that a wake costs one system
// call and no lock: a worker counts itself among the sleepers, looks once
// more for a job, and sleeps only while wake_ still holds the value it read
// before; whoever changes wake_ wakes sleepers if it sees any.
#include "core/thread_pool.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr uint64_t CLOSED = uint64_t{1} << 31;
constexpr uint64_t COUNT_MASK = CLOSED - 1;

// How long a worker spins for the next job, or the caller for the last
// workers to leave, before it sleeps: jobs that follow one another come
// within microseconds, and a sleeping thread takes tens of them to wake.
constexpr std::chrono::microseconds SPIN_TIME{50};

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word must be a plain 32-bit integer");

void futexWait(std::atomic<uint32_t>& word, uint32_t expected)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

uint32_t jobNumber(uint64_t state) { return static_cast<uint32_t>(state >> 32); }

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Spins until done() holds or SPIN_TIME has passed; says whether it holds.
template <class Done>
bool spinUntil(const Done& done)
{
    const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    for (;;) {
        for (int n = 0; n < 64; ++n) {
            if (done()) return true;
            relax();
        }
        if (std::chrono::steady_clock::now() >= until) return done();
    }
}

}  // namespace

unsigned usableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
std::atomic<bool> sharedPoolGone{false};
pid_t sharedPoolOwner = 0;
}  // namespace

ThreadPool* sharedThreadPool()
{
    static ThreadPool* const pool = [] {
        sharedPoolOwner = getpid();
        ThreadPool* made = new ThreadPool(std::min(usableCores(), MAX_SHARED_THREADS));
        std::atexit([] { sharedPoolGone.store(true); });
        return made;
    }();
    if (sharedPoolGone.load() || getpid() != sharedPoolOwner) return nullptr;
    return pool;
}

ThreadPool::ThreadPool(unsigned threads)
{
    const unsigned workers = threads > 1 ? threads - 1 : 0;
    try {
        workers_.reserve(workers);
        for (unsigned w = 0; w < workers; ++w) workers_.emplace_back(&ThreadPool::workerLoop, this);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started do the work.
    } catch (const std::bad_alloc&) {
    }
}

ThreadPool::~ThreadPool()
{
    stopping_.store(true);
    wake_.fetch_add(1);
    futexWake(wake_, INT_MAX);
    for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::wakeWorkers(unsigned threads)
{
    wake_.fetch_add(1);
    const int awake = static_cast<int>(workers_.size()) - static_cast<int>(sleepers_.load());
    const int need = static_cast<int>(std::min(threads, size())) - 1 - awake;
    if (need <= 0) return;
    toWake_.store(need);
    futexWake(wake_, std::min(need, 2));
}

void ThreadPool::expectJob(unsigned threads) { wakeWorkers(threads); }

void ThreadPool::noMoreJobs() { noMore_.fetch_add(1); }

void ThreadPool::runJob(size_t tasks, unsigned threads, void* function, Call call, Then then)
{
    if (tasks == 0) return;
    unsigned participants = std::min(threads, size());
    if (static_cast<size_t>(participants) > tasks) participants = static_cast<unsigned>(tasks);
    // One participant, or a job handed in while another runs (from a task,
    // or from a second thread): the caller does it all.
    bool idle = false;
    if (participants <= 1 || !running_.compare_exchange_strong(idle, true)) {
        for (size_t t = 0; t < tasks; ++t) call(function, t, 0);
        return;
    }

    function_ = function;
    call_ = call;
    tasks_ = tasks;
    participants_ = participants;
    then_ = then;
    next_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    error_ = nullptr;
    state_.store(static_cast<uint64_t>(jobNumber(state_.load()) + 1u) << 32);
    wakeWorkers(participants);

    work(0);

    const uint64_t closed = state_.fetch_or(CLOSED) | CLOSED;
    const auto allLeft = [&] { return (state_.load() & COUNT_MASK) == 0; };
    if ((closed & COUNT_MASK) != 0 && !spinUntil(allLeft)) {
        while (!allLeft()) {
            const uint32_t seen = left_.load();
            callerAsleep_.store(true);
            if (!allLeft()) futexWait(left_, seen);
            callerAsleep_.store(false);
        }
    }

    std::exception_ptr error = error_;
    error_ = nullptr;
    running_.store(false);
    if (error) std::rethrow_exception(error);
}

void ThreadPool::work(unsigned participant)
{
    while (!failed_.load(std::memory_order_relaxed)) {
        const size_t task = next_.fetch_add(1, std::memory_order_relaxed);
        if (task >= tasks_) return;
        try {
            call_(function_, task, participant);
        } catch (...) {
            std::lock_guard<std::mutex> lock(errorMutex_);
            if (!error_) error_ = std::current_exception();
            failed_.store(true, std::memory_order_relaxed);
        }
    }
}

void ThreadPool::workerLoop()
{
    uint32_t seen = 0;
    // Whether to wait for the next job spinning before sleeping (the last
    // job said another follows, or a wake said one comes), and the count of
    // noMoreJobs() calls when that was said.
    bool spin = false;
    uint32_t noMore = 0;
    for (;;) {
        uint64_t state = state_.load();
        const auto opened = [&] {
            state = state_.load();
            return jobNumber(state) != seen || stopping_.load(std::memory_order_relaxed);
        };
        const auto openedOrCalledOff = [&] { return opened() || noMore_.load(std::memory_order_relaxed) != noMore; };
        while (!opened() && !(spin && spinUntil(openedOrCalledOff) && opened())) {
            const uint32_t word = wake_.load();
            sleepers_.fetch_add(1);
            if (!opened()) futexWait(wake_, word);
            sleepers_.fetch_sub(1);
            // Woken: pass the wake on to two more sleepers, if more are
            // wanted, and they do the same.
            if (wake_.load() != word) {
                const int more = toWake_.fetch_sub(1) - 1;
                if (more > 0) futexWake(wake_, std::min(more, 2));
            }
            spin = true;
            noMore = noMore_.load();
        }
        if (stopping_.load()) return;
        spin = false;
        seen = jobNumber(state);

        // Count in, while the job is the one seen and still open; the first
        // workers in, as many as the job can use, work on it.
        uint64_t expected = state;
        bool joined = false;
        while (jobNumber(expected) == seen && (expected & CLOSED) == 0) {
            if (state_.compare_exchange_weak(expected, expected + 1)) {
                joined = true;
                break;
            }
        }
        if (!joined) continue;

        const unsigned rank = static_cast<unsigned>(expected & COUNT_MASK) + 1;
        if (rank < participants_) work(rank);
        spin = then_ == Then::Spin;
        noMore = noMore_.load();

        const uint64_t left = state_.fetch_sub(1) - 1;
        if ((left & COUNT_MASK) == 0 && (left & CLOSED) != 0) {
            left_.fetch_add(1);
            if (callerAsleep_.load()) futexWake(left_, 1);
        }
    }
}
