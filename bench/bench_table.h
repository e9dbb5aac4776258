// What the benchmarks share: wall and process CPU time of a piece of work,
// running it on a given number of cores, and the summary table. Each
// benchmark adds its rows (measure, VANTOR, baseline, ratio, goal) to the
// file named by VANTOR_BENCH_TABLE, which bench/run.sh prints as one table.
#pragma once

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct BenchCost {
    double wall = 0, cpu = 0;  // seconds; cpu is the whole process's
};

inline double bench_process_cpu() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename F>
BenchCost bench_measure(F&& f) {
    const double c0 = bench_process_cpu();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    BenchCost c;
    c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    c.cpu = bench_process_cpu() - c0;
    return c;
}

// The median wall time and the median CPU time of several runs.
inline BenchCost bench_median(std::vector<BenchCost> v) {
    BenchCost m;
    if (v.empty()) return m;
    std::sort(v.begin(), v.end(), [](const BenchCost& a, const BenchCost& b) { return a.wall < b.wall; });
    m.wall = v[v.size() / 2].wall;
    std::sort(v.begin(), v.end(), [](const BenchCost& a, const BenchCost& b) { return a.cpu < b.cpu; });
    m.cpu = v[v.size() / 2].cpu;
    return m;
}

// Runs `f` with this thread, and the threads it starts, on `cores` of the
// cores the process may use, the highest numbered ones (scripts that pin
// work tend to take the first); returns how many it got.
template <typename F>
int bench_on_cores(int cores, F&& f) {
    cpu_set_t all, some;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&some);
    int got = 0;
    for (int c = CPU_SETSIZE - 1; c >= 0 && got < cores; --c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &some);
            ++got;
        }
    sched_setaffinity(0, sizeof some, &some);
    f();
    sched_setaffinity(0, sizeof all, &all);
    return got;
}

inline std::string bench_figure(double v, const char* unit) {
    char s[64];
    std::snprintf(s, sizeof s, v >= 100 ? "%.0f %s" : v >= 10 ? "%.1f %s" : "%.2f %s", v, unit);
    return s;
}

// "12.3 ms (CPU 11.9 ms)".
inline std::string bench_ms(const BenchCost& c) {
    return bench_figure(c.wall * 1e3, "ms") + " (CPU " + bench_figure(c.cpu * 1e3, "ms") + ")";
}

inline std::string bench_ratio(double r) {
    char s[32];
    std::snprintf(s, sizeof s, "%.2fx", r);
    return s;
}

inline void bench_table_row(const std::string& measure, const std::string& vantor, const std::string& baseline,
                            const std::string& ratio, const std::string& goal) {
    std::printf("%s: %s (baseline %s, ratio %s; goal %s)\n", measure.c_str(), vantor.c_str(), baseline.c_str(),
                ratio.c_str(), goal.c_str());
    const char* path = std::getenv("VANTOR_BENCH_TABLE");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\t%s\t%s\t%s\t%s\n", measure.c_str(), vantor.c_str(), baseline.c_str(), ratio.c_str(),
                     goal.c_str());
        std::fclose(f);
    }
}
