// The level player in the real window: an image imported from a fixture ROM,
// Engine > Start, scrolling with the arrow keys, Page Up to the next level.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdlib>
#include <vector>
#include <set>
#include <string>

namespace {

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

// A run folder with the fixture image imported.
void prepare_levels(const e2e::RunDir& dir) {
    ASSERT_EQ(dir.run_program("vantor-make-fixture-rom", "fixture.smc"), 0) << dir.read("tools.log");
    ASSERT_EQ(dir.run_program("vantor-import", "fixture.smc --yes"), 0) << dir.read("tools.log");
}

TEST(LevelPlayerWindow, StartScrollAndPageUp) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    prepare_levels(dir);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(dir.exists("Resources/Levels/16.CDL"));
    ASSERT_EQ(dir.run_program("vantor-render", "Resources/Levels/16.CDL render16.png"), 0);
    const e2e::Image r16 = e2e::load_png(dir.path() + "/render16.png");
    ASSERT_EQ(r16.w, 256);
    // The next levels of the table: 0x0C, 0x01, 0xBF.
    std::vector<e2e::Image> next;
    for (const char* id : {"0C", "01", "BF"}) {
        const std::string out = std::string("render") + id + ".png";
        ASSERT_EQ(dir.run_program("vantor-render", std::string("Resources/Levels/") + id + ".CDL " + out), 0);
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
    c.hold(w.id, "Left", 0.6);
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

    // Page Up: one press moves one level, to 0x0C.
    c.hold(w.id, "Prior", 0.1);
    while (c.answer_box(3)) {
    }
    const e2e::Image after = wait_game_picture(
        c, w.id, mh, [&](const e2e::Image& p) { return agreement(p, next[0]) >= 85 && agreement(p, r16) < 85; });
    e2e::save_png(after, e2e::shot_path("level_after_page_up"));
    EXPECT_GE(agreement(after, next[0]), 85) << "the picture is not the next level at its camera start";
    EXPECT_LT(agreement(after, next[1]), 85);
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

    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

// The render of a level file at its camera start.
e2e::Image render(const e2e::RunDir& dir, const std::string& level) {
    const std::string out = "render" + level + ".png";
    if (dir.run_program("vantor-render", "Resources/Levels/" + level + ".CDL " + out) != 0) return {};
    return e2e::load_png(dir.path() + "/" + out);
}

// The index of the render the picture matches best, -1 when none matches well.
int level_shown(const e2e::Image& p, const std::vector<e2e::Image>& renders) {
    int best = -1, best_agreement = 84;
    for (size_t i = 0; i < renders.size(); ++i) {
        const int a = agreement(p, renders[i]);
        if (a > best_agreement) best = int(i), best_agreement = a;
    }
    return best;
}

// The program over an imported fixture image: `prepare` imports it, `start`
// starts the program with its configuration, answers the refresh-rate
// warning, waits for the main window at a width and height (0: any) and,
// unless told not to, answers the music box.
struct LevelRun {
    void prepare() { prepare_levels(dir); }
    void start(const std::string& settings, int width, int height, bool answer_boxes = true) {
        dir.write("Configuration.INI", "[settings]\nhasextracted = 402\nrunimmediate = 1\n" + settings);
        app.reset(new e2e::App(x, dir));
        c.reset(new e2e::Client(x));
        ASSERT_TRUE(c->answer_box()) << "no refresh-rate warning";
        w = c->wait_main_window(20, width, height);
        ASSERT_TRUE(w) << dir.read("vantor.log");
        c->move_pointer(1919, 1079);
        while (answer_boxes && c->answer_box(3)) {  // the fixture ships no music
        }
    }
    e2e::Xvfb x{1920, 1080};
    e2e::RunDir dir;
    std::unique_ptr<e2e::App> app;
    std::unique_ptr<e2e::Client> c;
    e2e::Win w;
};

// Page Up held: the first level at once, then after 0.4 s four levels a
// second (it once moved a level on every tick the key was seen).
TEST(LevelPlayerWindow, HoldingPageUpRepeatsAfterADelay) {
    LevelRun run;
    ASSERT_TRUE(run.x.ok());
    run.prepare();
    if (HasFatalFailure()) return;
    const e2e::RunDir& dir = run.dir;
    // The first ten levels of the table become copies of fixture levels that
    // raise no box on entry: a box would take the keyboard while the key is
    // held.
    const char* const table[10] = {"16", "0C", "01", "BF", "17", "E0", "D9", "2E", "07", "31"};
    const char* const quiet[10] = {"16", "01", "D9", "E1", "A4", "18", "E3", "12", "E4", "6C"};
    std::vector<std::string> bytes;
    for (const char* q : quiet) bytes.push_back(dir.read("Resources/Levels/" + std::string(q) + ".CDL"));
    std::vector<e2e::Image> renders;
    for (int i = 0; i < 10; ++i) {
        ASSERT_FALSE(bytes[size_t(i)].empty());
        dir.write("Resources/Levels/" + std::string(table[i]) + ".CDL", bytes[size_t(i)]);
        renders.push_back(render(dir, table[i]));
        ASSERT_EQ(renders.back().w, 256);
    }
    run.start("", 256, 0);
    if (HasFatalFailure()) return;
    e2e::Client& c = *run.c;
    const e2e::Win w = run.w;
    const int mh = w.h - 224;
    const e2e::Image first =
        wait_game_picture(c, w.id, mh, [&](const e2e::Image& p) { return level_shown(p, renders) == 0; });
    ASSERT_EQ(level_shown(first, renders), 0);
    // Held for 1.0 s (60 ticks): moves at 0, 0.4, 0.65 and 0.9 s. The window
    // sees the press and the release a little late or early under load.
    c.hold(w.id, "Prior", 1.0);
    int shown = -1;
    const e2e::Image held = wait_game_picture(c, w.id, mh, [&](const e2e::Image& p) {
        shown = level_shown(p, renders);
        return shown >= 3 && shown <= 5;
    });
    e2e::save_png(held, e2e::shot_path("level_after_holding_page_up"));
    EXPECT_GE(shown, 3) << "no repeat";
    EXPECT_LE(shown, 5) << "more than four levels a second";
    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(run.app->wait_exit(20), 0) << dir.read("vantor.log");
}

// Full screen: the menu bar is plain along the top right, where it has no
// labels.
bool bar_shown(const e2e::Image& shot) {
    for (int x = 400; x < 1900; x += 50)
        if (shot.at(x, 2) != shot.at(400, 2)) return false;
    return true;
}

// Full screen: after a command that leaves the bar shown (an option, a
// priority), one Menu press hides it (two were once needed).
TEST(LevelPlayerWindow, OneMenuPressHidesTheBarAfterAnOptionCommand) {
    LevelRun run;
    ASSERT_TRUE(run.x.ok());
    run.prepare();
    if (HasFatalFailure()) return;
    run.start("dispscale = 15\n", 1920, 1080);
    if (HasFatalFailure()) return;
    e2e::Client& c = *run.c;
    const e2e::Win w = run.w;
    ASSERT_FALSE(bar_shown(c.capture(w.id)));
    const std::vector<std::vector<std::string>> commands = {
        {"alt+v", "f"},       // View > FPS Counter (AutoRun, which has no mnemonic, is such an option too)
        {"alt+e", "p", "2"},  // Engine > Priority > 2 Normal
    };
    for (const auto& keys : commands) {
        SCOPED_TRACE(keys[1]);
        c.hold(w.id, "Menu", 0.15);
        ASSERT_TRUE(e2e::wait_until([&] { return bar_shown(c.capture(w.id)); }, 5)) << "no menu bar";
        c.menu(w.id, keys);
        c.hold(w.id, "Menu", 0.15);
        EXPECT_TRUE(e2e::wait_until([&] { return !bar_shown(c.capture(w.id)); }, 5)) << "one press left the bar";
    }
    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(run.app->wait_exit(20), 0) << run.dir.read("vantor.log");
}

// Full screen: a Menu-key pause ends with the level player, so after Stop, a
// windowed mode and Start the level scrolls (it once came up paused).
TEST(LevelPlayerWindow, AMenuPauseEndsWithTheLevelPlayer) {
    LevelRun run;
    ASSERT_TRUE(run.x.ok());
    run.prepare();
    if (HasFatalFailure()) return;
    const std::vector<e2e::Image> renders = {render(run.dir, "16")};
    ASSERT_EQ(renders[0].w, 256);
    run.start("dispscale = 15\n", 1920, 1080);
    if (HasFatalFailure()) return;
    e2e::Client& c = *run.c;
    e2e::Win w = run.w;
    ASSERT_FALSE(bar_shown(c.capture(w.id)));
    c.hold(w.id, "Menu", 0.15);
    ASSERT_TRUE(e2e::wait_until([&] { return bar_shown(c.capture(w.id)); }, 5)) << "no menu bar";
    c.menu(w.id, {"alt+e", "s", "Return"});  // Stop (Start is greyed)
    c.menu(w.id, {"alt+v", "m", "Right", "Return"});  // Windowed Scale x1
    w = c.wait_main_window(10, 256, 0);
    ASSERT_EQ(w.w, 256) << "not windowed";
    const int mh = w.h - 224;
    c.menu(w.id, {"alt+e", "s", "Return"});
    const e2e::Image level =
        wait_game_picture(c, w.id, mh, [&](const e2e::Image& p) { return level_shown(p, renders) == 0; });
    ASSERT_EQ(level_shown(level, renders), 0) << "the level did not start";
    c.hold(w.id, "Left", 0.6);
    const e2e::Image scrolled =
        wait_game_picture(c, w.id, mh, [&](const e2e::Image& p) { return agreement(p, level) < 70; });
    e2e::save_png(scrolled, e2e::shot_path("level_after_menu_pause"));
    EXPECT_LT(agreement(scrolled, level), 70) << "the level is still paused";
    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(run.app->wait_exit(20), 0) << run.dir.read("vantor.log");
}

// A level lower than the picture (the fixture's DE: 64 x 3 blocks, 96 pixels
// high) shows the background below its end, with no tiles and no bananas
// there (a row past the end of a column once showed the next column).
TEST(LevelPlayerWindow, BelowALowLevelIsTheBackground) {
    LevelRun run;
    ASSERT_TRUE(run.x.ok());
    run.prepare();
    if (HasFatalFailure()) return;
    const std::string low = run.dir.read("Resources/Levels/DE.CDL");
    ASSERT_FALSE(low.empty());
    run.dir.write("Resources/Levels/16.CDL", low);  // the first level of the table
    const e2e::Image r = render(run.dir, "16");
    ASSERT_EQ(r.w, 256);
    run.start("", 256, 0);
    if (HasFatalFailure()) return;
    e2e::Client& c = *run.c;
    const int mh = run.w.h - 224;
    // The share (in %) of the pixels below row 96 that have the colour of
    // the picture's bottom-left corner; the player character may stand there.
    auto background_below = [](const e2e::Image& p) {
        int same = 0;
        for (int y = 96; y < 224; ++y)
            for (int x = 0; x < 256; ++x) same += p.at(x, y) == p.at(0, 223) ? 1 : 0;
        return same * 100 / (128 * 256);
    };
    EXPECT_GE(background_below(r), 95) << "vantor-render";
    const e2e::Image shown = wait_game_picture(c, run.w.id, mh, [&](const e2e::Image& p) {
        return agreement(p, r) >= 90 && background_below(p) >= 95;
    });
    e2e::save_png(shown, e2e::shot_path("level_below_a_low_level"));
    EXPECT_GE(agreement(shown, r), 90) << "not the level";
    EXPECT_GE(background_below(shown), 95) << "the level's blocks or bananas below its end";
    c.hold(run.w.id, "Escape", 0.2);
    EXPECT_EQ(run.app->wait_exit(20), 0) << run.dir.read("vantor.log");
}

// Full screen without the bar: Page Up onto a missing level file returns to
// the start screen with its menu bar attached (it once came back without it,
// its bottom edge black).
TEST(LevelPlayerWindow, AMissingLevelInFullScreenReturnsToTheStartScreenWithItsBar) {
    LevelRun run;
    ASSERT_TRUE(run.x.ok());
    run.prepare();
    if (HasFatalFailure()) return;
    ASSERT_EQ(std::remove((run.dir.path() + "/Resources/Levels/0C.CDL").c_str()), 0);
    run.start("dispscale = 15\n", 1920, 1080);
    if (HasFatalFailure()) return;
    e2e::Client& c = *run.c;
    const e2e::Win w = run.w;
    c.hold(w.id, "Prior", 0.1);
    e2e::Win box = c.wait_dialog(10, "Error opening file!");
    ASSERT_TRUE(box) << "no box for the missing file";
    c.focus(box.id);
    c.key("Return");
    ASSERT_TRUE(c.wait_gone(box.id));
    // The start screen: the bar on top, the picture down to the bottom edge.
    const e2e::Image ref = e2e::load_png(e2e::installed_file("Resources/StartScreen.PNG"));
    e2e::Image shot;
    const bool ok = e2e::wait_until(
        [&] {
            shot = c.capture(w.id);
            int bar = 0;
            while (bar < 100 && !e2e::near(shot.at(960, bar), ref.at(128, 0), 40)) ++bar;
            return bar > 10 && bar < 100 && e2e::near(shot.at(5, 1078), ref.at(0, 223), 40);
        },
        10);
    e2e::save_png(shot, e2e::shot_path("start_screen_after_missing_level"));
    EXPECT_TRUE(ok) << "no menu bar, or a black bottom edge";
    c.menu(w.id, {"Escape"});
    EXPECT_EQ(run.app->wait_exit(20), 0) << run.dir.read("vantor.log");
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
    ASSERT_EQ(dir.run_program("vantor-make-fixture-rom", "fixture.smc"), 0) << dir.read("tools.log");
    ASSERT_FALSE(dir.exists("Configuration.INI"));
    {
        e2e::App app(x, dir);
        e2e::Client c(x);
        ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
        e2e::Win notice = c.wait_dialog(20, "Notice");
        ASSERT_TRUE(notice) << dir.read("vantor.log");
        c.menu(notice.id, {"alt+y"});  // Yes: choose the image
        ASSERT_TRUE(c.wait_gone(notice.id));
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
        c.hold(w.id, "Escape", 0.2);
        EXPECT_EQ(app.wait_exit(30), 0) << dir.read("vantor.log");
    }
    EXPECT_NE(dir.read("Configuration.INI").find("hasextracted = 402"), std::string::npos)
        << dir.read("Configuration.INI");
    EXPECT_TRUE(dir.exists("Resources/Banana Group Sets/DKC1.BGS"));
    EXPECT_TRUE(dir.exists("Resources/Tilesets/00/0000.PNG"));

    // The next start shows no box at all: no first-run notice, and no
    // refresh-rate warning, which was shown for this rate (it once came on
    // every start).
    EXPECT_NE(dir.read("Configuration.INI").find("refreshnotice = 0\n"), std::string::npos)
        << dir.read("Configuration.INI");
    e2e::App again(x, dir);
    e2e::Client c(x);
    e2e::Win w = c.wait_main_window(20);
    ASSERT_TRUE(w);
    EXPECT_FALSE(c.wait_dialog(2));
    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(again.wait_exit(30), 0) << dir.read("vantor.log");
}

}  // namespace

namespace {

// Waits until the main window's title is `title`; the last title seen.
std::string wait_title(e2e::Client& c, const std::string& title, double timeout_s) {
    std::string seen;
    e2e::wait_until(
        [&] {
            seen = c.find(e2e::MAIN_WINDOW_TITLE, false).title;
            return seen == title;
        },
        timeout_s);
    return seen;
}

// Engine > Go to Level...: from the start screen and again from a level, the
// chosen level is played and drawn as vantor-render draws it at its camera
// start; the title names it; Cancel changes nothing. Each row shows the
// level's thumbnail, made in the background by vantor-render's own code, and
// typing filters the rows.
TEST(GoToLevelWindow, TheChosenLevelIsDrawnAsTheRendererDrawsIt) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    prepare_levels(dir);
    if (HasFatalFailure()) return;
    // The third and second levels of the table: 0x01 and 0x0C.
    ASSERT_EQ(dir.run_program("vantor-render", "Resources/Levels/01.CDL r01.png"), 0);
    ASSERT_EQ(dir.run_program("vantor-render", "Resources/Levels/0C.CDL r0C.png"), 0);
    ASSERT_EQ(dir.run("('" + e2e::program("vantor-render") + "' --list > list.txt)"), 0);
    const e2e::Image r01 = e2e::load_png(dir.path() + "/r01.png"), r0c = e2e::load_png(dir.path() + "/r0C.png");
    ASSERT_EQ(r01.w, 256);
    ASSERT_EQ(r0c.w, 256);
    // The names as the level files hold them, from the list's rows 3 and 2.
    const std::string list = dir.read("list.txt");
    auto name_of = [&](const std::string& number) {
        const size_t at = list.find("  " + number + "     ");
        if (at == std::string::npos) return std::string();
        const size_t from = at + 2 + number.size() + 5;
        const size_t to = list.find("  ", from);
        return list.substr(from, to - from);
    };
    const std::string title01 = std::string(e2e::MAIN_WINDOW_TITLE) + " - Level 01: " + name_of("01");
    const std::string title0c = std::string(e2e::MAIN_WINDOW_TITLE) + " - Level 0C: " + name_of("0C");
    const std::string titlebf = std::string(e2e::MAIN_WINDOW_TITLE) + " - Level BF: " + name_of("BF");
    ASSERT_EQ(dir.run_program("vantor-render", "Resources/Levels/16.CDL r16.png --thumbnail t16.png"), 0);

