// The running program, measured from outside as a user's system sees it, in
// the demo with its music (played into SDL's disk device, written to
// /dev/null in real time):
//  - the processor time over 10 s of the vantor process and of the X server
//    that shows its window, in the start screen, scrolling at x1, standing
//    and scrolling at x5, and scrolling stretched over the full screen;
//  - its resident memory at x5 after ten levels were entered;
//  - a level change with music: from Page Up to the new level's picture in
//    the window.
// The program runs under its own Xvfb in a demo run folder laid out by
// scripts/demo_folder.sh, as ./run.sh lays it out.
#include "../bench_table.h"
#include "harness.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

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

// Answers boxes (the refresh-rate notice) for a while.
void answer_boxes(e2e::Client& c, double seconds) {
    const double step = 0.25;
    for (double t = 0; t < seconds; t += step)
        if (!c.answer_box(step)) e2e::pause(0);
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Scenario {
    const char* measure;
    int dispscale;  // the stored display mode: 1 to 5, 15 stretched full screen
    bool level_player;
    bool scrolling;
    const char* goal;
};

// Pixels in which two captures differ.
int differing(const e2e::Image& a, const e2e::Image& b) {
    if (a.w != b.w || a.h != b.h) return a.w * a.h;
    int n = 0;
    for (size_t i = 0; i < a.px.size(); ++i) n += (a.px[i] & 0xFFFFFF) != (b.px[i] & 0xFFFFFF);
    return n;
}

// Page Up to the first capture showing another picture, `n` times; the
// times in milliseconds, sorted. The capture of a 256 x 224 window takes a
// fraction of a millisecond, so the figure is the program's.
std::vector<double> level_changes(e2e::Client& c, const e2e::Win& w, int n) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        c.focus(w.id);
        answer_boxes(c, 1.0);  // the new level stands, its music plays
        const e2e::Image before = c.capture(w.id);
        // Pressed, not typed: the harness's typing pauses after each key.
        c.press("Prior");
        const auto t0 = std::chrono::steady_clock::now();
        e2e::Image now;
        do now = c.capture(w.id);
        while (differing(now, before) < 1000 && since(t0) < 5);
        ms.push_back(since(t0) * 1e3);
        c.release("Prior");
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

}  // namespace

int main() {
    e2e::Xvfb x(1920, 1080);
    if (!x.ok()) {
        std::fprintf(stderr, "program_bench: no Xvfb\n");
        return 1;
    }
    e2e::RunDir dir(false);
    if (dir.run("'" VANTOR_SOURCE_DIR "/scripts/demo_folder.sh' '" VANTOR_BUILD_DIR "' .") != 0) {
        std::fprintf(stderr, "program_bench: the demo folder was not laid out:\n%s", dir.read("tools.log").c_str());
        return 1;
    }
    const Scenario scenarios[] = {
        {"CPU + X server, start screen, 10 s", 1, false, false, "<= 2%"},
        {"CPU + X server, x1 scrolling, 10 s", 1, true, true, "<= 5%"},
        {"CPU + X server, x5 standing, 10 s", 5, true, false, "<= 8%"},
        {"CPU + X server, x5 scrolling, 10 s", 5, true, true, "<= 15%"},
        {"CPU + X server, full screen stretched scrolling, 10 s", 15, true, true, "<= 15%"},
    };
    const std::vector<std::string> env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"};
    // PROGRAM_BENCH_ONLY=TEXT: only the states whose measure holds TEXT.
    const char* only = std::getenv("PROGRAM_BENCH_ONLY");
    for (const Scenario& s : scenarios) {
        if (only && !std::strstr(s.measure, only)) continue;
        dir.write("Configuration.INI", "[settings]\nhasextracted = 402\ndispscale = " + std::to_string(s.dispscale) +
                                           "\nrunimmediate = " + (s.level_player ? "1" : "0") + "\n");
        e2e::App app(x, dir, env);
        e2e::Client c(x);
        answer_boxes(c, 1.0);
        const int scale = s.dispscale <= 5 ? s.dispscale : 0;
        e2e::Win w = c.wait_main_window(20, 256 * scale, 0);
        if (!w) {
            std::fprintf(stderr, "program_bench: no window\n%s", dir.read("vantor.log").c_str());
            return 1;
        }
        c.move_pointer(scale ? 1910 : 600, scale ? 1070 : 500);
        answer_boxes(c, 3.0);  // settled: the level loaded, its music playing
        if (s.scrolling) {
            c.focus(w.id);
            c.press("Right");
            e2e::pause(0.5);
        }
        // PROGRAM_BENCH_HOLD=N: N more seconds before the measurement, to
        // attach a profiler to the printed processes.
        if (const char* hold = std::getenv("PROGRAM_BENCH_HOLD")) {
            std::printf("%s: vantor pid %d, Xvfb pid %d\n", s.measure, int(app.pid()), int(x.pid()));
            std::fflush(stdout);
            e2e::pause(std::atof(hold));
        }
        const double t0 = cpu_seconds(app.pid()), x0 = cpu_seconds(x.pid());
        e2e::pause(10.0);
        const double used = (cpu_seconds(app.pid()) - t0) * 10.0, server = (cpu_seconds(x.pid()) - x0) * 10.0;
        if (s.scrolling) c.release("Right");
        char figure[96];
        std::snprintf(figure, sizeof figure, "%.1f%% + X %.1f%% = %.1f%%", used, server, used + server);
        bench_table_row(s.measure, figure, "-", "-", s.goal);

        if (s.level_player && s.dispscale == 5 && !s.scrolling) {
            for (int level = 0; level < 10; ++level) {
                c.focus(w.id);
                c.key("Prior");
                answer_boxes(c, 0.6);
            }
            answer_boxes(c, 1.0);
            const double mb = resident_mb(app.pid());
            bench_table_row("resident memory, x5 after 10 levels", bench_figure(mb, "MB"), "-", "-", "< 80 MB");
        }
        if (s.level_player && s.dispscale == 1 && s.scrolling) {
            const std::vector<double> ms = level_changes(c, w, 9);
            char range[64];
            std::snprintf(range, sizeof range, "median of %zu (%.0f to %.0f ms)", ms.size(), ms.front(), ms.back());
            bench_table_row("level change with music, Page Up to the new picture",
                            bench_figure(ms[ms.size() / 2], "ms"), range, "-", "<= 20 ms");
        }
        c.focus(w.id);
        c.key("Escape");
        if (app.wait_exit(20) != 0) app.kill_now();
    }
    return 0;
}
