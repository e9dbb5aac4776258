// Start-up: the stored settings applied by posting menu commands, the refresh
// check, and the engine thread's mode loop and shut-down.
#include "engine_test_support.h"

#include "base/variables.h"
#include "engine/InitAllegro.h"
#include "engine/engine_globals.h"
#include "engine/main.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

// Each test starts with an open window on a fresh layer. Settings go in as the text of an INI file
// and come out as posted commands, menu marks, globals and stored values.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        ws = headless_layer();
        open_window(ws);
    }
    // Starts with `ini` as Configuration.INI (none when empty), applies the
    // stored settings, and lets the window thread carry out the commands.
    // Returns the commands posted.
    std::vector<int> apply(const std::string& ini) {
        // Switching files writes the one in use: switch away first.
        set_config_file("scratch.ini");
        // Removed even when no new file follows, so that an empty text really means a missing file
        // and not the one left by an earlier call.
        std::remove("Configuration.INI");
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the next line loads it.
        if (!ini.empty()) std::ofstream("Configuration.INI") << ini;
        set_config_file("Configuration.INI");
        apply_stored_settings();
        std::vector<int> posted;
        MSG m;
        // Each command is noted before it is dispatched, so the list keeps the posting order.
        while (ws->peek_message(&m)) {
            if (m.message == WM_COMMAND) posted.push_back(int(m.wParam));
            ws->dispatch_message(&m);
        }
        return posted;
    }
    // The default lies outside the values used in these tests, which include -1 and -3, so a
    // missing key can't pass for a stored one.
    int stored(const char* k) { return get_config_int("settings", k, -99); }

    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
};

