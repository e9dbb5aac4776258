// The window procedure: every menu command's effect on the globals, the menu
// items and the stored settings; the closing hand-shake.
#include "engine_test_support.h"

#include "base/variables.h"
#include "engine/engine_globals.h"
#include "engine/main.h"
#include "frame/controls.h"
#include "level/mode_levelplayer.h"
#include "platform/allegro_linux.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include "platform/process_priority.h"

#include <algorithm>

#include <thread>

namespace {

// Sends WM_COMMAND and WM_CLOSE straight to WndProc over a headless window layer, then compares
// the globals, the menu items, the boxes and dialogs and the stored settings with what each
// message should leave behind. SetUp opens a window for each test; command() acts, while stored()
// and checked_of() read the results back. The priority test runs its cases in forked children,
// which report through a pipe, and the close test plays the engine with a second thread. The
// globals belong to the whole process, so a test that loops over cases sets the ones it checks
// before each command.
class WndProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        set_config_file("Configuration.INI");
        ws = headless_layer();
        open_window(ws);
    }
    // Calls the procedure directly instead of posting, so the effects can be checked as soon as it
    // returns. The menu is bypassed, so a greyed item's command gets through as well.
    void command(int id) { WndProc(MAIN_WINDOW_HANDLE, WM_COMMAND, WPARAM(id), 0); }
    // A missing key gives -99, which no test expects, so a setting that was never written cannot
    // pass for a stored 0.
    int stored(const char* k) { return get_config_int("settings", k, -99); }
    // The one checked item among `ids`, 0 when none or several.
    int checked_of(std::initializer_list<int> ids) {
        int found = 0, n = 0;
        for (int id : ids)
            if (ws->item(id).checked) {
                found = id;
                ++n;
            }
        // `found` holds the last checked id even when several are checked, so the count decides.
        // If a command checked x2 and left x1 checked, n would be 2 and the result 0.
        return n == 1 ? found : 0;
    }

    // As a member it is constructed before SetUp runs and lives until the fixture is destroyed, so
    // it spans the whole use of the configuration file.
    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
};

TEST_F(WndProcTest, MenuBarHasEveryItemInItsInitialState) {
    struct Item {
        int id;
        const char* label;
        bool checked, greyed;
    };
    // Scales x3 and x4 have no row here; their check marks are covered by the display mode test.
    // Physics Overlay starts checked, unlike the other on/off options.
    const Item items[] = {
        {ID_ENGINE_START, "&Start", false, false},           {ID_ENGINE_STOP, "&Stop", false, true},
        {ID_PRIORITY_REALTIME, "&5 Real-Time", false, true},      {ID_PRIORITY_VERYHIGH, "&4 Very High", false, false},
        {ID_PRIORITY_HIGH, "&3 High", false, false},          {ID_PRIORITY_NORMAL, "&2 Normal", true, false},
        {ID_PRIORITY_LOW, "&1 Low", false, false},           {ID_PRIORITY_VERYLOW, "&0 Very Low", false, false},
        {ID_ENGINE_AUTORUN, "AutoRun", false, false},          {ID_ENGINE_PLAYMODE, "Play &Mode", false, false},
        {ID_ENGINE_EXIT, "&Exit", false, false},
        {ID_VIEW_SCALE_X1, "Windowed Scale x1", true, false}, {ID_VIEW_SCALE_X2, "Windowed Scale x2", false, false},
        {ID_VIEW_SCALE_X5, "Windowed Scale x5", false, false}, {ID_VIEW_EMUSTYLE, "Fullscreen Emu-Style", false, false},
        {ID_VIEW_STRETCHED, "Fullscreen Stretched", false, false}, {ID_VIEW_FPS, "&FPS Counter", false, false},
        {ID_VIEW_MISC, "&Misc Variables", false, false},  {ID_VIEW_PHYSICS, "&Physics Overlay", true, false},
        {ID_HELP_ABOUT, "&About...", false, false},
        {ID_HELP_CONTROLS, "&Controls...", false, false},     {ID_HELP_ISSUES, "&Known Issues...", false, false},
    };
    for (const Item& it : items) {
        SCOPED_TRACE(it.id);
        const MenuItemState s = ws->item(it.id);
        EXPECT_EQ(s.label, it.label);
        EXPECT_EQ(s.checked, it.checked);
        EXPECT_EQ(s.greyed, it.greyed);
    }
    const auto bar = main_menu_description();
    // ASSERT rather than EXPECT, because the lines below index three entries and a shorter bar
    // would be read past its end.
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_EQ(bar[0].label, "&Engine");
    EXPECT_EQ(bar[1].label, "&View");
    EXPECT_EQ(bar[2].label, "&Help");
    EXPECT_EQ(ws->window_title, "VANTOR Game Engine v0.0.4.2d");
}

