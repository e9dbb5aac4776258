// A soak of the real program over an imported fixture image, with music:
// the level changes every second (Page Up forty times, then Page Down forty
// times: the level table has 44 levels and stops at its ends), the
// Menu key pauses and resumes, Engine > Stop and Start leave and re-enter
// the level player, and the display mode moves through the windowed scales
// and a full-screen mode. It must end cleanly on Esc, with no sanitizer
// report. Boxes that come up are answered and counted.
//
// VANTOR_SOAK_SECONDS sets its length (default 20 s, what the test suite
// runs); for a long soak of the sanitized build:
//   VANTOR_SOAK_SECONDS=1800 build-asan/tests/e2e_soak_test
// The figures (levels entered, commands, boxes, memory) go to the test's
// output and to build/tests/e2e-shots/soak.txt.
#include "harness.h"

#include "spc_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double soak_seconds() {
    const char* s = std::getenv("VANTOR_SOAK_SECONDS");
    const double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 20;
}

// Resident memory of a process in KiB (0 when it is gone).
long rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct Figures {
    int level_keys = 0, levels_entered = 0, menu_keys = 0, stops = 0, starts = 0, mode_changes = 0, boxes = 0;
    std::string box_titles;  // each title once, in order of first appearance
    long rss_first = 0, rss_peak = 0, rss_last = 0;  // KiB: after the first round, highest, at the end
    std::string str() const {
        std::ostringstream o;
        o << "level keys " << level_keys << ", levels entered " << levels_entered << ", Menu key " << menu_keys
          << ", Stop " << stops << ", Start " << starts << ", mode changes " << mode_changes << ", boxes "
          << boxes << (box_titles.empty() ? "" : " (" + box_titles + ")") << "; resident memory after the first round " << rss_first / 1024 << " MiB, peak "
          << rss_peak / 1024 << " MiB, at the end " << rss_last / 1024 << " MiB";
        return o.str();
    }
};

// View > Mode > item `index` (0 = x1 ... 4 = x5, 5 and 6 full screen), until
// the window has width `w` (and height `h` when above 0); the menu bar of a
// full-screen view is brought back with the Menu key first. "Home" reaches
// Mode ("m" would alternate with "&Misc Variables"). Tried three times: keys
// sent while the window is being resized can be lost.
bool set_mode(e2e::Client& c, int index, int w, int h, bool from_full_screen = false) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        e2e::Win win = c.find(e2e::MAIN_WINDOW_TITLE, false);
        if (!win) return false;
        if (from_full_screen && win.w == 1920) {
            // The Menu key brings the bar back over the picture.
            const e2e::Image before = c.capture(win.id);
            c.hold(win.id, "Menu", 0.12);
            c.wait_change(win.id, before, 1000, 3);
        }
        c.menu(win.id, {"alt+v", "Home", "Right"});
        for (int i = 0; i < index; ++i) c.key("Down");
        c.key("Return");
        if (e2e::Win resized = c.wait_main_window(4, w, h)) {
            // Drawn at the new size: its bottom-right corner is no longer black.
            c.wait_picture(resized.id, [&](const e2e::Image& i) {
                return i.w > 2 && i.h > 2 && (i.at(i.w - 2, i.h - 2) & 0xFFFFFF) != 0;
            }, 3);
            return true;
        }
    }
    return false;
}

