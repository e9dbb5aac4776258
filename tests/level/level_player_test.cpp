// The level player mode, driven headless: ticks are injected through
// `gametime`, keys through `key[]`, and the loop hook plays the part of the
// timer, the keyboard and the window thread.
#include "level_test_env.h"

#include "base/resources.h"
#include "base/variables.h"
#include "engine/engine_globals.h"
#include "frame/frame_clock.h"
#include "level/classes.h"
#include "level/level_directory.h"
#include "level/level_player_seam.h"
#include "level/mode_levelplayer.h"
#include "rom/level_limits.h"
#include "base/functions.h"
#include "engine/message_boxes.h"
#include "platform/window_headless.h"

#include <allegro.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The script gets the number of the level being played (counting loads from
// 0) and the pass of the frame loop within it (from 0).
std::function<void(int level, int pass)> g_script;
int g_level = -1, g_pass = 0;
int g_last_start = 0;
std::vector<std::string> g_loaded;

void stop_engine() {
    LEVELMODEOVER = true;
    ENGINE_STATE = 0;
    STATEOVER = true;
}

void script_hook() {
    if (level_player_seam().levels_started != g_last_start) {
        g_last_start = level_player_seam().levels_started;
        ++g_level;
        g_pass = 0;
        g_loaded.push_back(current_level_file());
    }
    if (g_level > 60 || g_pass > 2000) {  // a runaway script
        ADD_FAILURE() << "the level player did not stop";
        stop_engine();
        return;
    }
    g_script(g_level, g_pass++);
}

class LevelPlayerTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        write_level_resources(4);
        for (int i = 0; i < NUM_LEVELS; ++i) {
            FixtureLevel l;
            l.width = 16;
            l.start_x = i;  // tells the levels apart
            write_level_file(level_path(level_id_numbers[i]), l);
        }
        MenuItemDesc engine;
        engine.label = "&Engine";
        engine.items = {{ID_ENGINE_START, "&Start", false, true, false, {}},
                        {ID_ENGINE_STOP, "&Stop", false, false, false, {}}};
        MAIN_WINDOW_HANDLE = window_system()->create_window("test", {}, {engine}, nullptr);
        InitializeScreenUpdate();
        ENGINE_STATE = 1;
        level_player_seam().loop_hook = script_hook;
        level_player_seam().frames_missed = 0;
        g_level = -1;
        g_pass = 0;
        g_last_start = level_player_seam().levels_started;
        g_loaded.clear();
    }
    void TearDown() override {
        level_player_seam().loop_hook = nullptr;
        ENGINE_MPAUSE = false;
        for (BITMAP*& p : pages) {
            if (p) destroy_bitmap(p);
            p = nullptr;
        }
        active_page = nullptr;
        LevelTest::TearDown();
    }
    void play(std::function<void(int, int)> script) {
        g_script = std::move(script);
        LEVEL_PLAY_SUBFUNCTION(message_box_sink());
    }
    static std::string file_of(int index) { return level_path(level_id_numbers[index]); }
};