    dir.write("Configuration.INI", "[settings]\nhasextracted = 402\n");
    e2e::App app(x, dir);
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
    e2e::Win w = c.wait_main_window();
    ASSERT_TRUE(w) << dir.read("vantor.log");
    w = c.wait_main_window(10, 256, w.h);
    const int mh = w.h - 224;
    c.move_pointer(1910, 1070);

    // Until the picture is the renderer's (the banner gone, the player
    // character settled): the best agreement seen.
    auto settle_on = [&](const e2e::Image& want, const char* shot) {
        int best = 0;
        wait_game_picture(
            c, w.id, mh,
            [&](const e2e::Image& p) {
                best = std::max(best, agreement(p, want));
                return best >= 99;
            },
            10);
        e2e::save_png(picture_of(c.capture(w.id), mh), e2e::shot_path(shot));
        return best;
    };

    // From the start screen: the third row.
    c.menu(w.id, {"alt+e", "g"});
    // The thumbnails are made once the engine has started; the dialog shows
    // those made when it opens.
    EXPECT_TRUE(e2e::wait_until([&] { return !dir.read("Resources/Cache/Thumbnails/44.png").empty(); }, 20));
    EXPECT_EQ(dir.read("Resources/Cache/Thumbnails/01.png"), dir.read("t16.png"));
    e2e::Win d = c.wait_dialog(10, "Go to Level");
    ASSERT_TRUE(d) << dir.read("vantor.log");
    const e2e::Image dialog = c.capture(d.id);
    e2e::save_png(dialog, e2e::shot_path("go_to_level_dialog"));
    // Beside the first row (under the filter entry and the column titles):
    // the fixture level's thumbnail, many colours where the list is white.
    std::set<uint32_t> colours;
    for (int y = 110; y < 150 && y < dialog.h; ++y)
        for (int x = 20; x < 76 && x < dialog.w; ++x) colours.insert(dialog.at(x, y) & 0xFFFFFF);
    EXPECT_GT(colours.size(), 8u);
    c.menu(d.id, {"Down", "Down", "Return"});
    ASSERT_TRUE(c.wait_gone(d.id));
    while (c.answer_box(3)) {  // the fixture ships no music
    }
    EXPECT_EQ(wait_title(c, title01, 20), title01);
    EXPECT_GE(settle_on(r01, "go_to_level_01"), 97);