TEST(Soak, LevelsMenuKeyStopStartAndModes) {
    const double length = soak_seconds();
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    ASSERT_EQ(dir.run_program("vantor-make-fixture-rom", "fixture.smc"), 0) << dir.read("tools.log");
    ASSERT_EQ(dir.run_program("vantor-import", "fixture.smc --yes"), 0) << dir.read("tools.log");
    // Every level's music: the levels name tracks of the DKC folder.
    mkdir((dir.path() + "/Resources/Music").c_str(), 0777);
    mkdir((dir.path() + "/Resources/Music/DKC").c_str(), 0777);
    for (int track = 0; track < 16; ++track) {
        ToneSpc tone;
        tone.pitch = 0x0800 + 0x100 * track;
        const std::vector<unsigned char> spc = make_tone_spc(tone);
        char name[64];
        std::snprintf(name, sizeof name, "/Resources/Music/DKC/%02X.SPC", track);
        std::ofstream(dir.path() + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(spc.data()), std::streamsize(spc.size()));
    }
    dir.write("Configuration.INI", "[settings]\nhasextracted = 402\ndispscale = 0\nrunimmediate = 1\n");

    e2e::App app(x, dir, {"SDL_AUDIODRIVER=dummy"});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
    e2e::Win w = c.wait_main_window(10, 256);  // scale 1
    ASSERT_TRUE(w) << dir.read("vantor.log");
    const int picture_pixels = 256 * 224;

    Figures f;
    const double start = now_s();
    bool in_level = true;  // AutoRun enters the first level at once
    for (int second = 1; now_s() - start < length && app.running(); ++second) {
        // A box is noted and answered.
        while (e2e::Win box = c.wait_dialog(0.05)) {
            ++f.boxes;
            if (f.box_titles.find("\"" + box.title + "\"") == std::string::npos)
                f.box_titles += (f.box_titles.empty() ? "\"" : ", \"") + box.title + "\"";
            c.focus(box.id);
            c.key("Return");
            c.wait_gone(box.id, 3);
        }
        w = c.find(e2e::MAIN_WINDOW_TITLE, false);
        if (!w) break;
        if (second % 20 == 6) {
            // Engine > Stop, then Engine > Start ("s" reaches the one of the two not greyed).
            const e2e::Image before = c.capture(w.id);
            c.menu(w.id, {"alt+e", "s", "Return"});
            ++(in_level ? f.stops : f.starts);
            in_level = !in_level;
            // The other mode's picture first, then back.
            c.wait_change(w.id, before, picture_pixels / 5, 3);
            c.menu(w.id, {"alt+e", "s", "Return"});
            ++(in_level ? f.stops : f.starts);
            in_level = !in_level;
        } else if (second % 15 == 10) {
            // Through a larger scale and full screen, back to scale 1. In
            // full screen the Menu key brings the menu bar back first.
            const int scale = 2 + (second / 15) % 4;  // x2 .. x5
            const bool ok = set_mode(c, scale - 1, 256 * scale, 0) && set_mode(c, 6, 1920, 1080, true) &&
                            set_mode(c, 0, 256, 0, true);
            f.mode_changes += 3;
            w = c.find(e2e::MAIN_WINDOW_TITLE, false);
            if (!ok) {
                std::printf("soak: a mode change did not take effect at %.0f s\n", now_s() - start);
                break;
            }
        } else if (second % 7 == 4) {
            const e2e::Image before = c.capture(w.id);
            c.hold(w.id, "Menu", 0.12);
            // In full screen the bar comes and the level pauses; windowed,
            // nothing shows, and the deadline is short.
            c.wait_change(w.id, before, 1000, 0.5);
            c.hold(w.id, "Menu", 0.12);
            f.menu_keys += 2;
        } else if (in_level) {
            const e2e::Image before = c.capture(w.id);
            c.hold(w.id, (f.level_keys / 40) % 2 == 0 ? "Prior" : "Next", 0.12);
            ++f.level_keys;
            const e2e::Image after = c.wait_change(w.id, before, picture_pixels / 5, 3);
            if (e2e::differing_pixels(before, after) >= picture_pixels / 5) ++f.levels_entered;
        }
        const long rss = rss_kib(app.pid());
        if (rss > f.rss_peak) f.rss_peak = rss;
        if (second == 60 || (f.rss_first == 0 && now_s() - start > length / 2)) f.rss_first = rss;
        f.rss_last = rss;
        const double next = start + second;
        if (now_s() < next) e2e::pause(next - now_s());
    }
    const bool alive = app.running();
    if (w) c.menu(w.id, {"Escape"});
    const int exit_code = app.wait_exit(30);
    const std::string log = dir.read("vantor.log");

    std::printf("soak: %.0f s: %s\n", now_s() - start, f.str().c_str());
    std::string figures = e2e::shot_path("soak");
    figures.replace(figures.size() - 4, 4, ".txt");
    std::ofstream(figures) << f.str() << "\n" << log;
    EXPECT_TRUE(alive) << "the program ended during the soak\n" << log;
    EXPECT_EQ(exit_code, 0) << log;
    for (const char* report : {"Sanitizer", "runtime error:"}) EXPECT_EQ(log.find(report), std::string::npos) << log;
    EXPECT_GT(f.levels_entered, f.level_keys * 3 / 4) << f.str();
}

}  // namespace