TEST_F(LevelPlayerTest, PageKeysMoveThroughTheLevelTable) {
    struct Case {
        const char* what;
        int start;
        std::vector<int> keys;
        int pending;
        std::vector<int> loaded;  // level table indices, in load order
    } cases[] = {
        {"Page Up from 0", 0, {KEY_PGUP}, 1, {0, 1}},
        {"three ticks pending: one press, one level", 0, {KEY_PGUP}, 3, {0, 1}},
        {"Page Down from 5", 5, {KEY_PGDN}, 1, {5, 4}},
        {"both keys reload", 5, {KEY_PGUP, KEY_PGDN}, 1, {5, 5}},
        {"both keys at 43", 43, {KEY_PGUP, KEY_PGDN}, 1, {43, 42}},
        {"Page Up at 43", 43, {KEY_PGUP}, 1, {43}},
        {"Page Down at 0", 0, {KEY_PGDN}, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_current_level(c.start);
        g_level = -1;
        g_last_start = level_player_seam().levels_started;
        g_loaded.clear();
        play([&](int level, int pass) {
            if (level == 0 && pass == 0) {
                for (int k : c.keys) key[k] = 1;
                gametime = c.pending;
            } else {
                for (int k : c.keys) key[k] = 0;
                stop_engine();
            }
        });
        std::vector<std::string> want;
        for (int i : c.loaded) want.push_back(file_of(i));
        EXPECT_EQ(g_loaded, want);
        EXPECT_EQ(current_level_index(), c.loaded.back());
        EXPECT_EQ(current_level_file(), file_of(c.loaded.back()));
    }
    EXPECT_EQ(file_of(1), "Resources/Levels/0C.CDL");
}

// One tick per pass: the key is down for the first `hold` ticks counted over
// every level it loads, then up.
TEST_F(LevelPlayerTest, HoldingAPageKeyRepeatsAfterADelay) {
    const struct {
        std::vector<int> down;  // the key's state on successive ticks
        int index;              // where the level player ends
    } cases[] = {
        {std::vector<int>(24, 1), 1},        // 0.4 s: still the first level moved
        {std::vector<int>(25, 1), 2},        // the first repeat
        {std::vector<int>(39, 1), 2},
        {std::vector<int>(40, 1), 3},        // then four a second
        {std::vector<int>(85, 1), 6},
        {{1, 1, 0, 1, 0, 1, 1, 1}, 3},       // three presses
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.down.size());
        set_current_level(0);
        size_t given = 0;
        play([&](int, int) {
            if (given < c.down.size()) {
                key[KEY_PGUP] = char(c.down[given++]);
                gametime = 1;
            } else {
                key[KEY_PGUP] = 0;
                stop_engine();
            }
        });
        EXPECT_EQ(current_level_index(), c.index);
    }
}

// A Menu-key pause begun in a full-screen level ends when the level player is
// left (by Stop or by an unusable file) and when it is entered.
TEST_F(LevelPlayerTest, TheMenuPauseEndsWhenTheModeIsLeftOrEntered) {
    ENGINE_MPAUSE = true;
    bool paused_at_entry = true;
    play([&](int, int pass) {
        if (pass == 0) {
            paused_at_entry = ENGINE_MPAUSE;
            ENGINE_MPAUSE = true;  // the Menu key
        } else {
            stop_engine();
        }
    });
    EXPECT_FALSE(paused_at_entry);
    EXPECT_FALSE(ENGINE_MPAUSE);

    ENGINE_MPAUSE = true;
    std::remove(current_level_file().c_str());
    play([&](int, int) { ADD_FAILURE() << "a missing file was played"; });
    EXPECT_EQ(ENGINE_STATE, 0);
    EXPECT_FALSE(ENGINE_MPAUSE);
}

TEST_F(LevelPlayerTest, DamagedTileImagesAreReportedOnceWhileTheLevelPlays) {
    // The level shows while its tile images are read; those that cannot be
    // are reported in one box once all have been read, and the level goes on.
    write_level_resources(64);
    for (int t : {3, 40}) write_file(tile_image_path(0, t), {1, 2, 3});
    int seen_at = -1;
    play([&](int, int pass) {
        gametime = 1;
        if (seen_at < 0 && !ws->boxes().empty()) seen_at = pass;
        if (seen_at >= 0 && pass >= seen_at + 30) stop_engine();
    });
    const auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error loading a PNG image!");
    EXPECT_EQ(boxes[0].text,
              "Resources/Tilesets/00/0003.PNG\n\n2 tile images of this level could not be loaded, this one first; "
              "they are drawn transparent.");
    EXPECT_EQ(g_loaded.size(), 1u);
}

TEST_F(LevelPlayerTest, TicksScrollAndFramesShowThePicture) {
    BITMAP* cursor = create_bitmap_ex(32, 4, 4);
    clear_to_color(cursor, makecol32(250, 0, 0));
    CursorBMP = cursor;
    int32_t x_after = -1;
    const int frames_before = ws->frames_presented;
    play([&](int, int pass) {
        if (pass < 10) {
            key[KEY_RIGHT] = 1;
            gametime = 1;
        } else {
            key[KEY_RIGHT] = 0;
            x_after = level_player_seam().camera->x;
            stop_engine();
        }
    });
    CursorBMP = nullptr;
    destroy_bitmap(cursor);
    EXPECT_EQ(x_after, 10 * 256);
    EXPECT_EQ(ws->frames_presented - frames_before, 10);
    ASSERT_EQ(ws->last_frame_w, 1280);
    auto shown = [&](int x, int y) { return ws->last_frame[size_t(y) * 1280 + size_t(x)] & 0xFFFFFF; };
    EXPECT_EQ(shown(1, 1), 0xFA0000u);                    // the cursor at (0, 0)
    EXPECT_EQ(red_of(shown(100, 100)), 1);                // tile 0 of the fixture level
    EXPECT_EQ(shown(600, 600), 0u);                       // the rest of the page is black
}

