// The per-tick housekeeping: Esc, the Menu key's edge detector and the menu
// bar in each engine and display mode.
#include "engine/engine_test_support.h"

#include "base/variables.h"
#include "frame/controls.h"
#include "frame/housekeeping.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

class Housekeeping : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        ws = headless_layer();
        open_window(ws);
    }
    // One tick with the Menu key down or up.
    void tick(bool menu_down) {
        key[KEY_MENU] = menu_down ? 1 : 0;
        read_controls();
        Apllication_Critical_Functions();
    }
    HeadlessWindowSystem* ws = nullptr;
};

TEST_F(Housekeeping, MenuKeyStateMachine) {
    // Key state per tick, and the state and toggle count expected after it.
    const struct {
        bool down;
        int state;
        int toggles;
    } ticks[] = {
        {false, 0, 0}, {true, 1, 0},  {true, 2, 1},  {true, 2, 1},  {true, 2, 1},  // held: once
        {false, 3, 1}, {false, 0, 1}, {true, 1, 1},  {false, 3, 2},               // short press
        {true, 1, 2},  {false, 3, 3},                                             // new press in 3
        {false, 0, 3},
    };
    int toggles = 0;
    bool last = mainmenurevealed;
    for (size_t i = 0; i < sizeof ticks / sizeof ticks[0]; ++i) {
        SCOPED_TRACE(i);
        tick(ticks[i].down);
        if (mainmenurevealed != last) ++toggles;
        last = mainmenurevealed;
        EXPECT_EQ(menu_key_status, ticks[i].state);
        EXPECT_EQ(toggles, ticks[i].toggles);
    }
}

TEST_F(Housekeeping, MenuBarByEngineAndDisplayMode) {
    const struct {
        int engine, screen;
        bool revealed_before;
        bool attached, paused, revealed_after;
    } cases[] = {
        {0, 0, true, true, false, true},    // start screen: only ever attaches
        {0, 1, false, true, false, false},
        {0, 2, true, true, false, true},
        {1, 0, true, true, false, false},   // windowed level view: attach, resume
        {1, 1, true, true, true, true},     // full screen, bar wanted: pause
        {1, 2, false, false, false, false}, // full screen, bar not wanted: detach
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.engine << "/" << c.screen << "/" << c.revealed_before);
        ENGINE_STATE = c.engine;
        WIN_SCREEN_MODE = c.screen;
        mainmenurevealed = c.revealed_before;
        ENGINE_MPAUSE = !c.paused;
        ws->set_menu(MAIN_WINDOW_HANDLE, c.attached ? nullptr : MAIN_MENU_HANDLE);
        menu_change = true;
        tick(false);
        EXPECT_FALSE(menu_change);
        EXPECT_EQ(ws->menu_attached(), c.attached);
        if (c.engine == 1) {
            EXPECT_EQ(ENGINE_MPAUSE.load(), c.paused);
        }
        EXPECT_EQ(mainmenurevealed.load(), c.revealed_after);
    }
}

TEST_F(Housekeeping, MenuKeyInFullScreenLevelViewShowsAndHidesTheBar) {
    ENGINE_STATE = 1;
    WIN_SCREEN_MODE = 2;
    mainmenurevealed = false;
    ws->set_menu(MAIN_WINDOW_HANDLE, nullptr);
    tick(true);
    tick(true);  // the tick after the press toggles and applies
    EXPECT_TRUE(ws->menu_attached());
    EXPECT_TRUE(ENGINE_MPAUSE);
    tick(false);
    tick(true);
    tick(false);
    EXPECT_FALSE(ws->menu_attached());
    EXPECT_FALSE(ENGINE_MPAUSE);
}

TEST_F(Housekeeping, EscPostsCloseAndSkipsTheRestOfTheTick) {
    key[KEY_ESC] = 1;
    key[KEY_MENU] = 1;
    menu_change = true;
    read_controls();
    Apllication_Critical_Functions();
    key[KEY_ESC] = 0;
    MSG m;
    ASSERT_TRUE(ws->peek_message(&m));
    EXPECT_EQ(m.message, unsigned(WM_CLOSE));
    EXPECT_EQ(menu_key_status, 0);
    EXPECT_TRUE(menu_change);
}

}  // namespace