TEST_F(WndProcTest, StartAndStopSteerTheEngineAndTheirItems) {
    // 0 is the window, 1 the stretched and 2 the emu-style full screen, as the display mode table
    // further down sets them.
    for (int screen_mode : {0, 1, 2}) {
        SCOPED_TRACE(screen_mode);
        reset_engine_state();
        WIN_SCREEN_MODE = screen_mode;
        command(ID_ENGINE_START);
        EXPECT_EQ(ENGINE_STATE, 1);
        EXPECT_TRUE(STATEOVER);
        EXPECT_TRUE(ws->item(ID_ENGINE_START).greyed);
        EXPECT_FALSE(ws->item(ID_ENGINE_STOP).greyed);
        // In full screen the menu bar goes away at the level player's next tick.
        EXPECT_EQ(menu_change.load(), screen_mode != 0);
        EXPECT_EQ(mainmenurevealed.load(), screen_mode == 0);

        // Stop gets its own reset state with ENGINE_STATE set by hand, so its checks, STATEOVER
        // above all, do not lean on what Start left behind.
        reset_engine_state();
        WIN_SCREEN_MODE = screen_mode;
        ENGINE_STATE = 1;
        command(ID_ENGINE_STOP);
        EXPECT_EQ(ENGINE_STATE, 0);
        EXPECT_TRUE(STATEOVER);
        EXPECT_TRUE(LEVELMODEOVER);
        EXPECT_FALSE(ws->item(ID_ENGINE_START).greyed);
        EXPECT_TRUE(ws->item(ID_ENGINE_STOP).greyed);
        EXPECT_EQ(menu_change.load(), screen_mode != 0);
    }
}

// The window layer with the real process priority of this process.
class RealPriorityLayer : public HeadlessWindowSystem {
public:
    // The result of the base call is dropped and that of the real change returned, so a refusal by
    // the system reaches the window procedure as false.
    bool set_process_priority(ProcessPriority p) override {
        HeadlessWindowSystem::set_process_priority(p);
        return apply_process_priority(p);
    }
    // Overridden together with the setter: the window procedure then reads back what the process
    // really has, even after a refused change.
    ProcessPriority process_priority() override { return current_process_priority(); }
};