// A level entered (the first, or the one Page Up brings) is shown at once,
// not when the next tick comes.
TEST_F(LevelPlayerTest, AnEnteredLevelIsShownBeforeItsFirstTick) {
    int frames_at_entry = 0;
    std::vector<int> shown_at_once;
    play([&](int level, int pass) {
        if (pass == 0) {  // entered, no tick pending
            frames_at_entry = ws->frames_presented;
            key[KEY_PGUP] = 0;
            gametime = 0;
            return;
        }
        if (pass == 1) shown_at_once.push_back(ws->frames_presented - frames_at_entry);
        if (level == 0) {
            key[KEY_PGUP] = 1;  // to the next level
            gametime = 1;
        } else {
            stop_engine();
        }
    });
    EXPECT_EQ(shown_at_once, (std::vector<int>{1, 1}));
    EXPECT_EQ(g_loaded.size(), 2u);
}

TEST_F(LevelPlayerTest, PauseStopsTheLevelButNotTheFrames) {
    int32_t x_after = -1;
    int frames_before = ws->frames_presented;
    play([&](int, int pass) {
        if (pass == 0) ENGINE_MPAUSE = true;  // the Menu key, before the first tick
        if (pass < 5) {
            key[KEY_RIGHT] = key[KEY_PGUP] = 1;
            gametime = 1;
        } else {
            key[KEY_RIGHT] = key[KEY_PGUP] = 0;
            x_after = level_player_seam().camera->x;
            stop_engine();
        }
    });
    EXPECT_EQ(x_after, 0);
    EXPECT_EQ(g_loaded.size(), 1u);
    EXPECT_EQ(current_level_index(), 0);
    EXPECT_EQ(ws->frames_presented - frames_before, 5);
    EXPECT_EQ(fps, 4);  // the frame-rate counter keeps running
}

TEST_F(LevelPlayerTest, FrameMissedOnlyAfterReaching60Fps) {
    int missed_after_backlog = -1, missed_late = -1;
    play([&](int level, int pass) {
        if (level == 0) {
            if (pass == 0) {
                gametime = 5;  // the catch-up right after loading is not reported
            } else if (pass == 1) {
                missed_after_backlog = level_player_seam().frames_missed;
                gametime = 1;
            } else if (pass < 80) {
                gametime = 1;
            } else if (pass == 80) {
                gametime = 3;  // two ticks handled while another waits
            } else if (pass == 81) {
                missed_late = level_player_seam().frames_missed;
                key[KEY_PGUP] = 1;
                gametime = 1;
            }
        } else if (pass == 0) {
            key[KEY_PGUP] = 0;
            gametime = 4;  // new level: silent again until 60 fps
        } else {
            stop_engine();
        }
    });
    EXPECT_EQ(missed_after_backlog, 0);
    EXPECT_EQ(missed_late, 2);
    EXPECT_EQ(level_player_seam().frames_missed, 2);
}

TEST_F(LevelPlayerTest, StopDuringLoadingIsNotLost) {
    // The window thread's Stop lands while the level loads: STATEOVER is
    // cleared when loading ends, LEVELMODEOVER stays and ends the mode.
    play([](int, int pass) {
        if (pass == 0) {
            LEVELMODEOVER = true;
        } else {
            ADD_FAILURE() << "the level went on after the mode was ended";
            stop_engine();
        }
    });
    EXPECT_EQ(g_loaded.size(), 1u);
}

// What the engine thread shows the test thread: loop passes and levels
// started.
std::atomic<int> g_passes{0}, g_started{0};
void note_pass() {
    ++g_passes;
    g_started = level_player_seam().levels_started;
}

