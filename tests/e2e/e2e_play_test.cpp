// Play Mode in the demo's first level: the character stands on the ground the
// window shows, and running right takes the view along with it.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The character's hitbox, a white 24 x 34 outline, in the game picture
// (256 x 224 at the bottom left of the window's picture); below the rows of
// the readout, the speed meter and the level's banner.
struct Box {
    int x = -1, y = -1;  // top-left corner in the game picture
    explicit operator bool() const { return x >= 0; }
};
Box find_box(const e2e::Image& shot) {
    if (shot.w < 256 || shot.h < 224) return {};
    const int top = shot.h - 224;
    auto white = [&](int x, int y) { return x < 256 && y < 224 && shot.at(x, top + y) == 0xFFFFFF; };
    for (int y = 30; y + 33 < 224; ++y)
        for (int x = 0; x + 23 < 256; ++x)
            if (white(x, y) && white(x + 23, y) && white(x, y + 33) && white(x + 23, y + 33) && white(x + 12, y) &&
                white(x, y + 17))
                return {x, y};
    return {};
}

// The demo's run folder with Play Mode on and `more` added to its settings.
void demo_folder_in_play_mode(const e2e::RunDir& dir, const std::string& more = "") {
    ASSERT_EQ(dir.run("'" + env("VANTOR_SOURCE_DIR") + "/scripts/demo_folder.sh' '" + env("VANTOR_BUILD_DIR") + "' ."),
              0)
        << dir.read("tools.log");
    std::string ini = dir.read("Configuration.INI");
    const size_t at = ini.find("[settings]\n");
    ASSERT_NE(at, std::string::npos) << ini;
    ini.insert(at + 11, "playmode = 1\n");
    dir.write("Configuration.INI", ini + more);
}

// The pixels of the game picture's lower half (where the ground is) that
// differ between two captures of the same window.
int ground_moved(const e2e::Image& a, const e2e::Image& b) {
    if (a.w < 256 || a.h < 224 || a.w != b.w || a.h != b.h) return 0;
    const int top = a.h - 224;
    int n = 0;
    for (int y = 112; y < 224; ++y)
        for (int x = 0; x < 256; ++x) n += !e2e::near(a.at(x, top + y), b.at(x, top + y), 12);
    return n;
}
constexpr int VIEW_MOVED = 256 * 112 / 4;

// Waits until the character stands still: the same box in two pictures.
Box wait_for_rest(e2e::Client& c, const e2e::Win& w, e2e::Image* shot) {
    Box rest;
    *shot = c.wait_picture(
        w.id,
        [&](const e2e::Image& s) {
            const Box b = find_box(s);
            const bool same = b && b.x == rest.x && b.y == rest.y;
            rest = b;
            return same;
        },
        20);
    return rest;
}