    // From a level: one row up.
    c.menu(w.id, {"alt+e", "g"});
    d = c.wait_dialog(10, "Go to Level");
    ASSERT_TRUE(d);
    c.menu(d.id, {"Up", "Return"});
    ASSERT_TRUE(c.wait_gone(d.id));
    while (c.answer_box(3)) {
    }
    EXPECT_EQ(wait_title(c, title0c, 20), title0c);
    EXPECT_GE(settle_on(r0c, "go_to_level_0C"), 97);

    // Typing filters: the name of level BF leaves its row alone.
    c.menu(w.id, {"alt+e", "g"});
    d = c.wait_dialog(10, "Go to Level");
    ASSERT_TRUE(d);
    c.type_text(name_of("BF"));
    c.key("Return");
    ASSERT_TRUE(c.wait_gone(d.id));
    while (c.answer_box(3)) {
    }
    EXPECT_EQ(wait_title(c, titlebf, 20), titlebf);

    // Cancel: the level plays on.
    c.menu(w.id, {"alt+e", "g"});
    d = c.wait_dialog(10, "Go to Level");
    ASSERT_TRUE(d);
    c.menu(d.id, {"Escape"});
    ASSERT_TRUE(c.wait_gone(d.id));
    EXPECT_FALSE(c.wait_dialog(1.5));
    EXPECT_EQ(c.find(e2e::MAIN_WINDOW_TITLE, false).title, titlebf);

    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

}  // namespace

namespace {

// Answers every box that comes within `quiet_s` of the last; their titles.
std::vector<std::string> answer_boxes(e2e::Client& c, double quiet_s) {
    std::vector<std::string> titles;
    while (e2e::Win b = c.wait_dialog(quiet_s)) {
        titles.push_back(b.title);
        c.focus(b.id);
        c.key("Return");
        c.wait_gone(b.id);
    }
    return titles;
}

// A banana frame the import wrote no image for is reported once in a run,
// not again on every level entry (three Page Up presses once gave three
// more boxes).
TEST(LevelPlayerWindow, AMissingBananaFrameIsReportedOncePerRun) {
    LevelRun run;
    ASSERT_TRUE(run.x.ok());
    run.prepare();
    if (HasFatalFailure()) return;
    ASSERT_EQ(std::remove((run.dir.path() + "/Resources/Sprites/0@1930.PNG").c_str()), 0);
    run.start("", 256, 0, false);
    if (HasFatalFailure()) return;
    e2e::Client& c = *run.c;
    const e2e::Win w = run.w;
    std::vector<std::string> boxes = answer_boxes(c, 3);
    for (int press = 0; press < 3; ++press) {
        const std::string before = c.find(e2e::MAIN_WINDOW_TITLE, false).title;
        c.hold(w.id, "Prior", 0.1);
        for (const std::string& t : answer_boxes(c, 3)) boxes.push_back(t);
        EXPECT_TRUE(e2e::wait_until([&] { return c.find(e2e::MAIN_WINDOW_TITLE, false).title != before; }, 10))
            << "Page Up moved no level";
    }
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), std::string("Error loading a PNG image!")), 1)
        << "boxes seen: " << boxes.size();
    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(run.app->wait_exit(20), 0) << run.dir.read("vantor.log");
}