// The level player sleeps between ticks once the frame timer is installed;
// here the test delivers the ticks itself, one at a time, so that a loaded
// machine cannot blur how many ticks a request needed. Stop and close wake
// the sleeping loop at once; a level change needs the tick that sees the key.
TEST_F(LevelPlayerTest, RequestsWhileWaitingAreCarriedOutWithinTwoTicks) {
    level_player_seam().loop_hook = note_pass;
    install_timer();
    install_frame_timer();
    remove_int(Timer);  // the loops still sleep; the ticks come from below
    auto wait_until = [](const std::function<bool()>& cond, int seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!cond() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return cond();
    };
    // One tick, handed over once the last one was consumed.
    auto tick = [&] {
        EXPECT_TRUE(wait_until([] { return gametime == 0; }));
        Timer();
    };
    auto stop = [] {
        LEVELMODEOVER = true;
        ENGINE_STATE = 0;
        STATEOVER = true;
        wake_engine();
    };
    auto close = [] {
        LEVELMODEOVER = true;
        GAMEOVER = true;
        STATEOVER = true;
        wake_engine();
    };
    struct Case {
        const char* what;
        std::function<void()> request;
        bool level_change;
    } cases[] = {{"Stop", stop, false}, {"close", close, false}, {"Page Up", [] { key[KEY_PGUP] = 1; }, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_current_level(0);
        GAMEOVER = STATEOVER = false;
        level_player_seam().levels_started = 0;
        g_started = g_passes = 0;
        gametime = 0;
        std::atomic<bool> returned{false};
        std::thread engine([&] {
            LEVEL_PLAY_SUBFUNCTION(message_box_sink());
            returned = true;
        });
        // Playing for a few ticks, then waiting for the next.
        ASSERT_TRUE(wait_until([&] { return g_started == 1; }));
        for (int i = 0; i < 5; ++i) tick();
        ASSERT_TRUE(wait_until([] { return gametime == 0; }));
        // Without ticks the loop sleeps: a pass every few ticks' time at
        // most, where polling makes thousands.
        const int passes = g_passes;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_LE(g_passes - passes, 10);
        c.request();
        auto carried_out = [&] { return c.level_change ? g_started == 2 : returned.load(); };
        // Stop and close get no tick at all; the key gets at most two.
        int ticks = 0;
        while (c.level_change && ticks < 2 && !carried_out()) {
            tick();
            ++ticks;
            wait_until([&] { return gametime == 0; });
            wait_until(carried_out, 2);
        }
        EXPECT_TRUE(wait_until(carried_out)) << "after " << ticks << " ticks";
        key[KEY_PGUP] = 0;
        if (c.level_change) stop();
        engine.join();
    }
    remove_frame_timer();
    GAMEOVER = false;
}

TEST_F(LevelPlayerTest, UnusableFilesReturnToTheStartScreen) {
    auto bad_header = [](const char* id, unsigned type) {
        return [=](const std::string& path) {
            FixtureLevel l;
            l.id = id;
            l.file_type = type;
            write_level_file(path, l);
        };
    };
    auto too_large = [](const std::string& path) {
        FixtureLevel l;
        l.width = 3000;
        l.height = 1;
        write_level_file(path, l);
    };
    // Cut `cut` bytes off a level with ten banana records (about 30 bytes).
    auto truncated = [](int cut) {
        return [=](const std::string& path) {
            FixtureLevel l;
            for (int i = 0; i < 10; ++i) l.bananas.push_back({false, 3, 2 * i, 3});
            write_level_file(path, l);
            auto bytes = read_file(path);
            bytes.resize(bytes.size() - size_t(cut));
            write_file(path, bytes);
        };
    };
    auto too_many_bananas = [](const std::string& path) {
        FixtureLevel l;
        l.bananas.assign(MAX_BANANA_RECORDS + 1, {false, 3, 1, 1});
        write_level_file(path, l);
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string text, caption;
        unsigned icon;
    } cases[] = {
        {"another id", bad_header("ZEPHA", 4),
         "Tried loading level, but could not identify it as a ZEPHO file.", "Error Loading Level",
         MB_ICONINFORMATION},
        {"type 3", bad_header("ZEPHO", 3), "This file was saved by the ZEPHO but is probably not a level file.",
         "Error Loading Level", MB_ICONINFORMATION},
        {"missing", [](const std::string& p) { remove(p.c_str()); },
         "Could not open \"Resources/Levels/16.CDL\".", "Error opening file!", MB_ICONERROR},
        {"truncated in the blocks", truncated(50),
         "The level file \"Resources/Levels/16.CDL\" ends too early: it is truncated or damaged.",
         "Error Loading Level", MB_ICONINFORMATION},
        {"truncated in the bananas", truncated(3),
         "The level file \"Resources/Levels/16.CDL\" ends too early: it is truncated or damaged.",
         "Error Loading Level", MB_ICONINFORMATION},
        {"too large", too_large,
         "The level in \"Resources/Levels/16.CDL\" is 3000 x 1 blocks; levels of more than 2047 blocks in "
         "either direction cannot be shown.",
         "Error Loading Level", MB_ICONINFORMATION},
        {"too many banana records", too_many_bananas,
         "The level file \"Resources/Levels/16.CDL\" lists more than 4096 banana records; it is damaged or was "
         "not written by VANTOR.",
         "Error Loading Level", MB_ICONINFORMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(file_of(0));
        for (int attempt = 0; attempt < 2; ++attempt) {  // starting again shows the same message
            ws->clear_boxes();
            ENGINE_STATE = 1;
            LEVELMODEOVER = STATEOVER = false;
            EnableMenuItem(hMenu2, ID_ENGINE_START, MF_GRAYED);
            EnableMenuItem(hMenu2, ID_ENGINE_STOP, MF_ENABLED);
            play([](int, int) { ADD_FAILURE() << "an unusable level was played"; stop_engine(); });
            auto boxes = ws->boxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.text);
            EXPECT_EQ(boxes[0].caption, c.caption);
            EXPECT_EQ(boxes[0].icon(), c.icon);
            EXPECT_EQ(ENGINE_STATE, 0);
            EXPECT_TRUE(LEVELMODEOVER);
            EXPECT_TRUE(STATEOVER);
            EXPECT_FALSE(ws->item(ID_ENGINE_START).greyed);
            EXPECT_TRUE(ws->item(ID_ENGINE_STOP).greyed);
            EXPECT_EQ(current_level_file(), file_of(0));
        }
    }
    // The record module is usable afterwards: a good file loads again.
    FixtureLevel good;
    write_level_file(file_of(0), good);
    ws->clear_boxes();
    play([](int, int) { stop_engine(); });
    EXPECT_TRUE(ws->boxes().empty());
    EXPECT_EQ(g_loaded.back(), file_of(0));
}

}  // namespace