TEST(PlayMode, TheCharacterStandsOnTheDrawnGroundAndTheViewFollowsIt) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir(false);
    demo_folder_in_play_mode(dir);

    e2e::App app(x, dir, {"SDL_AUDIODRIVER=dummy"});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate notice";
    e2e::Win w = c.wait_main_window();
    ASSERT_TRUE(w) << dir.read("vantor.log");

    // While the level's banner is shown (its dark strip), the speed meter's
    // white scale line (row 13) and the readout above it (rows 7 to 11) are
    // still seen.
    const auto strip_rows = [](const e2e::Image& s, int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y) n += s.at(128, s.h - 224 + y) == 0x101018;
        return n;
    };
    const e2e::Image banner = c.wait_picture(
        w.id, [&](const e2e::Image& s) { return s.w >= 256 && s.h >= 224 && strip_rows(s, 0, 60) > 8; }, 10);
    e2e::save_png(banner, e2e::shot_path("play_banner"));
    ASSERT_GT(strip_rows(banner, 0, 60), 8) << "no banner";
    int meter = 0, readout = 0;
    for (int px = 8; px < 248; ++px) {
        meter += banner.at(px, banner.h - 224 + 13) == 0xFFFFFF;
        for (int y = 7; y < 12; ++y) readout += banner.at(px, banner.h - 224 + y) != 0x101018;
    }
    EXPECT_GT(meter, 200) << "the banner covers the speed meter";
    EXPECT_GT(readout, 200) << "the banner covers the readout";

    // It falls from the middle of the view and comes to rest: the same box
    // in two pictures a few frames apart, with ground under its feet and sky
    // in its upper half.
    e2e::Image shot;
    const Box rest = wait_for_rest(c, w, &shot);
    e2e::save_png(shot, e2e::shot_path("play_standing"));
    ASSERT_TRUE(rest) << "no character in the picture";
    const int top = shot.h - 224;
    const uint32_t sky = shot.at(rest.x + 12, top + rest.y + 8);
    int ground_below = 0;
    for (int dx = 2; dx < 22; ++dx) ground_below += !e2e::near(shot.at(rest.x + dx, top + rest.y + 35), sky, 24);
    // (It may stand on the corner of a slope with part of its box.)
    EXPECT_GE(ground_below, 4) << "no ground under the character at " << rest.x << "," << rest.y;
    EXPECT_TRUE(e2e::near(shot.at(rest.x + 12, top + rest.y - 4), sky, 24)) << "the character stands in the ground";

    // Running right (B): the level moves under the view while the character
    // stays in the view's middle part.
    c.focus(w.id);
    c.press("b");
    const e2e::Image later = c.wait_picture(
        w.id, [&](const e2e::Image& s) { return ground_moved(s, shot) > VIEW_MOVED && find_box(s); }, 10);
    c.release("b");
    e2e::save_png(later, e2e::shot_path("play_running"));
    EXPECT_GT(ground_moved(later, shot), VIEW_MOVED) << "the view did not move with the character";
    const Box moved = find_box(later);
    ASSERT_TRUE(moved) << "the character left the view";
    // Its origin (15 pixels right of the box's left edge) in the dead zone.
    EXPECT_GE(moved.x + 15, 104);
    EXPECT_LE(moved.x + 15, 152);

    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

// Keys from [controls]: Space jumps. Help > Controls gives run_right the key
// N, which then runs, and keeps it in Configuration.INI.
TEST(PlayMode, KeysFromTheControlsSectionAndTheControlsDialog) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir(false);
    demo_folder_in_play_mode(dir, "[controls]\njump = space\n");

    e2e::App app(x, dir, {"SDL_AUDIODRIVER=dummy"});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate notice";
    e2e::Win w = c.wait_main_window();
    ASSERT_TRUE(w) << dir.read("vantor.log");
    e2e::Image shot;
    const Box rest = wait_for_rest(c, w, &shot);
    ASSERT_TRUE(rest) << "no character in the picture";

    c.focus(w.id);
    c.press("space");
    const e2e::Image jumped = c.wait_picture(
        w.id, [&](const e2e::Image& s) { const Box b = find_box(s); return b && b.y < rest.y - 8; }, 10);
    c.release("space");
    e2e::save_png(jumped, e2e::shot_path("play_jump_space"));
    const Box up = find_box(jumped);
    ASSERT_TRUE(up);
    EXPECT_LT(up.y, rest.y - 8) << "Space did not jump";
    wait_for_rest(c, w, &shot);

    c.menu(w.id, {"alt+h", "c"});
    e2e::Win d = c.wait_dialog(10, "Controls");
    ASSERT_TRUE(d) << "no Controls dialog";
    const e2e::Image dialog = c.wait_picture(d.id, [](const e2e::Image& s) { return s.w > 300; });
    e2e::save_png(dialog, e2e::shot_path("controls_dialog"));
    // The first row (run_right) waits for its key, gets N; Esc closes.
    c.menu(d.id, {"Return"});
    c.key("n");
    const e2e::Image bound = c.capture(d.id);
    e2e::save_png(bound, e2e::shot_path("controls_dialog_bound"));
    c.key("Escape");
    EXPECT_TRUE(c.wait_gone(d.id));

    c.focus(w.id);
    c.press("n");
    const e2e::Image ran =
        c.wait_picture(w.id, [&](const e2e::Image& s) { return ground_moved(s, shot) > VIEW_MOVED; }, 10);
    c.release("n");
    EXPECT_GT(ground_moved(ran, shot), VIEW_MOVED) << "N did not run";

    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
    const std::string ini = dir.read("Configuration.INI");
    EXPECT_NE(ini.find("run_right = n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("jump = space"), std::string::npos) << ini;
}

}  // namespace
