// A level's music in the real program: entering a level whose SPC file
// exists plays it (captured through SDL's disk driver), leaving the level
// stops it.
#include "harness.h"

#include "spc_fixture.h"
#include "tone_analysis.h"
#include "base/resources.h"
#include "bfar/BFAR.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The music file a level names: its group folder and track from the header.
std::string music_path_of(const std::string& level_file) {
    BFAR_enable();
    if (!BFAR_open(level_file.c_str(), 0, true)) return "";
    BFAR_switch(0);
    BFAR_get_str(8);   // id
    BFAR_get_int(16);  // version
    BFAR_get_int(4);   // type
    BFAR_get_str(8);   // name
    BFAR_get_str(8);   // author
    BFAR_get_int(8);   // flags
    BFAR_get_int(7);   // archetype
    BFAR_get_int(7);
    for (int i = 0; i < 4; ++i) BFAR_get_str(8);
    const int type = int(BFAR_get_int(2));
    const int track = int(BFAR_get_int(7));
    BFAR_close(0);
    BFAR_disable();
    return music_file_path(type, track);
}

// An imported fixture image with the tone as the first level's music.
void prepare(const e2e::RunDir& dir, const ToneSpc& tone) {
    install_headless();
    ASSERT_EQ(dir.run_program("vantor-make-fixture-rom", "fixture.smc"), 0) << dir.read("tools.log");
    ASSERT_EQ(dir.run_program("vantor-import", "fixture.smc --yes"), 0) << dir.read("tools.log");
    const std::string first = music_path_of(dir.path() + "/Resources/Levels/16.CDL");
    ASSERT_FALSE(first.empty());
    for (const char* d : {"Resources/Music", "Resources/Music/Special", "Resources/Music/DKC",
                          "Resources/Music/DKC2", "Resources/Music/DKC3"})
        mkdir((dir.path() + "/" + d).c_str(), 0777);
    const std::vector<unsigned char> spc = make_tone_spc(tone);
    std::ofstream(dir.path() + "/" + first, std::ios::binary)
        .write(reinterpret_cast<const char*>(spc.data()), std::streamsize(spc.size()));
}

// The sound that reaches the device during the next `seconds`, or nothing
// when the device was not fed meanwhile.
std::vector<int16_t> sound_during(const std::string& capture, double seconds) {
    const size_t mark = e2e::read_bytes(capture).size();
    e2e::pause(seconds);
    const std::vector<unsigned char> all = e2e::read_bytes(capture);
    if (all.size() <= mark) return {};
    return left_channel(std::vector<unsigned char>(all.begin() + long(mark), all.end()));
}

// Waits until what reaches the device over a fifth of a second is the music
// (`playing`), or silence or nothing (not `playing`).
bool wait_for_sound(const std::string& capture, bool playing, double timeout_s = 10) {
    return e2e::wait_until(
        [&] {
            const std::vector<int16_t> s = sound_during(capture, 0.2);
            return playing ? s.size() > 1000 && rms(s) > 1000.0 : s.size() <= 1000 || rms(s) < 50.0;
        },
        timeout_s, 0);
}

// Share (in %) of the game picture below the menu bar that shows the start
// screen, leaving out the cursor's corner.
int start_screen_share(const e2e::Image& shot, const e2e::Image& start_screen) {
    if (shot.h < 224) return 0;
    const int mh = shot.h - 224;
    int same = 0;
    for (int y = 30; y < 224; ++y)
        for (int x = 30; x < 256; ++x) same += e2e::near(shot.at(x, mh + y), start_screen.at(x, y)) ? 1 : 0;
    return same * 100 / (226 * 194);
}

