/*
 * Spreads work over threads in two ways: a blocking loop whose threads draw indexes from one
 * shared atomic counter, and a queue whose threads sleep until jobs arrive. The loop joins its
 * threads before returning, so they can use its locals by reference. The queue guards its state
 * with one mutex, and its destructor lets the remaining jobs run before it joins.
 */
#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

unsigned parallel_thread_limit = 0;

unsigned parallel_worker_count() {
    // Pinned to fewer cores (taskset, a container), more threads would only
    // take turns.
    unsigned cores = 0;
    cpu_set_t set;
    // A failed call leaves cores at 0, and hardware_concurrency() may return 0 as well, hence the
    // lower bound of 1 below.
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = unsigned(CPU_COUNT(&set));
    if (cores == 0) cores = std::thread::hardware_concurrency();
    unsigned n = std::min(std::max(cores, 1u), MAX_WORKER_THREADS);
    if (parallel_thread_limit > 0) n = std::min(n, parallel_thread_limit);
    return n;
}

void run_in_parallel(size_t n, size_t per_thread, const std::function<void(size_t)>& fn) {
    if (n == 0) return;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) fn(i);
    };
    // Rounds up: 10 items at 4 per thread give (10 + 3) / 4 = 3 threads. A per_thread of 0 counts
    // as 1.
    const size_t wanted = (n + std::max<size_t>(per_thread, 1) - 1) / std::max<size_t>(per_thread, 1);
    const unsigned threads = unsigned(std::min<size_t>(parallel_worker_count(), wanted));
    std::vector<std::thread> pool;
    for (unsigned k = 1; k < threads; ++k) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

struct WorkQueue::State {
    std::mutex mutex;
    std::condition_variable work, idle;
    std::deque<std::function<void()>> jobs;
    size_t running = 0;
    bool closing = false;
    std::vector<std::thread> threads;

    void serve() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return closing || !jobs.empty(); });
            if (jobs.empty()) return;  // closing, and nothing left
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            // Counted before the lock is released; otherwise wait() could find no job queued or
            // running while this one is still under way.
            ++running;
            lock.unlock();
            job();
            lock.lock();
            --running;
            if (jobs.empty() && running == 0) idle.notify_all();
        }
    }
};

WorkQueue::WorkQueue(unsigned threads) : state_(new State) {
    for (unsigned k = 0; k < std::max(threads, 1u); ++k)
        state_->threads.emplace_back([s = state_.get()] { s->serve(); });
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Set under the mutex, so a thread that has just tested the condition cannot miss the
        // notification before it sleeps.
        state_->closing = true;
    }
    state_->work.notify_all();
    for (std::thread& t : state_->threads) t.join();
}

void WorkQueue::add(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->work.notify_one();
}

void WorkQueue::wait() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->idle.wait(lock, [&] { return state_->jobs.empty() && state_->running == 0; });
}
