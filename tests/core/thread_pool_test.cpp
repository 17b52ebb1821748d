// The thread pool under the surface extraction: every task runs exactly once
// on at most the threads asked for, numbered below their count, an exception reaches the caller, a job
// handed in from a task or from a second thread still completes, and pools
// stop cleanly whatever their workers were doing.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/thread_pool.h"

// Crosses job sizes with thread counts on one pool, so leftovers of one job would show in the
// next. The sizes include no tasks at all and fewer tasks than threads; 40 threads is more than
// the 6 the pool was built with.
TEST(ThreadPool, RunsEveryTaskOnceOnAtMostTheThreadsAskedFor)
{
    ThreadPool pool(6);
    ASSERT_GE(pool.size(), 1u);
    for (const size_t tasks : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}})
        for (const unsigned threads : {1u, 2u, 6u, 40u})
            for (const ThreadPool::Then then : {ThreadPool::Then::Spin, ThreadPool::Then::Sleep}) {
                SCOPED_TRACE(std::to_string(tasks) + " tasks on " + std::to_string(threads) + " threads");
                std::vector<std::atomic<int>> runs(tasks);
                std::vector<std::atomic<bool>> used(pool.size());
                bool outOfRange = false;
                pool.run(
                    tasks, threads,
                    [&](size_t t, unsigned participant) {
                        // Checked before `used` is indexed, since `used` has only pool.size()
                        // entries. With 40 threads asked of a pool of size 6, numbers 0 to 5 pass.
                        if (participant >= std::min(threads, pool.size())) {
                            outOfRange = true;
                            return;
                        }
                        used[participant] = true;
                        runs[t].fetch_add(1);
                    },
                    then);
                ASSERT_FALSE(outOfRange);
                for (size_t t = 0; t < tasks; ++t) ASSERT_EQ(runs[t].load(), 1) << "task " << t;
                unsigned participants = 0;
                for (const std::atomic<bool>& u : used) participants += u ? 1 : 0;
                // An upper bound only: a few quick threads may take all the tasks before the
                // others get one.
                EXPECT_LE(participants, std::max(1u, std::min(threads, pool.size())));
            }
    pool.noMoreJobs();
}

TEST(ThreadPool, PassesTheFirstExceptionOnAndKeepsWorking)
{
    ThreadPool pool(4);
    std::atomic<int> ran{0};
    const auto failing = [&](size_t t, unsigned) {
        // Counted before the throw, so task 5 is in the count too. The lower bound of 6 below
        // therefore expects tasks 0 to 5 all to have started.
        ran.fetch_add(1);
        if (t == 5) throw std::runtime_error("task 5 failed");
    };
    EXPECT_THROW(pool.run(100, 4, failing), std::runtime_error);
    EXPECT_GE(ran.load(), 6);
    EXPECT_LE(ran.load(), 100);

    std::atomic<int> after{0};
    // The same pool again: the earlier exception must neither come back here nor cost this job a
    // task.
    pool.run(50, 4, [&](size_t, unsigned) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 50);
}

TEST(ThreadPool, AJobFromATaskOrASecondThreadStillCompletes)
{
    ThreadPool pool(4);
    std::atomic<int> inner{0};
    // The inner run() is called while the outer job is unfinished, so waiting for that job to end
    // first would deadlock. 8 outer tasks times 10 inner ones give 80.
    pool.run(8, 4, [&](size_t, unsigned) { pool.run(10, 4, [&](size_t, unsigned) { inner.fetch_add(1); }); });
    EXPECT_EQ(inner.load(), 80);

    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                pool.run(
                    20, 4, [&](size_t, unsigned) { total.fetch_add(1); }, ThreadPool::Then::Spin);
        });
    for (std::thread& c : callers) c.join();
    EXPECT_EQ(total.load(), 3 * 50 * 20);
}

TEST(ThreadPool, StopsCleanlyWhetherItsWorkersSleepSpinOrWereNeverUsed)
{
    // Repeated because the point the workers have reached when each pool is destroyed varies from
    // round to round.
    for (int round = 0; round < 20; ++round) {
        {
            ThreadPool idle(5);
        }
        {
            ThreadPool expecting(5);
            // Announces a job that never comes; the destructor must still end the workers.
            expecting.expectJob(5);
        }
        {
            ThreadPool spinning(5);
            // Declared after the pool and so destroyed before it: no task may still touch `n` once
            // run() has returned.
            std::atomic<int> n{0};
            spinning.run(
                30, 5, [&](size_t, unsigned) { n.fetch_add(1); }, ThreadPool::Then::Spin);
            EXPECT_EQ(n.load(), 30);
        }
    }
}