TEST(LevelMusicWindow, EnteringALevelPlaysItsMusicLeavingStopsIt) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    ToneSpc tone;  // 1000 Hz
    prepare(dir, tone);
    if (HasFatalFailure()) return;

    const std::string capture = dir.path() + "/capture.raw";
    e2e::App app(x, dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
    e2e::Win w = c.wait_main_window();
    ASSERT_TRUE(w) << dir.read("vantor.log");

    // Engine > Start: the first level's music plays, with no box.
    c.menu(w.id, {"alt+e", "s", "Return"});
    e2e::wait_until([&] { return e2e::read_bytes(capture).size() > 4u * 32000u; }, 20);
    EXPECT_FALSE(c.wait_dialog(0.5)) << "a box came up although the music file exists";
    const std::vector<unsigned char> playing = e2e::read_bytes(capture);
    ASSERT_GT(playing.size(), 4u * 32000u) << "less than a second of sound reached the device";
    const std::vector<int16_t> left = left_channel(playing);
    EXPECT_GT(rms(left), 1000.0);
    EXPECT_NEAR(zero_crossing_frequency(left, 32000), tone_frequency(tone), 1.0);

    // Engine > Stop leaves the level: its music stops and the start screen
    // comes back ("s" skips the greyed Start and selects Stop).
    c.menu(w.id, {"alt+e", "s", "Return"});
    const e2e::Image start_screen = e2e::load_png(e2e::installed_file("Resources/StartScreen.PNG"));
    const e2e::Image shot =
        c.wait_picture(w.id, [&](const e2e::Image& s) { return start_screen_share(s, start_screen) > 90; });
    e2e::save_png(shot, e2e::shot_path("music_after_stop"));
    EXPECT_GT(start_screen_share(shot, start_screen), 90) << "the start screen did not come back";
    // What the device still held when the level was left plays out first.
    wait_for_sound(capture, false);
    const std::vector<int16_t> after = sound_during(capture, 1.0);
    if (after.size() > 1000) {
        EXPECT_LT(rms(after), 50.0) << "the music goes on after the level was left";
    }

    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

// Full screen with AutoRun: the Menu key shows the menu bar and pauses the
// level and its music; pressed again, it hides the bar and the music goes on.
TEST(LevelMusicWindow, MenuKeyOverAFullScreenLevelPausesAndResumesTheMusic) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    ToneSpc tone;
    prepare(dir, tone);
    if (HasFatalFailure()) return;
    dir.write("Configuration.INI", "[settings]\nhasextracted = 402\ndispscale = 15\nrunimmediate = 1\n");

    const std::string capture = dir.path() + "/capture.raw";
    e2e::App app(x, dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
    e2e::Win w = c.wait_main_window(20, 1920, 1080);
    ASSERT_TRUE(w) << "not full screen; " << dir.read("vantor.log");
    wait_for_sound(capture, true, 20);
    const std::vector<int16_t> playing = sound_during(capture, 1.0);
    ASSERT_GT(playing.size(), 16000u) << "the level's music does not reach the device";
    EXPECT_GT(rms(playing), 1000.0);

    const e2e::Image before = c.capture(w.id);
    c.hold(w.id, "Menu", 0.15);
    // The menu bar comes over the top of the picture.
    const e2e::Image shot = c.wait_picture(w.id, [&](const e2e::Image& s) {
        int changed = 0;
        for (int y = 0; y < 10 && y < s.h && y < before.h; ++y)
            for (int x = 0; x < s.w && x < before.w; ++x) changed += e2e::near(s.at(x, y), before.at(x, y)) ? 0 : 1;
        return changed > 100;
    });
    e2e::save_png(shot, e2e::shot_path("fullscreen_level_paused"));
    wait_for_sound(capture, false);
    const std::vector<int16_t> paused = sound_during(capture, 1.0);
    if (paused.size() > 1000) {
        EXPECT_LT(rms(paused), 50.0) << "the music goes on while paused";
    }

    c.hold(w.id, "Menu", 0.15);
    wait_for_sound(capture, true);
    const std::vector<int16_t> resumed = sound_during(capture, 1.0);
    ASSERT_GT(resumed.size(), 16000u) << "the music did not resume";
    EXPECT_GT(rms(resumed), 1000.0);
    EXPECT_NEAR(zero_crossing_frequency(resumed, 32000), tone_frequency(tone), 1.0);

    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

}  // namespace
