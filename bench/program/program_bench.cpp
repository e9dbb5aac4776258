// The running program, measured from outside as a user's system sees it: the
// processor time of the vantor process over 10 s in the start screen and in
// the level player at x1 and x5, and its resident memory at x5 after ten
// levels were entered. The program runs under its own Xvfb over an image
// imported from a fixture ROM, as in the end-to-end tests.
#include "../bench_table.h"
#include "harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string bin(const std::string& tool) { return std::string(VANTOR_BUILD_DIR) + "/bin/" + tool; }

bool run_in(const e2e::RunDir& dir, const std::string& cmd) {
    return std::system(("cd '" + dir.path() + "' && " + cmd + " >> tools.log 2>&1").c_str()) == 0;
}

// User plus system time of a process, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double resident_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// Answers boxes (the refresh-rate notice, the music notices) for a while.
void answer_boxes(e2e::Client& c, double seconds) {
    const double step = 0.25;
    for (double t = 0; t < seconds; t += step)
        if (!c.answer_box(step)) e2e::pause(0);
}

struct Scenario {
    const char* measure;
    int scale;
    bool level_player;
    const char* goal;
};

}  // namespace

int main() {
    e2e::Xvfb x(1920, 1280);
    if (!x.ok()) {
        std::fprintf(stderr, "program_bench: no Xvfb\n");
        return 1;
    }
    e2e::RunDir dir;
    if (!run_in(dir, "'" + bin("vantor-make-fixture-rom") + "' fixture.smc") ||
        !run_in(dir, "'" + bin("vantor-import") + "' fixture.smc --yes")) {
        std::fprintf(stderr, "program_bench: the fixture import failed:\n%s", dir.read("tools.log").c_str());
        return 1;
    }
    const Scenario scenarios[] = {
        {"CPU, start screen x1, 10 s", 1, false, "<= 3%"},
        {"CPU, level player x1, 10 s", 1, true, "<= 5%"},
        {"CPU, level player x5, 10 s", 5, true, "<= 15%"},
    };
    for (const Scenario& s : scenarios) {
        dir.write("Configuration.INI", "[settings]\nhasextracted = 402\ndispscale = " + std::to_string(s.scale) +
                                           "\nrunimmediate = " + (s.level_player ? "1" : "0") + "\n");
        e2e::App app(x, dir);
        e2e::Client c(x);
        answer_boxes(c, 1.0);
        e2e::Win w = c.wait_main_window(20, 256 * s.scale, 0);
        if (!w) {
            std::fprintf(stderr, "program_bench: no window\n%s", dir.read("vantor.log").c_str());
            return 1;
        }
        c.move_pointer(1910, 1270);
        answer_boxes(c, 3.0);  // settled: the level loaded, its boxes answered
        // PROGRAM_BENCH_HOLD=N: N more seconds before the measurement, to
        // attach a profiler to the printed process.
        if (const char* hold = std::getenv("PROGRAM_BENCH_HOLD")) {
            std::printf("pid %d\n", int(app.pid()));
            std::fflush(stdout);
            e2e::pause(std::atof(hold));
        }
        const double t0 = cpu_seconds(app.pid());
        e2e::pause(10.0);
        const double used = (cpu_seconds(app.pid()) - t0) / 10.0 * 100.0;
        bench_table_row(s.measure, bench_figure(used, "% of a core"), "-", "-", s.goal);

        if (s.level_player && s.scale == 5) {
            for (int level = 0; level < 10; ++level) {
                c.focus(w.id);
                c.key("Prior");
                answer_boxes(c, 0.6);
            }
            answer_boxes(c, 1.0);
            const double mb = resident_mb(app.pid());
            bench_table_row("resident memory, x5 after 10 levels", bench_figure(mb, "MB"), "-", "-", "< 80 MB");
        }
        c.focus(w.id);
        c.key("Escape");
        if (app.wait_exit(20) != 0) app.kill_now();
    }
    return 0;
}