// Each case runs in a child process at nice 0, as root or switched to user
// nobody, which may lower its priority but never raise it again: the check
// mark follows the priority the process really has, `apppriority` keeps the
// choice (it once kept the refused priority, so that a user who chose Low
// could never get back to Normal), and a refused choice shows one box saying
// why and that the choice applies at the next start; a refused stored choice
// applied at start-up shows none.
TEST_F(WndProcTest, PriorityCommandsFollowThePriorityTheProcessHas) {
    // `stored` runs from 1 for Very Low to 6 for Real-Time. In "back up as nobody", Low succeeds
    // first; Normal is then refused, so Low stays checked and the real priority stays BelowNormal,
    // but 3 is stored and one box is shown.
    const struct {
        const char* what;
        bool nobody;
        int first, then;  // the commands chosen
        int checked, stored;
        ProcessPriority real;
        bool box;
        // The initializer lets the other rows leave this out. The last row differs from the one
        // before it only in this flag, and therefore expects no box.
        bool at_start = false;  // `then` posted by start-up for the stored setting
    } cases[] = {
        {"lower", false, ID_PRIORITY_NORMAL, ID_PRIORITY_LOW, ID_PRIORITY_LOW, 2, ProcessPriority::BelowNormal, false},
        {"lowest", false, ID_PRIORITY_NORMAL, ID_PRIORITY_VERYLOW, ID_PRIORITY_VERYLOW, 1, ProcessPriority::Idle, false},
        {"back up as root", false, ID_PRIORITY_LOW, ID_PRIORITY_NORMAL, ID_PRIORITY_NORMAL, 3, ProcessPriority::Normal, false},
        {"high", false, ID_PRIORITY_NORMAL, ID_PRIORITY_HIGH, ID_PRIORITY_HIGH, 4, ProcessPriority::AboveNormal, false},
        {"very high", false, ID_PRIORITY_NORMAL, ID_PRIORITY_VERYHIGH, ID_PRIORITY_VERYHIGH, 5, ProcessPriority::High, false},
        {"real-time, posted by start-up", false, ID_PRIORITY_NORMAL, ID_PRIORITY_REALTIME, ID_PRIORITY_REALTIME, 6,
         ProcessPriority::RealTime, false},
        {"lower as nobody", true, ID_PRIORITY_NORMAL, ID_PRIORITY_LOW, ID_PRIORITY_LOW, 2, ProcessPriority::BelowNormal,
         false},
        {"back up as nobody", true, ID_PRIORITY_LOW, ID_PRIORITY_NORMAL, ID_PRIORITY_LOW, 3, ProcessPriority::BelowNormal,
         true},
        {"high as nobody", true, ID_PRIORITY_NORMAL, ID_PRIORITY_HIGH, ID_PRIORITY_NORMAL, 4, ProcessPriority::Normal,
         true},
        {"high as nobody, stored", true, ID_PRIORITY_NORMAL, ID_PRIORITY_HIGH, ID_PRIORITY_NORMAL, 4,
         ProcessPriority::Normal, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // A child is needed because a change of user or a lowered priority could not be undone for
        // the next case. The child's memory is a copy and its gtest failures would be lost, so it
        // only gathers values and leaves the judging to the parent.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            const rlimit none = {0, 0};
            // This must come before the change of user, while the process may still set its nice
            // value back to 0. With RLIMIT_NICE at 0 an unprivileged process cannot lower its nice
            // value at all; root is not bound by the limit.
            if (setpriority(PRIO_PROCESS, 0, 0) != 0 || setrlimit(RLIMIT_NICE, &none) != 0) _exit(3);
            // The group goes first, since after setuid the process would no longer have the right
            // to change it. Without root these cases end here with exit code 4.
            if (c.nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
            // Never deleted, because it stays the window system until _exit ends the child. From
            // here on the inherited `ws` still points to the layer of SetUp, so results have to be
            // read through `layer`.
            auto* layer = new RealPriorityLayer;
            set_window_system(layer);
            open_window(layer);
            command(c.first);
            // Only the second command is judged: boxes from the first are dropped, and the bar is
            // marked as revealed so that a 0 in the report proves the second command cleared the
            // flag.
            layer->clear_boxes();
            mainmenurevealed = true;
            // command() passes 0 as lParam, so the mark for a choice that comes from the stored
            // setting needs a direct call.
            WndProc(MAIN_WINDOW_HANDLE, WM_COMMAND, WPARAM(c.then), c.at_start ? FROM_STORED_SETTING : 0);
            // Counted by hand, for checked_of() looks at `ws` and not at this child's layer. The
            // same rule holds: none or several checked items are reported as 0.
            int checked = 0, n = 0;
            for (const StoredSetting& st : PRIORITY_SETTINGS)
                if (layer->item(st.command).checked) checked = st.command, ++n;
            const auto boxes = layer->boxes();
            // The size is tested first, so boxes[0] is not touched when there is no box. A case
            // without a box therefore reports 0 here, which is what the parent expects of it.
            const bool why = boxes.size() == 1 && boxes[0].caption == "Priority" &&
                             boxes[0].icon() == unsigned(MB_ICONWARNING) &&
                             boxes[0].text.find("needs the right") != std::string::npos &&
                             boxes[0].text.find("will apply at the next start") != std::string::npos;
            char line[128];
            // The order of these six numbers must match the sscanf in the parent, which has
            // nothing else to tell them apart.
            const int len = snprintf(line, sizeof line, "%d %d %d %d %d %d", n == 1 ? checked : 0,
                                     stored("apppriority"), int(current_process_priority()), int(boxes.size()),
                                     why ? 1 : 0, mainmenurevealed ? 1 : 0);
            if (write(fds[1], line, size_t(len)) != len) _exit(5);
            // Returning would carry on with the remaining tests inside the child, and exit() would
            // run handlers and flush output buffers copied from the parent. _exit does neither.
            _exit(0);
        }
        // The parent has to give up its own write end before reading; otherwise a child that died
        // without writing would leave read() waiting for ever instead of returning 0.
        close(fds[1]);
        // The child sends no terminating zero. The zeroed buffer and the read of one byte less
        // than its size keep the text terminated for sscanf.
        char buf[128] = {};
        const ssize_t got = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // Checked before the byte count, so a failed preparation shows up as such and not as an
        // empty pipe. The raw wait status is printed: exit code 4 appears as 1024, that is 4 *
        // 256.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_GT(got, 0);
        int checked = 0, stored_value = 0, real = 0, boxes = 0, why = 0, revealed = 0;
        ASSERT_EQ(sscanf(buf, "%d %d %d %d %d %d", &checked, &stored_value, &real, &boxes, &why, &revealed), 6);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(stored_value, c.stored);
        EXPECT_EQ(real, int(c.real));
        EXPECT_EQ(boxes, c.box ? 1 : 0);
        EXPECT_EQ(why, c.box ? 1 : 0);
        // Holds for refused choices too: the command takes back the revealed bar whether or not
        // the priority changed.
        EXPECT_EQ(revealed, 0);
    }
}

TEST_F(WndProcTest, OptionCommandsToggleCheckAndStore) {
    const struct {
        int id;
        std::atomic<bool>* flag;
        const char* key;
    } cases[] = {
        {ID_ENGINE_AUTORUN, &RUN_ENGINE_IMMEDIATELY, "runimmediate"},
        {ID_ENGINE_PLAYMODE, &PLAY_MODE, "playmode"},
        {ID_VIEW_FPS, &DISPLAY_FPS_COUNTER, "fpscount"},
        {ID_VIEW_MISC, &DISPLAY_CAMERA_COORDINATES, "miscvars"},
        {ID_VIEW_PHYSICS, &PHYSICS_OVERLAY_SHOWN, "physoverlay"},  // on at first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Taking the opposite of the current value suits options that start on as well as off. The
        // physics overlay starts on, so it is expected to be false, then true; two commands bring
        // each option back to where it was.
        const bool first = !c.flag->load();
        for (bool expect : {first, !first}) {
            // Set again before each command, so the false checked below must come from this
            // command and not from the one before.
            mainmenurevealed = true;
            command(c.id);
            EXPECT_EQ(c.flag->load(), expect);
            EXPECT_EQ(stored(c.key), expect ? 1 : 0);
            EXPECT_EQ(ws->item(c.id).checked, expect);
            EXPECT_FALSE(mainmenurevealed);
            EXPECT_FALSE(menu_change);
        }
    }
}

TEST_F(WndProcTest, DisplayModeCommandsPlaceTheWindowAndStoreTheMode) {
    // 1920 x 1080, 3-pixel frames, 19-pixel caption and menu bar.
    const struct {
        int id;
        // Emu-style is 4 x 256 = 1024 by 4 x 224 = 896, centred by (1920 - 1024) / 2 = 448 and
        // (1080 - 896) / 2 = 92. The -1 for stretched means that no whole scale applies, and the
        // scale checks are skipped.
        int mode, scale, area_w, area_h, off_x, off_y;
        // The windowed sizes add the borders to the area: x1 gives 256 + 2 * 3 = 262 wide and 224
        // + 2 * 3 + 2 * 19 = 268 high. The left edges all follow (1920 - area_w) / 2 - 4, which is
        // 828 for x1. At x5 the window is 1164 high, taller than the screen, and still starts at
        // 0.
        WindowPlacement place;
        int stored;
        bool hides_bar;
    } cases[] = {
        {ID_VIEW_SCALE_X1, 0, 1, 256, 224, 0, 0, {WindowStyle::Windowed, 828, 0, 262, 268, false}, 1, false},
        {ID_VIEW_SCALE_X2, 0, 2, 512, 448, 0, 0, {WindowStyle::Windowed, 700, 0, 518, 492, false}, 2, false},
        {ID_VIEW_SCALE_X3, 0, 3, 768, 672, 0, 0, {WindowStyle::Windowed, 572, 0, 774, 716, false}, 3, false},
        {ID_VIEW_SCALE_X4, 0, 4, 1024, 896, 0, 0, {WindowStyle::Windowed, 444, 0, 1030, 940, false}, 4, false},
        {ID_VIEW_SCALE_X5, 0, 5, 1280, 1120, 0, 0, {WindowStyle::Windowed, 316, 0, 1286, 1164, false}, 5, false},
        {ID_VIEW_EMUSTYLE, 2, 4, 1024, 896, 448, 92, {WindowStyle::Popup, 0, 0, 1920, 1080, true}, 14, true},
        {ID_VIEW_STRETCHED, 1, -1, 1920, 1080, 0, 0, {WindowStyle::Popup, 0, 0, 1920, 1080, true}, 15, true},
    };
    for (int repeat = 0; repeat < 2; ++repeat) {  // the checked mode again repeats it
        // The second pass begins where the first ended, in the stretched full screen, so it also
        // covers the way back from full screen to a window.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            mainmenurevealed = true;
            menu_change = false;
            // An offset of 7 occurs in no row, and the empty placement on the next line fits none
            // either, so a command that leaves one of them alone is caught.
            displayoffset_x = 7;
            ws->place_window(nullptr, WindowPlacement{});
            command(c.id);
            EXPECT_EQ(WIN_SCREEN_MODE, c.mode);
            if (c.scale > 0) {
                EXPECT_EQ(global_view_x_scale, c.scale);
                EXPECT_EQ(global_view_y_scale, c.scale);
            }
            EXPECT_EQ(display_area_w, c.area_w);
            EXPECT_EQ(display_area_h, c.area_h);
            EXPECT_EQ(displayoffset_x, c.off_x);
            EXPECT_EQ(displayoffset_y, c.off_y);
            const WindowPlacement p = ws->placement();
            EXPECT_EQ(p.style, c.place.style);
            EXPECT_EQ(p.x, c.place.x);
            EXPECT_EQ(p.y, c.place.y);
            EXPECT_EQ(p.w, c.place.w);
            EXPECT_EQ(p.h, c.place.h);
            EXPECT_EQ(p.topmost, c.place.topmost);
            EXPECT_EQ(stored("dispscale"), c.stored);
            EXPECT_EQ(checked_of({ID_VIEW_SCALE_X1, ID_VIEW_SCALE_X2, ID_VIEW_SCALE_X3, ID_VIEW_SCALE_X4, ID_VIEW_SCALE_X5, ID_VIEW_EMUSTYLE, ID_VIEW_STRETCHED}), c.id);
            EXPECT_TRUE(menu_change);
            EXPECT_EQ(mainmenurevealed.load(), !c.hides_bar);
        }
    }
}