TEST_F(Startup, MissingConfigurationStoresScaleOneAndNormalPriority) {
    EXPECT_EQ(apply(""), (std::vector<int>{ID_VIEW_SCALE_X1, ID_PRIORITY_NORMAL}));
    EXPECT_EQ(stored("dispscale"), 1);
    EXPECT_EQ(stored("apppriority"), 3);
    EXPECT_TRUE(ws->item(ID_VIEW_SCALE_X1).checked);
    EXPECT_TRUE(ws->item(ID_PRIORITY_NORMAL).checked);
    EXPECT_FALSE(DISPLAY_FPS_COUNTER);
    EXPECT_FALSE(DISPLAY_CAMERA_COORDINATES);
    EXPECT_FALSE(RUN_ENGINE_IMMEDIATELY);
    // Allegro keeps the settings in memory, so they must be flushed before the file is read back
    // from disk.
    flush_config_file();
    std::ifstream in("Configuration.INI");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("dispscale = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("apppriority = 3"), std::string::npos) << text;
}

TEST_F(Startup, StoredValuesPostTheirCommandsInOrder) {
    const struct {
        const char* ini;
        std::vector<int> posted;
    } cases[] = {
        {"[settings]\nfpscount = 1\nmiscvars = 7\nphysoverlay = 0\nrunimmediate = 1\nplaymode = 1\ndispscale = 4\n"
         "apppriority = 2\n",
         {ID_VIEW_FPS, ID_VIEW_MISC, ID_VIEW_PHYSICS, ID_ENGINE_AUTORUN, ID_ENGINE_PLAYMODE, ID_VIEW_SCALE_X4,
          ID_PRIORITY_LOW}},
        // The physics overlay is on unless stored as off.
        {"[settings]\nphysoverlay = 1\n", {ID_VIEW_SCALE_X1, ID_PRIORITY_NORMAL}},
        {"[settings]\ndispscale = 0\napppriority = 0\n", {ID_VIEW_SCALE_X1, ID_PRIORITY_NORMAL}},
        {"[settings]\ndispscale = 14\napppriority = 5\n", {ID_VIEW_EMUSTYLE, ID_PRIORITY_VERYHIGH}},
        {"[settings]\ndispscale = 15\napppriority = 4\n", {ID_VIEW_STRETCHED, ID_PRIORITY_HIGH}},
        {"[settings]\ndispscale = 2\napppriority = 1\n", {ID_VIEW_SCALE_X2, ID_PRIORITY_VERYLOW}},
        {"[settings]\ndispscale = 5\napppriority = 6\n", {ID_VIEW_SCALE_X5, ID_PRIORITY_REALTIME}},
        // Values the menu cannot store count as x1 and Normal.
        {"[settings]\ndispscale = 6\napppriority = 7\n", {ID_VIEW_SCALE_X1, ID_PRIORITY_NORMAL}},
        {"[settings]\ndispscale = 13\napppriority = -1\n", {ID_VIEW_SCALE_X1, ID_PRIORITY_NORMAL}},
        {"[settings]\ndispscale = 16\n", {ID_VIEW_SCALE_X1, ID_PRIORITY_NORMAL}},
        {"[settings]\ndispscale = -3\nfpscount = 0\n", {ID_VIEW_SCALE_X1, ID_PRIORITY_NORMAL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        EXPECT_EQ(apply(c.ini), c.posted);
    }
}

TEST_F(Startup, FullScreenValuesComeUpInFullScreen) {
    apply("[settings]\ndispscale = 14\n");
    EXPECT_EQ(WIN_SCREEN_MODE, 2);
    EXPECT_EQ(ws->placement().style, WindowStyle::Popup);
    EXPECT_TRUE(ws->item(ID_VIEW_EMUSTYLE).checked);
    // This second start comes from the emu-style full screen, so it also covers the change from
    // one full-screen mode to the other.
    apply("[settings]\ndispscale = 15\n");
    EXPECT_EQ(WIN_SCREEN_MODE, 1);
    EXPECT_EQ(display_area_w, 1920);
    EXPECT_TRUE(ws->item(ID_VIEW_STRETCHED).checked);
}

// A display mode or priority the menu cannot store comes up as x1 and
// Normal and is stored as such (dispscale = 9 once gave a 256-pixel window
// showing a corner of the start screen blown up).
TEST_F(Startup, UnknownDisplayModeAndPriorityComeUpAsTheDefaultsAndAreStored) {
    apply("[settings]\ndispscale = 9\napppriority = 9\n");
    EXPECT_EQ(WIN_SCREEN_MODE, 0);
    EXPECT_EQ(stored("dispscale"), 1);
    EXPECT_EQ(stored("apppriority"), 3);
    EXPECT_TRUE(ws->item(ID_VIEW_SCALE_X1).checked);
    EXPECT_TRUE(ws->item(ID_PRIORITY_NORMAL).checked);
}

TEST_F(Startup, RealTimePriorityIsCarriedOutAlthoughGreyed) {
    // Greying only keeps a user from choosing the item. The posted command goes straight to
    // WndProc, which carries it out and checks the item.
    apply("[settings]\napppriority = 6\n");
    ASSERT_EQ(ws->priorities().size(), 1u);
    EXPECT_EQ(ws->priorities()[0], ProcessPriority::RealTime);
    EXPECT_TRUE(ws->item(ID_PRIORITY_REALTIME).checked);
    EXPECT_TRUE(ws->item(ID_PRIORITY_REALTIME).greyed);
}

TEST_F(Startup, RefreshRateCheck) {
    for (int hz : {30, 60}) EXPECT_FALSE(refresh_rate_is_abnormal(hz)) << hz;
    // 59 and 61 show that there is no tolerance around 60, and a rate of 0 counts as abnormal too.
    for (int hz : {0, 50, 59, 61, 75, 144}) EXPECT_TRUE(refresh_rate_is_abnormal(hz)) << hz;
}

// The abnormal-rate notice comes once for each rate, not on every start (it
// once held up every start on a 75, 120 or 144 Hz screen).
TEST_F(Startup, TheRefreshNoticeComesOncePerRate) {
    apply("[settings]\nhasextracted = 402\n");
    const struct {
        int hz;
        bool due;
        int stored;
    } starts[] = {{0, true, 0}, {0, false, 0}, {60, false, 0}, {144, true, 144}, {144, false, 144},
                  {30, false, 144}, {75, true, 75}, {0, true, 0}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.hz);
        EXPECT_EQ(refresh_notice_due(s.hz), s.due);
        EXPECT_EQ(stored("refreshnotice"), s.stored);
    }
}

TEST_F(Startup, ModeLoopAfterACloseDuringStartUpRunsNoModeAndSignalsReady) {
    // A close request that came before the mode loop (a refused ROM, or the
    // window closed during the import): no mode runs, AutoRun still marks
    // the items, the pages go, readytoclose is set.
    RUN_ENGINE_IMMEDIATELY = true;
    GAMEOVER = true;
    STATEOVER = true;
    // Real bitmaps, because the shut-down destroys them. The active page is the same bitmap as the
    // first page, so it must be cleared but not destroyed a second time.
    pages[0] = create_bitmap_ex(32, 16, 16);
    pages[1] = create_bitmap_ex(32, 16, 16);
    active_page = pages[0];
    run_modes_and_shut_down();
    // AutoRun has the same effect here as the Start command: state 1, Start greyed and Stop
    // available.
    EXPECT_EQ(ENGINE_STATE, 1);
    EXPECT_TRUE(ws->item(ID_ENGINE_START).greyed);
    EXPECT_FALSE(ws->item(ID_ENGINE_STOP).greyed);
    EXPECT_EQ(pages[0], nullptr);
    EXPECT_EQ(pages[1], nullptr);
    EXPECT_EQ(active_page, nullptr);
    EXPECT_TRUE(readytoclose);
}

}  // namespace
