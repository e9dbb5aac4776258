// The level player in the real window: an image imported from a fixture ROM,
// Engine > Start, scrolling with the arrow keys, Page Up to the next level.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <vector>
#include <string>

namespace {

std::string bin(const std::string& tool) { return std::string(std::getenv("VANTOR_BUILD_DIR")) + "/bin/" + tool; }

int run_in(const e2e::RunDir& dir, const std::string& cmd) {
    const std::string full = "cd '" + dir.path() + "' && " + cmd + " >> tools.log 2>&1";
    return std::system(full.c_str());
}

// The game picture of a capture at scale 1: the 256 x 224 pixels below the menu bar.
e2e::Image picture_of(const e2e::Image& shot, int menu_h) {
    e2e::Image p;
    p.w = 256;
    p.h = 224;
    p.px.resize(256 * 224);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x)
            p.px[size_t(y) * 256 + size_t(x)] = (menu_h + y < shot.h) ? shot.at(x, menu_h + y) : 0;
    return p;
}

// Share of pixels (in %) where two pictures agree, comparing a(x + dx, y) with b(x, y).
int agreement(const e2e::Image& a, const e2e::Image& b, int dx = 0) {
    int same = 0, all = 0;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256 - dx; ++x) {
            ++all;
            if (e2e::near(a.at(x + dx, y), b.at(x, y))) ++same;
        }
    return all ? same * 100 / all : 0;
}

// Captures until the game picture below the menu bar satisfies `ok`, or the
// deadline passes; returns that picture.
e2e::Image wait_game_picture(e2e::Client& c, unsigned long window, int menu_h,
                             const std::function<bool(const e2e::Image&)>& ok, double timeout_s = 10) {
    return picture_of(c.wait_picture(
                          window, [&](const e2e::Image& s) { return ok(picture_of(s, menu_h)); }, timeout_s),
                      menu_h);
}

bool distinct_colours(const e2e::Image& p, int at_least) {
    std::vector<uint32_t> seen;
    for (uint32_t c : p.px) {
        bool known = false;
        for (uint32_t s : seen) known = known || s == c;
        if (!known) seen.push_back(c);
        if (int(seen.size()) >= at_least) return true;
    }
    return false;
}

// The engine reads the keyboard once per tick: keys are held long enough
// for the ticks to see them.
void hold(e2e::Client& c, unsigned long window, const std::string& keysym, double seconds) {
    c.focus(window);
    c.press(keysym);
    e2e::pause(seconds);
    c.release(keysym);
}

TEST(LevelPlayerWindow, StartScrollAndPageUp) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    ASSERT_EQ(run_in(dir, "'" + bin("vantor-make-fixture-rom") + "' fixture.smc"), 0) << dir.read("tools.log");
    ASSERT_EQ(run_in(dir, "'" + bin("vantor-import") + "' fixture.smc --yes"), 0) << dir.read("tools.log");
    ASSERT_TRUE(dir.exists("Resources/Levels/16.CDL"));
    ASSERT_EQ(run_in(dir, "'" + bin("vantor-render") + "' Resources/Levels/16.CDL render16.png"), 0);
    const e2e::Image r16 = e2e::load_png(dir.path() + "/render16.png");
    ASSERT_EQ(r16.w, 256);
    // The next levels of the table: 0x0C, 0x01, 0xBF.
    std::vector<e2e::Image> next;
    for (const char* id : {"0C", "01", "BF"}) {
        const std::string out = std::string("render") + id + ".png";
        ASSERT_EQ(run_in(dir, "'" + bin("vantor-render") + "' Resources/Levels/" + id + ".CDL " + out), 0);
        next.push_back(e2e::load_png(dir.path() + "/" + out));
        ASSERT_EQ(next.back().w, 256);
    }

    e2e::App app(x, dir);
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
    e2e::Win w = c.wait_main_window();
    ASSERT_TRUE(w) << dir.read("vantor.log");
    w = c.wait_main_window(10, 256, w.h);
    const int mh = w.h - 224;
    c.move_pointer(1910, 1070);  // keep the pointer off the picture

    // Engine > Start. The fixture ships no music: the host's box and the
    // music box come up and are answered; the level goes on.
    c.menu(w.id, {"alt+e", "s", "Return"});
    while (c.answer_box(3)) {
    }
    // What the window shows is the camera's view of the level (the player
    // character, which moves, is the only difference allowed).
    const e2e::Image level16 = wait_game_picture(
        c, w.id, mh, [&](const e2e::Image& p) { return distinct_colours(p, 8) && agreement(p, r16) >= 85; });
    e2e::save_png(level16, e2e::shot_path("level_16_start"));
    EXPECT_TRUE(distinct_colours(level16, 8));
    EXPECT_GE(agreement(level16, r16), 85);

    // Hold Left for a while: the view moves left, so the picture's content
    // moves right. (The fixture's camera starts at the level's right edge.)
    hold(c, w.id, "Left", 0.6);
    int best_dx = 0, best = 0;
    auto best_shift = [&](const e2e::Image& p) {
        best_dx = best = 0;
        for (int dx = 1; dx < 200; ++dx) {
            const int a = agreement(p, level16, dx);
            if (a > best) best = a, best_dx = dx;
        }
        return best;
    };
    const e2e::Image scrolled = wait_game_picture(
        c, w.id, mh, [&](const e2e::Image& p) { return agreement(p, level16) < 85 && best_shift(p) >= 80; });
    e2e::save_png(scrolled, e2e::shot_path("level_16_scrolled"));
    EXPECT_LT(agreement(scrolled, level16), 85) << "the picture did not move";
    EXPECT_GE(best_shift(scrolled), 80) << "no shift of the first picture matches the scrolled one";
    EXPECT_GT(best_dx, 0);

    // Page Up: a later level of the table. The level moves on for every tick
    // the key is seen held, so a short press may step one or a few levels;
    // each level entered raises the two music boxes.
    hold(c, w.id, "Prior", 0.1);
    while (c.answer_box(3)) {
    }
    auto best_next = [&](const e2e::Image& p) {
        int best_agreement = 0;
        for (const e2e::Image& r : next) best_agreement = std::max(best_agreement, agreement(p, r));
        return best_agreement;
    };
    const e2e::Image after = wait_game_picture(
        c, w.id, mh, [&](const e2e::Image& p) { return best_next(p) >= 85 && agreement(p, r16) < 85; });
    e2e::save_png(after, e2e::shot_path("level_after_page_up"));
    EXPECT_GE(best_next(after), 85) << "the picture is not one of the next levels at their camera start";
    EXPECT_LT(agreement(after, r16), 85);

    // View > Misc Variables ("m" first selects Mode, which shares the
    // mnemonic): the camera's coordinates appear in black at the top.
    auto black_on_top = [](const e2e::Image& p) {
        int n = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 256; ++x) n += p.at(x, y) == 0 ? 1 : 0;
        return n;
    };
    c.menu(w.id, {"alt+v", "m", "m", "Return"});
    const e2e::Image misc =
        wait_game_picture(c, w.id, mh, [&](const e2e::Image& p) { return black_on_top(p) > black_on_top(after) + 30; });
    e2e::save_png(misc, e2e::shot_path("level_misc_variables"));
    EXPECT_GT(black_on_top(misc), black_on_top(after) + 30);

    hold(c, w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

}  // namespace