TEST_F(WndProcTest, EmuStyleOnA1280By1024Screen) {
    ws->metrics[SM_CXVIRTUALSCREEN] = 1280;
    ws->metrics[SM_CYVIRTUALSCREEN] = 1024;
    // SetUp opened the window with the default metrics, so it is opened again once the smaller
    // screen is in place.
    open_window(ws);
    command(ID_VIEW_EMUSTYLE);
    // Five times 256 would just fit the width of 1280, but five times 224 is 1120 and exceeds 1024
    // rows. With 4 the offsets are (1280 - 1024) / 2 = 128 and (1024 - 896) / 2 = 64.
    EXPECT_EQ(global_view_x_scale, 4);
    EXPECT_EQ(display_area_w, 1024);
    EXPECT_EQ(display_area_h, 896);
    EXPECT_EQ(displayoffset_x, 128);
    EXPECT_EQ(displayoffset_y, 64);
    EXPECT_EQ(ws->placement().w, 1280);
    EXPECT_EQ(ws->placement().h, 1024);
    EXPECT_TRUE(ws->placement().topmost);
}

TEST_F(WndProcTest, HelpCommandsShowTheirDialogs) {
    const struct {
        int id;
        const char* caption;
        const char* group;
        const char* failure;
    } cases[] = {
        {ID_HELP_ABOUT, "About", "DISCLAIMER", "About Dialog failed!"},
        {ID_HELP_ISSUES, "Help", "Known Issues", "Dialog failed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ws->dialogs_fail = false;
        command(c.id);
        ASSERT_FALSE(ws->dialogs().empty());
        const DialogDesc d = ws->dialogs().back();
        // Dialog ids run parallel to the command ids: About is 400, and the others lie as far
        // above it as their commands lie above ID_HELP_ABOUT.
        EXPECT_EQ(d.id, c.id - ID_HELP_ABOUT + 400);
        EXPECT_EQ(d.caption, c.caption);
        EXPECT_EQ(d.group, c.group);
        EXPECT_TRUE(ws->boxes().empty());

        // The same command with a layer that cannot show dialogs: the failure has to surface as
        // one box owned by the main window.
        ws->dialogs_fail = true;
        command(c.id);
        ASSERT_EQ(ws->boxes().size(), 1u);
        EXPECT_EQ(ws->boxes()[0].text, c.failure);
        EXPECT_EQ(ws->boxes()[0].caption, "Error");
        EXPECT_EQ(ws->boxes()[0].icon(), unsigned(MB_ICONINFORMATION));
        EXPECT_EQ(ws->boxes()[0].owner, MAIN_WINDOW_HANDLE);
        // Without this the next case would find the old box where it expects none.
        ws->clear_boxes();

        // After a dialog in full screen the bar is to be hidden again.
        WIN_SCREEN_MODE = 1;
        mainmenurevealed = true;
        menu_change = false;
        ws->dialogs_fail = false;
        command(c.id);
        EXPECT_FALSE(mainmenurevealed);
        EXPECT_TRUE(menu_change);
        // Back to the window, so the next case does not start in full screen.
        WIN_SCREEN_MODE = 0;
    }
    EXPECT_NE(about_dialog().text.find("NO ROM IMAGES"), std::string::npos);
}

// Help > Controls: every action with its key; a row given a key keeps it in
// [controls] unless another action has it; Reset brings the defaults back;
// the stored keys come back at the next start, where names that cannot be
// used are named in one box.
TEST_F(WndProcTest, TheControlsDialogRebindsAndStoresTheKeys) {
    // Bindings are shared by the whole process, so they are set to the defaults here and again at
    // the end, whatever ran before or runs after.
    reset_bindings();
    const int jump = int(Action::jump), run_left = int(Action::run_left), close = int(Action::close);
    // The steps are queued in advance because the dialog is already over when command() returns.
    // They build on each other: run_left is refused space only because the first step gave it to
    // jump. Each step leaves one status line, in the same order.
    ws->queue_key_dialog_steps({
        {jump, KEY_SPACE, false},              // rebound
        {run_left, KEY_SPACE, false},          // space is jump's now: refused
        {run_left, KEY_ESC, false},            // Esc is the close key's
        {close, KEY_Q, false},                 // and stays so
        {int(Action::walk_left), KEY_X, true}, // with Shift
    });
    command(ID_HELP_CONTROLS);
    const auto shown = ws->key_dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].desc.caption, "Controls");
    const auto& st = shown[0].statuses;
    ASSERT_EQ(st.size(), 5u);
    EXPECT_EQ(st[0], "jump is now space.");
    EXPECT_EQ(st[1], "Not changed: space is already the key of jump.");
    EXPECT_NE(st[2].find("Not changed: Esc"), std::string::npos) << st[2];
    EXPECT_NE(st[3].find("Not changed: Esc"), std::string::npos) << st[3];
    EXPECT_EQ(st[4], "walk_left is now shift+x.");
    // Every action in the list, its key beside it.
    const auto& rows = shown[0].rows;
    ASSERT_EQ(rows.size(), size_t(ACTION_COUNT));
    // Taken after the steps, so jump shows space and not its default c. Modifier keys carry X
    // names of their own, and a binding with Shift has the prefix in front.
    const std::vector<std::vector<std::string>> some = {
        {"run_right", "b"}, {"jump", "space"}, {"camera_fast", "Control_R"}, {"camera_faster", "Alt_R"},
        {"next_level", "Page_Up"}, {"menu", "Menu"}, {"screenshot", "F12"}, {"record_clip", "shift+F12"},
        {"close", "Escape"}};
    for (const auto& want : some) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[0] == want[0]; });
        ASSERT_NE(it, rows.end()) << want[0];
        EXPECT_EQ((*it)[1], want[1]) << want[0];
    }
    // Which way Page Up and Page Down go.
    EXPECT_EQ(rows[int(Action::next_level)][1], "Page_Up");
    // A row holds the action's name, its key and a description, and the rows stand in the order of
    // the Action values, so the value serves as index.
    EXPECT_EQ(rows[int(Action::next_level)][2], "Next level (the one after this in the level list)");
    EXPECT_EQ(rows[int(Action::previous_level)][1], "Page_Down");
    EXPECT_EQ(rows[int(Action::previous_level)][2], "Previous level (the one before this in the level list)");
    EXPECT_EQ(get_config_string("controls", "jump", ""), std::string("space"));
    EXPECT_EQ(get_config_string("controls", "walk_left", ""), std::string("shift+x"));
    // The "-" comes back only when the key has no line at all, which tells a refused rebinding
    // from one stored as empty text.
    EXPECT_EQ(get_config_string("controls", "run_left", "-"), std::string("-")) << "unchanged: no line";

    // The stored keys at the next start; unknown names and a doubled key are
    // ignored with one box.
    set_config_string("controls", "Run_Right", "SPACE");
    set_config_string("controls", "fly", "f");
    set_config_string("controls", "camera_up", "Hyper_Q");
    // Back to the defaults first, so the bindings found after loading can only have come from the
    // stored lines.
    reset_bindings();
    const Notices notes = load_bindings();
    EXPECT_EQ(current_binding(Action::jump), (KeyBinding{KEY_SPACE, false}));
    EXPECT_EQ(current_binding(Action::walk_left), (KeyBinding{KEY_X, true}));
    EXPECT_EQ(current_binding(Action::camera_up), default_binding(Action::camera_up));
    // Three unusable lines, yet a single notice that names them all; the index below also relies
    // on there being one.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].caption, "Controls");
    for (const char* named : {"fly = f (no such action)", "camera_up = Hyper_Q (no such key)", "Run_Right = SPACE"})
        EXPECT_NE(notes[0].text.find(named), std::string::npos) << named << "\n" << notes[0].text;

    // Reset: the defaults, and no lines.
    ws->queue_key_dialog_steps({{-1, 0, false}});
    // The queued step with -1 in place of an action asks for the reset; it yields the single
    // status line checked next.
    command(ID_HELP_CONTROLS);
    EXPECT_EQ(ws->key_dialogs().back().statuses, std::vector<std::string>{"Every action has its default key again."});
    EXPECT_EQ(current_binding(Action::jump), default_binding(Action::jump));
    EXPECT_EQ(get_config_string("controls", "jump", "-"), std::string("-"));
    reset_bindings();
}

