// The start screen mode: its picture in the display rectangle, and the end of
// the program when its image is missing.
#include "engine_test_support.h"

#include "base/variables.h"
#include "engine/main.h"
#include "engine/mode_startupscreen.h"
#include "frame/frame_clock.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

class StartScreen : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        install_data_files();
        ws = headless_layer();
    }
    // The pages are globals that outlive the fixture, so each one is destroyed and nulled here.
    // The active page is cleared too, or it could go on pointing at a destroyed bitmap.
    void TearDown() override {
        for (BITMAP*& p : pages) {
            if (p) destroy_bitmap(p);
            p = nullptr;
        }
        active_page = nullptr;
    }
    // Runs the mode until a few frames have been presented.
    void run_frames(int n) {
        std::thread mode(STARTUP_SCREEN_SUBFUNCTION);
        const int start = ws->frames_presented;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The deadline ends the wait if too few frames arrive, so the caller's pixel checks get
        // their turn to fail.
        while (ws->frames_presented - start < n && std::chrono::steady_clock::now() < deadline) {
            // Refills the tick count whenever it has dropped to zero, so the mode has a tick to
            // work with.
            if (gametime == 0) gametime = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Set before the join, which would otherwise wait for a mode nobody has told to end. It is
        // cleared afterwards so that a later run does not find it still set.
        STATEOVER = true;
        mode.join();
        STATEOVER = false;
    }
    uint32_t shown(int x, int y) {
        // Frames are stored row by row, and the mask drops the top byte so that only the colour is
        // compared.
        return ws->last_frame[size_t(y) * size_t(ws->last_frame_w) + size_t(x)] & 0xFFFFFF;
    }

    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
};

TEST_F(StartScreen, FillsTheClientAreaAtScaleThree) {
    open_window(ws);
    InitializeScreenUpdate();
    WndProc(MAIN_WINDOW_HANDLE, WM_COMMAND, ID_VIEW_SCALE_X3, 0);
    run_frames(3);
    BITMAP* ref = load_png("Resources/StartScreen.PNG", nullptr);
    ASSERT_NE(ref, nullptr);
    int bad = 0;
    // Samples every fifth pixel. Dividing by 3 leads back to the source: the last sample, (765,
    // 670), comes from pixel (255, 223), the corner of the 256 x 224 picture.
    for (int y = 0; y < 672; y += 5)
        for (int x = 0; x < 768; x += 5)
            bad += shown(x, y) != (uint32_t(getpixel(ref, x / 3, y / 3)) & 0xFFFFFF);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(shown(768, 10), 0u);  // right of the client area: black
    EXPECT_EQ(shown(10, 672), 0u);
    destroy_bitmap(ref);
}

TEST_F(StartScreen, StretchedOnA1280By1024ScreenLosesTheMenuBarHeight) {
    // Changed before the window is opened, because that is when the metrics are read.
    ws->metrics[SM_CXVIRTUALSCREEN] = 1280;
    ws->metrics[SM_CYVIRTUALSCREEN] = 1024;
    open_window(ws);
    InitializeScreenUpdate();
    WndProc(MAIN_WINDOW_HANDLE, WM_COMMAND, ID_VIEW_STRETCHED, 0);
    // As a full-screen level leaves it when it gives up on a file.
    SetMenu(MAIN_WINDOW_HANDLE, nullptr);
    run_frames(3);
    EXPECT_TRUE(ws->menu_attached());
    BITMAP* ref = load_png("Resources/StartScreen.PNG", nullptr);
    ASSERT_NE(ref, nullptr);
    // The 19-pixel menu bar leaves 1024 - 19 = 1005 rows, so row 1004 is the last with picture and
    // row 1005 is black.
    EXPECT_EQ(shown(1279, 1004), uint32_t(getpixel(ref, 255, 223)) & 0xFFFFFF);
    EXPECT_EQ(shown(0, 0), uint32_t(getpixel(ref, 0, 0)) & 0xFFFFFF);
    EXPECT_EQ(shown(640, 1005), 0u);
    destroy_bitmap(ref);
}

// Prints each box's text, so that a test in another process can see it.
class PrintingLayer : public HeadlessWindowSystem {
public:
    int message_box(HWND o, const std::string& text, const std::string& caption,
                    unsigned style) override {
        std::fprintf(stderr, "BOX[%s] %s\n", caption.c_str(), text.c_str());
        return HeadlessWindowSystem::message_box(o, text, caption, style);
    }
};

TEST_F(StartScreen, MissingImageEndsTheProgramWithItsMessage) {
    std::remove("Resources/StartScreen.PNG");
    // The statement runs in a child process, so the layer installed there does not replace this
    // one's, and the message is matched against the child's stderr.
    EXPECT_EXIT(
        {
            set_window_system(new PrintingLayer());
            STARTUP_SCREEN_SUBFUNCTION();
        },
        ::testing::ExitedWithCode(255), "Error loading \"Resources/StartScreen.PNG\"");
}

}  // namespace
