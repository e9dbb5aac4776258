// The View options' overlays in the level player, on a real screen: with
// "&Misc Variables" on the camera's coordinates stand in the top line, with
// "&FPS Counter" on the frame rate stands at the top right; with both off the
// top line shows the level as vantor-render draws it.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct TopLine {
    int left = 0;   // differing pixels of the coordinate text's place
    int right = 0;  // ... of the frame rate's place
};

// The fixture image imported into `dir`.
void import_fixture(const e2e::RunDir& dir) {
    EXPECT_EQ(dir.run_program("vantor-make-fixture-rom", "fixture.smc"), 0);
    EXPECT_EQ(dir.run_program("vantor-import", "fixture.smc --yes"), 0) << dir.read("tools.log");
}

// The renderer's view of level 16 at its camera start, with `options`.
e2e::Image render_view(const e2e::RunDir& dir, const std::string& name, const std::string& options = "") {
    EXPECT_EQ(dir.run_program("vantor-render", "Resources/Levels/16.CDL " + name + " " + options), 0);
    return e2e::load_png(dir.path() + "/" + name);
}

// The main window of a program started with a stored level to play: the
// refresh-rate warning (the program may take a while to come up on a loaded
// machine) and the music boxes of a level without music answered first.
e2e::Win wait_level_window(e2e::Client& c, const e2e::RunDir& dir) {
    c.move_pointer(1910, 1070);
    EXPECT_TRUE(c.answer_box()) << "no refresh-rate warning";
    while (c.answer_box(4)) {
    }
    e2e::Win w = c.wait_main_window(20, 256);
    EXPECT_TRUE(w) << dir.read("vantor.log");
    return w;
}

// Plays level 16 (started at once by the stored settings) and compares the
// top line of the game picture with the renderer's picture of the same view.
TopLine play_and_compare(bool misc, bool fps, const std::string& shot_name) {
    TopLine diff;
    e2e::Xvfb x(1920, 1080);
    EXPECT_TRUE(x.ok());
    e2e::RunDir dir;
    import_fixture(dir);
    const e2e::Image view = render_view(dir, "view.png");
    EXPECT_EQ(view.w, 256);
    if (view.w != 256) return diff;
    dir.write("Configuration.INI", std::string("[settings]\nhasextracted = 402\ndispscale = 0\nrunimmediate = 1\n") +
                                       "miscvars = " + (misc ? "1" : "0") + "\nfpscount = " + (fps ? "1" : "0") + "\n");

    e2e::App app(x, dir);
    e2e::Client c(x);
    e2e::Win w = wait_level_window(c, dir);
    if (!w) return diff;
    const int top = w.h - 224;  // the menu bar's height
    auto compare = [&](const e2e::Image& shot) {
        diff = TopLine{};
        // The cursor sits at (0, 0) until the pointer moves over the picture.
        for (int y = 0; y < 7; ++y)
            for (int px = 16; px < 256; ++px) {
                const bool differs = !e2e::near(shot.at(px, top + y), view.at(px, y));
                (px < 180 ? diff.left : diff.right) += differs;
            }
        return (misc ? diff.left > 20 : diff.left == 0) && (fps ? diff.right > 20 : diff.right == 0);
    };
    // The frame rate shows once a second of frames has been counted.
    const e2e::Image shot = c.wait_picture(w.id, compare);
    e2e::save_png(shot, e2e::shot_path(shot_name));
    if (shot.empty()) return TopLine{-1, -1};
    compare(shot);
    c.menu(w.id, {"Escape"});
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
    return diff;
}

TEST(LevelOverlaysOnScreen, MiscVariablesAndFpsCounterFollowTheirOptions) {
    const TopLine on = play_and_compare(true, true, "level_overlays_on");
    EXPECT_GT(on.left, 20) << "no coordinates";
    EXPECT_GT(on.right, 20) << "no frame rate";
    const TopLine off = play_and_compare(false, false, "level_overlays_off");
    EXPECT_EQ(off.left, 0);
    EXPECT_EQ(off.right, 0);
}

// View > Physics Overlay on a real screen: on at first, key P and the menu
// item switch it, and the choice is stored as `physoverlay`. The picture is
// compared with the renderer's views with and without the physics layer,
// right of the character and below the level's banner.
TEST(PhysicsOverlayOnScreen, KeyPAndTheMenuSwitchItAndTheSettingIsStored) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    import_fixture(dir);
    const e2e::Image with = render_view(dir, "with.png", "--layers tiles,physics,bananas");
    const e2e::Image without = render_view(dir, "without.png", "--layers tiles,bananas");
    ASSERT_EQ(with.w, 256);
    ASSERT_EQ(without.w, 256);
    const int x0 = 100, y0 = 40;
    auto differing = [&](const e2e::Image& a, int top_a, const e2e::Image& b) {
        int n = 0;
        for (int y = y0; y < 224; ++y)
            for (int px = x0; px < 256; ++px) n += !e2e::near(a.at(px, top_a + y), b.at(px, y));
        return n;
    };
    ASSERT_GT(differing(with, 0, without), 500) << "the level shows too little physics to tell";
    dir.write("Configuration.INI", "[settings]\nhasextracted = 402\ndispscale = 0\nrunimmediate = 1\n");

    e2e::App app(x, dir);
    e2e::Client c(x);
    e2e::Win w = wait_level_window(c, dir);
    ASSERT_TRUE(w);
    const int top = w.h - 224;  // the menu bar's height
    auto shows = [&](const e2e::Image& want) {
        return [&, top](const e2e::Image& shot) { return shot.h >= top + 224 && differing(shot, top, want) == 0; };
    };
    const struct {
        std::vector<std::string> keys;  // nothing: the level as it starts
        const e2e::Image* picture;
        const char* shot;
    } steps[] = {
        {{}, &with, "physics_overlay_on"},
        {{"p"}, &without, "physics_overlay_off"},
        {{"alt+v", "p"}, &with, "physics_overlay_menu_on"},
        {{"p"}, &without, "physics_overlay_off_again"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shot);
        if (!step.keys.empty()) c.menu(w.id, step.keys);
        const e2e::Image shot = c.wait_picture(w.id, shows(*step.picture), 20);
        EXPECT_FALSE(shot.empty());
        e2e::save_png(shot.empty() ? c.capture(w.id) : shot, e2e::shot_path(step.shot));
    }
    c.menu(w.id, {"Escape"});
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
    EXPECT_NE(dir.read("Configuration.INI").find("physoverlay = 0"), std::string::npos) << dir.read("Configuration.INI");
}

}  // namespace