TEST_F(WndProcTest, OtherCommandsAreNotImplemented) {
    // The ids just outside each group of commands, and 0.
    for (int id : {ID_ENGINE_PLAYMODE + 1, ID_VIEW_SCALE_X1 - 1, ID_VIEW_PHYSICS + 1, ID_HELP_ABOUT - 1, ID_ENGINE_START - 1,
                   ID_HELP_ISSUES + 1, 0}) {
        SCOPED_TRACE(id);
        // Each id has to produce a box of its own, so the one from the round before is removed.
        ws->clear_boxes();
        command(id);
        ASSERT_EQ(ws->boxes().size(), 1u);
        EXPECT_EQ(ws->boxes()[0].text, "This fuction is not implemented.");
        EXPECT_EQ(ENGINE_STATE, 0);
        EXPECT_FALSE(STATEOVER);
        EXPECT_TRUE(mainmenurevealed);
    }
    // Only the low 16 bits of wParam carry the command.
    ws->clear_boxes();
    // The high word is 1, as for a command from an accelerator key. Were the whole wParam
    // compared, no command would match and the box for unknown commands would appear.
    WndProc(MAIN_WINDOW_HANDLE, WM_COMMAND, WPARAM(0x10000 | ID_VIEW_FPS), 0);
    EXPECT_TRUE(DISPLAY_FPS_COUNTER);
    EXPECT_TRUE(ws->boxes().empty());
}

