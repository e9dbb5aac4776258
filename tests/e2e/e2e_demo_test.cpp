// The demo as ./run.sh starts it: a run folder laid out by the same script,
// the engine coming up with AutoRun straight in the first demo level, the
// level scrolling under the Right key, the demo tune playing, Esc ending it.
#include "harness.h"

#include "tone_analysis.h"
#include "base/variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

size_t file_size(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

// Share of the pixels of the game picture's lower part (rows 112 to 223,
// where the ground is) that match `expected` (256 x 224).
double ground_match(const e2e::Image& shot, const e2e::Image& expected) {
    const int top = shot.h - 224;
    int same = 0, all = 0;
    for (int y = 112; y < 224; ++y)
        for (int x = 0; x < 256; ++x, ++all) same += e2e::near(shot.at(x, top + y), expected.at(x, y), 12) ? 1 : 0;
    return double(same) / all;
}

TEST(DemoRun, StartsInTheFirstDemoLevelScrollsPlaysTheTuneAndExits) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir(false);
    ASSERT_EQ(dir.run("'" + env("VANTOR_SOURCE_DIR") + "/scripts/demo_folder.sh' '" + env("VANTOR_BUILD_DIR") + "' ."),
              0)
        << dir.read("tools.log");
    // The view the camera starts with, drawn by the engine's own code.
    ASSERT_EQ(dir.run_program("vantor-render", "Resources/Levels/16.CDL start.png"), 0) << dir.read("tools.log");
    const e2e::Image expected = e2e::load_png(dir.path() + "/start.png");
    ASSERT_EQ(expected.w, 256);
    const e2e::Image start_screen = e2e::load_png(e2e::installed_file("Resources/StartScreen.PNG"));

    const std::string capture = dir.path() + "/capture.raw";
    e2e::App app(x, dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate notice";
    e2e::Win w = c.wait_main_window();
    ASSERT_TRUE(w) << dir.read("vantor.log");

    // AutoRun: the first demo level comes up, not the start screen.
    auto level_match = [&](const e2e::Image& s) { return s.h >= 224 && s.w >= 256 ? ground_match(s, expected) : 0; };
    const e2e::Image shot = c.wait_picture(
        w.id, [&](const e2e::Image& s) { return level_match(s) >= 0.8; }, 20);
    e2e::save_png(shot, e2e::shot_path("demo_first_level"));
    ASSERT_GE(level_match(shot), 0.8) << "the first demo level is not drawn";
    EXPECT_LT(ground_match(shot, start_screen), 0.5) << "the start screen is shown";
    EXPECT_FALSE(c.wait_dialog(0.5)) << "a box came up";

    // Holding Right scrolls the level.
    c.focus(w.id);
    c.press("Right");
    const e2e::Image scrolled = c.wait_picture(
        w.id, [&](const e2e::Image& s) { return level_match(s) <= 0.6; }, 10);
    c.release("Right");
    EXPECT_LE(level_match(scrolled), 0.6) << "holding Right did not scroll the level";
    e2e::save_png(scrolled, e2e::shot_path("demo_scrolled"));

    // The tune: six seconds of sound, loud enough, whose pitch moves.
    const size_t six_seconds = 6u * 32000u * 4u;
    e2e::wait_until([&] { return file_size(capture) >= six_seconds; }, 30);
    const std::vector<unsigned char> bytes = e2e::read_bytes(capture);
    ASSERT_GE(bytes.size(), six_seconds) << "less than six seconds of music reached the device";
    const std::vector<int16_t> left = left_channel(std::vector<unsigned char>(bytes.end() - long(six_seconds), bytes.end()));
    EXPECT_GT(rms(left), 1000.0);
    // Rising zero crossings per quarter second: a tune, not one held tone.
    std::vector<int> crossings;
    for (size_t at = 0; at + 8000 <= left.size(); at += 8000) {
        int n = 0;
        for (size_t i = at + 1; i < at + 8000; ++i) n += left[i - 1] < 0 && left[i] >= 0;
        crossings.push_back(n);
    }
    const auto [lo, hi] = std::minmax_element(crossings.begin(), crossings.end());
    EXPECT_GT(*hi, *lo * 13 / 10 + 5) << "the pitch does not change";

    EXPECT_FALSE(c.wait_dialog(0.5)) << "a box came up";
    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

// Page Up steps through all 44 demo levels in the real player: each loads,
// with its music file present, and no box comes up on the way.
TEST(DemoRun, PageUpStepsThroughEveryDemoLevelWithoutABox) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir(false);
    ASSERT_EQ(dir.run("'" + env("VANTOR_SOURCE_DIR") + "/scripts/demo_folder.sh' '" + env("VANTOR_BUILD_DIR") +
                              "' ."),
              0)
        << dir.read("tools.log");
    // Every level of the table at its camera start, drawn by the engine's code.
    std::vector<e2e::Image> views;
    for (int i = 0; i < NUM_LEVELS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%02X", level_id_numbers[i]);
        ASSERT_EQ(dir.run_program("vantor-render", std::string("Resources/Levels/") + name + ".CDL view.png"), 0)
            << dir.read("tools.log");
        views.push_back(e2e::load_png(dir.path() + "/view.png"));
        ASSERT_EQ(views.back().w, 256) << name;
    }

    e2e::App app(x, dir, {"SDL_AUDIODRIVER=dummy"});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate notice";
    e2e::Win w = c.wait_main_window();
    ASSERT_TRUE(w) << dir.read("vantor.log");
    auto shows = [&](int level) {
        return [&, level](const e2e::Image& i) { return i.h >= 224 && ground_match(i, views[size_t(level)]) >= 0.8; };
    };
    e2e::Image shot = c.wait_picture(w.id, shows(0), 20);
    ASSERT_TRUE(shows(0)(shot)) << "the first demo level is not drawn";
    for (int level = 1; level < NUM_LEVELS; ++level) {
        // A short tap: a tick sees it however late it runs, and it ends long
        // before the key would repeat; then the next level's own picture.
        c.hold(w.id, "Prior", 0.05);
        shot = c.wait_picture(w.id, shows(level), 20);
        char name[8];
        std::snprintf(name, sizeof name, "%02X", level_id_numbers[level]);
        ASSERT_TRUE(shows(level)(shot)) << "level " << name << " (" << level + 1 << " of 44) is not drawn";
        ASSERT_FALSE(c.wait_dialog(0.05)) << "a box came up at level " << name;
    }
    e2e::save_png(shot, e2e::shot_path("demo_last_level"));
    EXPECT_FALSE(c.wait_dialog(0.5)) << "a box came up";

    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

// With AutoRun turned off in the same folder, the start screen comes first;
// Engine > Start enters the demo level. At display scale 2 these are the
// pictures of the README (scripts/readme_pictures.sh).
TEST(DemoRun, WithoutAutoRunTheStartScreenLeadsIntoTheDemoLevel) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir(false);
    ASSERT_EQ(dir.run("'" + env("VANTOR_SOURCE_DIR") + "/scripts/demo_folder.sh' '" + env("VANTOR_BUILD_DIR") + "' ."),
              0)
        << dir.read("tools.log");
    dir.write("Configuration.INI", "[settings]\nhasextracted = 402\ndispscale = 2\nrunimmediate = 0\n");
    const e2e::Image start_screen = e2e::load_png(e2e::installed_file("Resources/StartScreen.PNG"));

    e2e::App app(x, dir, {"SDL_AUDIODRIVER=dummy"});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate notice";
    e2e::Win w = c.wait_main_window(20, 512);
    ASSERT_TRUE(w) << dir.read("vantor.log");
    auto start_screen_share = [&](const e2e::Image& shot) {
        const int top = shot.h - 448;
        int same = 0, all = 0;
        for (int y = 20; y < 224; y += 2)
            for (int x = 0; x < 256; x += 2, ++all)
                same += shot.w >= 512 && top >= 0 && e2e::near(shot.at(2 * x, top + 2 * y), start_screen.at(x, y)) ? 1 : 0;
        return double(same) / all;
    };
    const e2e::Image start = c.wait_picture(
        w.id, [&](const e2e::Image& s) { return start_screen_share(s) >= 0.9; }, 20);
    ASSERT_GE(start_screen_share(start), 0.9) << "no start screen";
    e2e::save_png(start, e2e::shot_path("demo_start_screen"));

    c.menu(w.id, {"alt+e", "s", "Return"});
    const e2e::Image level = c.wait_picture(
        w.id, [&](const e2e::Image& s) { return start_screen_share(s) <= 0.3; }, 20);
    EXPECT_LE(start_screen_share(level), 0.3) << "Engine > Start did not enter the level";
    e2e::save_png(level, e2e::shot_path("demo_level"));
    EXPECT_FALSE(c.wait_dialog(0.5)) << "a box came up";

    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

}  // namespace