namespace {

// The first start in the real window: the notice, the file chooser with the
// user's image, the conversion, then the start screen; the next start goes
// straight to the start screen.
TEST(FirstRunWindow, ImportsTheChosenImageThenShowsTheStartScreen) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    ASSERT_EQ(run_in(dir, "'" + bin("vantor-make-fixture-rom") + "' fixture.smc"), 0) << dir.read("tools.log");
    ASSERT_FALSE(dir.exists("Configuration.INI"));
    {
        e2e::App app(x, dir);
        e2e::Client c(x);
        ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
        ASSERT_TRUE(c.wait_dialog(20, "Notice")) << dir.read("vantor.log");
        ASSERT_TRUE(c.answer_box());
        e2e::Win chooser = c.wait_dialog(20, "Open a ROM image...");
        ASSERT_TRUE(chooser) << dir.read("vantor.log");
        c.menu(chooser.id, {"ctrl+l"});
        c.type_text(dir.path() + "/fixture.smc");
        c.key("Return");
        ASSERT_TRUE(c.wait_gone(chooser.id));

        // The conversion ends with every file written and the start screen up.
        e2e::Win w = c.wait_main_window(60, 256, 0);
        ASSERT_TRUE(w);
        ASSERT_TRUE(e2e::wait_until(
            [&] { return dir.exists("Resources/Physmaps/0D.APM") && dir.exists("Resources/Levels/D3.CDL"); }, 60))
            << dir.read("vantor.log");
        const e2e::Image start_screen = e2e::load_png(e2e::installed_file("Resources/StartScreen.PNG"));
        const int mh = w.h - 224;
        const e2e::Image shot = c.wait_picture(
            w.id, [&](const e2e::Image& s) { return agreement(picture_of(s, mh), start_screen) >= 95; }, 30);
        e2e::save_png(shot, e2e::shot_path("first_run_done"));
        EXPECT_GE(agreement(picture_of(shot, mh), start_screen), 95) << "no start screen after the import";
        hold(c, w.id, "Escape", 0.2);
        EXPECT_EQ(app.wait_exit(30), 0) << dir.read("vantor.log");
    }
    EXPECT_NE(dir.read("Configuration.INI").find("hasextracted = 402"), std::string::npos)
        << dir.read("Configuration.INI");
    EXPECT_TRUE(dir.exists("Resources/Banana Group Sets/DKC1.BGS"));
    EXPECT_TRUE(dir.exists("Resources/Tilesets/00/0000.PNG"));

    // The next start shows no notice: only the refresh-rate warning, then the window.
    e2e::App again(x, dir);
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box());
    e2e::Win w = c.wait_main_window(20);
    ASSERT_TRUE(w);
    EXPECT_FALSE(c.wait_dialog(2));
    hold(c, w.id, "Escape", 0.2);
    EXPECT_EQ(again.wait_exit(30), 0) << dir.read("vantor.log");
}

}  // namespace