namespace {

// Pixels of the banner's dark strip near the top of the picture; none may
// stand in the rows of the character's readout and speed meter (0 to 21).
int banner_pixels(CCamera& camera) {
    camera.Compose();
    const uint32_t strip = uint32_t(makecol32(16, 16, 24)) & 0xFFFFFF;
    int n = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 256; ++x)
            if ((uint32_t(getpixel(camera.bmp, x, y)) & 0xFFFFFF) == strip) {
                EXPECT_GE(y, 22) << "the banner covers the readout rows";
                if (y < 22) return -1;
                ++n;
            }
    return n;
}

// Entering a level names it for two seconds (120 ticks) at the top of the
// picture and in the window title; a level requested from the menu ends the
// one being played and is played next; leaving the mode gives the window
// back its own title.
TEST_F(LevelPlayerTest, EnteredLevelsAreNamedAndARequestedLevelIsPlayed) {
    auto* ws = dynamic_cast<HeadlessWindowSystem*>(window_system());
    ASSERT_TRUE(ws);
    FixtureLevel named;
    named.width = 16;
    named.name = "Canopy Climb";
    write_level_file(file_of(7), named);
    set_current_level(0);
    std::vector<std::string> titles;
    std::vector<int> shown;  // banner pixels after 0, 119 and 120 ticks
    play([&](int level, int pass) {
        if (pass == 0) titles.push_back(ws->title());
        if (level == 0 && pass == 1) {
            set_current_level(7);  // Go to Level, from the window thread
            gametime = 1;
        }
        if (level == 1) {
            if (pass == 0) shown.push_back(banner_pixels(*level_player_seam().camera));
            if (pass == 0) gametime = 119;
            if (pass == 1) shown.push_back(banner_pixels(*level_player_seam().camera));
            if (pass == 1) gametime = 1;
            if (pass == 2) shown.push_back(banner_pixels(*level_player_seam().camera));
            if (pass == 2) stop_engine();
        }
    });
    ASSERT_EQ(g_loaded.size(), 2u);
    EXPECT_EQ(g_loaded[1], file_of(7));
    EXPECT_EQ(current_level_index(), 7);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "VANTOR Game Engine v0.0.4.2d - Level " + int2hexstr(level_id_numbers[0], 2) + ": Test Level");
    EXPECT_EQ(titles[1], "VANTOR Game Engine v0.0.4.2d - Level " + int2hexstr(level_id_numbers[7], 2) + ": Canopy Climb");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_GT(shown[0], 256 * 8);
    EXPECT_GT(shown[1], 256 * 8);
    EXPECT_EQ(shown[2], 0);
    EXPECT_EQ(ws->title(), "VANTOR Game Engine v0.0.4.2d");
}

