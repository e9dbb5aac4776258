// Work spread over worker threads: one per core the process may run on, at
// most eight. The import's image encoding uses it; the tile set's image
// readers take their number from parallel_worker_count().
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

constexpr unsigned MAX_WORKER_THREADS = 8;

// When not 0, the most threads run_in_parallel uses (benchmarks and tests
// compare thread counts with it).
extern unsigned parallel_thread_limit;

// The threads run_in_parallel uses for a large job: the cores of the
// process's CPU affinity, at most MAX_WORKER_THREADS and at most
// parallel_thread_limit when that is set; at least 1.
unsigned parallel_worker_count();

// Calls fn(i) once for every i from 0 to n - 1, the calling thread taking
// part; each thread takes the next index until none is left. Uses no more
// threads than one per `per_thread` items. Returns when every call returned.
// `fn` must not touch Allegro or the message boxes.
void run_in_parallel(size_t n, size_t per_thread, const std::function<void(size_t)>& fn);

// Worker threads that run the jobs added to them, in the order added, while
// the thread that adds them goes on with other work. `fn` jobs follow the
// rules of run_in_parallel.
class WorkQueue {
public:
    explicit WorkQueue(unsigned threads = parallel_worker_count());
    ~WorkQueue();  // waits for every job, then ends the threads
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void add(std::function<void()> job);
    // Returns when every job added so far has run; what the jobs wrote is
    // then visible to the caller.
    void wait();

private:
    struct State;
    std::unique_ptr<State> state_;
};
