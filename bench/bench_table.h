// The benchmarks' common summary: each one adds its rows (measure, VANTOR,
// baseline, ratio, goal) to the file named by VANTOR_BENCH_TABLE, which
// bench/run.sh prints as one table at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string bench_figure(double v, const char* unit) {
    char s[64];
    std::snprintf(s, sizeof s, v >= 100 ? "%.0f %s" : v >= 10 ? "%.1f %s" : "%.2f %s", v, unit);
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

inline std::string bench_ratio(double r) {
    char s[32];
    std::snprintf(s, sizeof s, "%.2fx", r);
    return s;
}