// A level whose physics is not known says so under its name.
TEST_F(LevelPlayerTest, TheBannerSaysWhenThePhysicsIsNotKnown) {
    write_tiles(1, 4);
    write_physmap(1, 4, {});
    FixtureLevel unknown;
    unknown.width = 16;
    unknown.archetype = 1;
    write_level_file(file_of(1), unknown);
    set_current_level(0);
    std::vector<std::string> banners;
    std::vector<bool> tall;  // the strip reaches below the first line
    play([&](int level, int pass) {
        if (pass != 0) return;
        banners.push_back(level_player_seam().camera->banner);
        level_player_seam().camera->Compose();
        tall.push_back((uint32_t(getpixel(level_player_seam().camera->bmp, 2, 40)) & 0xFFFFFF) ==
                       (uint32_t(makecol32(16, 16, 24)) & 0xFFFFFF));
        if (level == 0) key[KEY_PGUP] = 1;
        if (level == 1) {
            key[KEY_PGUP] = 0;
            stop_engine();
        }
        gametime = 1;
    });
    key[KEY_PGUP] = 0;
    ASSERT_EQ(banners.size(), 2u);
    const std::string second = "Level " + int2hexstr(level_id_numbers[1], 2) + ": Test Level";
    EXPECT_EQ(banners[0], "Level " + int2hexstr(level_id_numbers[0], 2) + ": Test Level");
    EXPECT_EQ(banners[1], second + "\nphysics not known");
    EXPECT_EQ(tall, (std::vector<bool>{false, true}));
}

// Key P asks for View > Physics Overlay once per press (the window thread
// then switches it, marks the menu and stores the setting); the frames drawn
// follow the switch.
TEST_F(LevelPlayerTest, KeyPSwitchesThePhysicsOverlay) {
    auto* ws = dynamic_cast<HeadlessWindowSystem*>(window_system());
    ASSERT_TRUE(ws);
    write_level_resources(4, {{1, {0x03, 0x03}}});
    FixtureLevel level;
    level.width = 16;
    block_at(level, 0, 1) = {0, 1};
    write_level_file(file_of(0), level);
    set_current_level(0);
    MSG m;
    while (ws->peek_message(&m)) {
    }
    // The physics mark over tile 1's left column (under the banner's strip).
    auto marked = [] { return blue_of(pixel(level_player_seam().camera->bmp, 0, 63)) != 0; };
    std::vector<bool> shown;
    int posted = 0;
    play([&](int, int pass) {
        if (pass > 0) shown.push_back(marked());
        while (ws->peek_message(&m))
            posted += m.message == WM_COMMAND && m.wParam == WPARAM(ID_VIEW_PHYSICS);
        // Held for two ticks, released, pressed again; the second press is
        // answered by switching the overlay off as the window thread would.
        key[KEY_P] = pass == 1 || pass == 2 || pass == 4;
        if (pass == 5) PHYSICS_OVERLAY_SHOWN = false;
        if (pass == 7) stop_engine();
        gametime = 1;
    });
    key[KEY_P] = 0;
    PHYSICS_OVERLAY_SHOWN = true;
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, true, false, false}));
}

}  // namespace
