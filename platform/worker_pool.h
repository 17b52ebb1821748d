// Threads kept for the image layer's parallel work (the bands of a PNG
// file), so that a recorded frame does not pay for starting a dozen threads.
//
// The threads are started on first use, one fewer than the cores the first
// caller may run on (the caller works too), and stopped and joined when the
// process exits. Any thread may hand work over, several at once; each call
// returns when all of its own items are done. Work handed over after the
// threads were stopped (from a later exit handler, say), or in a child made
// by fork(), is done on the caller's thread alone.
#pragma once

// The most threads one call works on, the caller's included.
constexpr int MAX_WORKER_THREADS = 16;

// How many threads a call made now from this thread would work on: the cores
// the calling thread may run on, at most MAX_WORKER_THREADS.
int usableWorkerThreads();

// Runs work(context, item) once for every item in [0, count) and returns when
// all have finished. The caller's thread takes items too, so the call ends
// even when no other thread is free. With `threads` 1 (or one item) every
// item runs on the caller's thread and no thread is started. `work` must not
// throw.
void runOnWorkers(int count, int threads, void (*work)(void* context, int item), void* context);

template <class Work>
void runOnWorkers(int count, int threads, const Work& work)
{
    runOnWorkers(
        count, threads, [](void* context, int item) { (*static_cast<const Work*>(context))(item); },
        const_cast<Work*>(&work));
}