TEST_F(WndProcTest, ExitPostsTheCloseRequest) {
    command(ID_ENGINE_EXIT);
    MSG m;
    ASSERT_TRUE(ws->peek_message(&m));
    EXPECT_EQ(m.message, unsigned(WM_CLOSE));
    // Exit only posts the request; ending the game is left to the handling of WM_CLOSE.
    EXPECT_FALSE(GAMEOVER);
}

TEST_F(WndProcTest, CloseWaitsForTheEngineThreadServingMessagesThenQuits) {
    // A stand-in engine thread: winds down once asked, and meanwhile needs the
    // window thread (a command posted while it winds down).
    std::thread engine([&] {
        while (!GAMEOVER) std::this_thread::yield();
        EXPECT_TRUE(STATEOVER);
        EXPECT_TRUE(LEVELMODEOVER);
        // This command takes effect only if the WM_CLOSE handler serves messages while it waits.
        // If it merely blocked, the counter would stay off and both threads would wait for ever.
        PostMessage(MAIN_WINDOW_HANDLE, WM_COMMAND, ID_VIEW_FPS, 0);
        PostMessage(MAIN_WINDOW_HANDLE, WM_CLOSE, 0, 0);  // Esc still held
        while (!DISPLAY_FPS_COUNTER) std::this_thread::yield();
        // Set before the wake, so the window thread finds it true when it looks again and does not
        // go back to waiting.
        readytoclose = true;
        window_system()->wake();
    });
    // Runs on the test's own thread and returns only once the engine thread has reported ready. A
    // second WM_CLOSE arrives during that wait.
    EXPECT_EQ(WndProc(MAIN_WINDOW_HANDLE, WM_CLOSE, 0, 0), 0);
    engine.join();
    EXPECT_TRUE(readytoclose);
    // The window is gone: its WM_DESTROY posted the quit message.
    bool quit = false;
    // Other messages may be queued besides the quit message, so the queue is emptied and `quit`
    // stays true once it has been seen.
    MSG m;
    while (ws->peek_message(&m)) quit = quit || m.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

}  // namespace