// A music file that is there but damaged gives one box, once per run, and
// the level shows behind it (it once said "File not found" on every entry,
// with the window black until the box was answered).
TEST(LevelPlayerWindow, ADamagedMusicFileGivesOneBoxOverTheLevel) {
    LevelRun run;
    ASSERT_TRUE(run.x.ok());
    run.prepare();
    if (HasFatalFailure()) return;
    // Levels 16 and 0C, the first two of the table, play DKC/00.SPC.
    ASSERT_EQ(run.dir.run("mkdir -p Resources/Music/DKC && head -c 66048 /dev/urandom > Resources/Music/DKC/00.SPC"),
              0);
    run.start("", 256, 0, false);
    if (HasFatalFailure()) return;
    e2e::Client& c = *run.c;
    const e2e::Win w = run.w;
    const int mh = w.h - 224;
    e2e::Win box = c.wait_dialog(20, "WinAMP Error");
    ASSERT_TRUE(box) << "no box for the damaged file";
    const e2e::Image behind =
        wait_game_picture(c, w.id, mh, [](const e2e::Image& p) { return distinct_colours(p, 8); });
    e2e::save_png(behind, e2e::shot_path("level_behind_the_music_box"));
    EXPECT_TRUE(distinct_colours(behind, 8)) << "the level does not show while the box is up";
    c.focus(box.id);
    c.key("Return");
    ASSERT_TRUE(c.wait_gone(box.id));
    // Page Up to 0C and Page Down back to 16: the same file, no more boxes.
    std::vector<std::string> more;
    for (const char* key : {"Prior", "Next"}) {
        const std::string before = c.find(e2e::MAIN_WINDOW_TITLE, false).title;
        c.hold(w.id, key, 0.1);
        EXPECT_TRUE(e2e::wait_until([&] { return c.find(e2e::MAIN_WINDOW_TITLE, false).title != before; }, 10))
            << key << " moved no level";
        for (const std::string& t : answer_boxes(c, 3)) more.push_back(t);
    }
    EXPECT_TRUE(more.empty()) << more.size() << " more boxes, the first " << (more.empty() ? "" : more[0]);
    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(run.app->wait_exit(20), 0) << run.dir.read("vantor.log");
}

}  // namespace
