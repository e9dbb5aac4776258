#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <sched.h>

unsigned parallel_thread_limit = 0;

unsigned parallel_worker_count() {
    // Pinned to fewer cores (taskset, a container), more threads would only
    // take turns.
    unsigned cores = 0;
    cpu_set_t set;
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
    const size_t wanted = (n + std::max<size_t>(per_thread, 1) - 1) / std::max<size_t>(per_thread, 1);
    const unsigned threads = unsigned(std::min<size_t>(parallel_worker_count(), wanted));
    std::vector<std::thread> pool;
    for (unsigned k = 1; k < threads; ++k) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}
