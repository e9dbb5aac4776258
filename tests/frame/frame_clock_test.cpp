// The tick loop and its FPS bookkeeping, the pages, the display rectangle and
// the FPS counter.
#include "engine/engine_test_support.h"

#include "base/variables.h"
#include "frame/frame_clock.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

class FrameClock : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        ws = headless_layer();
        open_window(ws);
        InitializeScreenUpdate();
        ASSERT_NE(active_page, nullptr);
    }
    void TearDown() override {
        for (BITMAP*& p : pages) {
            if (p) destroy_bitmap(p);
            p = nullptr;
        }
        active_page = nullptr;
    }
    // Runs the mode loop for `logic_steps` ticks; each frame drawn takes
    // `ticks_per_frame` ticks (the timer is simulated by the drawing).
    void run(int logic_steps, int ticks_per_frame, int initial_ticks = 1) {
        steps = drawn = first_draw_at = 0;
        gametime = initial_ticks;
        run_mode_loop(
            [&] {
                if (++steps == logic_steps) STATEOVER = true;
            },
            [&] {
                if (drawn++ == 0) first_draw_at = steps;
                gametime += ticks_per_frame;
            });
        STATEOVER = false;
    }
    HeadlessWindowSystem* ws = nullptr;
    int steps = 0, drawn = 0, first_draw_at = 0;
};

TEST_F(FrameClock, FastDrawingGivesOneFramePerTickAndSettlesAt60) {
    run(120, 1);
    EXPECT_EQ(steps, 120);
    EXPECT_EQ(fps, 60);
    int sum = 0;
    for (int f : frames) sum += f;
    EXPECT_EQ(sum, fps);
}

TEST_F(FrameClock, SlowDrawingStillRunsEveryLogicStep) {
    // A frame that takes three ticks: every tick still gets its logic step,
    // and fps reports the 20 frames of the last 60 ticks.
    // 1 tick, then batches of 3: step 181 ends a batch.
    run(181, 3);
    EXPECT_EQ(steps, 181);
    EXPECT_EQ(fps, 20);
    // The frame count of a batch is recorded against its first tick.
    int nonzero = 0;
    for (int f : frames) nonzero += f != 0;
    EXPECT_EQ(nonzero, 20);
}

TEST_F(FrameClock, TicksOfALongPauseAreAllConsumedBeforeTheNextFrame) {
    run(170, 1, 100);
    EXPECT_EQ(first_draw_at, 100);
    EXPECT_EQ(steps, 170);
    EXPECT_EQ(fps, 60);
}

TEST_F(FrameClock, EachFramePresentsThePageAndFlips) {
    BITMAP* first = active_page;
    const int before = ws->frames_presented;
    run(3, 1);
    EXPECT_EQ(ws->frames_presented - before, drawn);
    EXPECT_EQ(drawn, 3);
    EXPECT_NE(active_page, first);  // odd number of flips
    EXPECT_FALSE(update_gfx);
}

TEST_F(FrameClock, PagesCoverTheVirtualScreenAndAtLeast1280) {
    const struct {
        int cx, cy, w, h;
    } cases[] = {{1920, 1080, 1920, 1280}, {1280, 1024, 1280, 1280}, {2560, 1440, 2560, 1440}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cx);
        TearDown();
        displaymonitorcx = c.cx;
        displaymonitorcy = c.cy;
        InitializeScreenUpdate();
        ASSERT_NE(pages[1], nullptr);
        EXPECT_EQ(pages[0]->w, c.w);
        EXPECT_EQ(pages[0]->h, c.h);
        EXPECT_EQ(active_page, pages[0]);
        EXPECT_EQ(ws->last_frame_w, c.w);  // the other page is shown
    }
}

// A picture with a distinct colour per 8 x 8 block, to see where it lands.
BITMAP* test_picture() {
    BITMAP* b = create_bitmap_ex(32, 256, 224);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x) putpixel(b, x, y, makecol32(x, y, 128));
    return b;
}

TEST_F(FrameClock, PictureFillsTheDisplayRectangle) {
    BITMAP* pic = test_picture();
    const struct {
        int mode, w, h, ox, oy, cut;
        int probe_x, probe_y;  // a page pixel inside the rectangle
    } cases[] = {
        {0, 768, 672, 0, 0, 0, 767, 671},            // windowed x3: exactly the client area
        {2, 1024, 896, 448, 92, 19, 1400, 500},      // emu-style on 1920 x 1080, past column 1280
        {1, 1920, 1080, 0, 0, 19, 1900, 1000},       // stretched on 1920 x 1080
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        WIN_SCREEN_MODE = c.mode;
        display_area_w = c.w;
        display_area_h = c.h;
        displayoffset_x = c.ox;
        displayoffset_y = c.oy;
        clear_to_color(active_page, 0);
        stretch_to_display(active_page, pic, 256, 224, c.cut);
        const int h = c.h - c.cut;
        // Corners of the rectangle hold the picture's corners; outside is black.
        EXPECT_EQ(getpixel(active_page, c.ox, c.oy), getpixel(pic, 0, 0));
        EXPECT_EQ(getpixel(active_page, c.ox + c.w - 1, c.oy + h - 1), getpixel(pic, 255, 223));
        const int sx = (c.probe_x - c.ox) * 256 / c.w, sy = (c.probe_y - c.oy) * 224 / h;
        const int got = getpixel(active_page, c.probe_x, c.probe_y);
        EXPECT_NEAR(getr32(got), sx, 1);
        EXPECT_NEAR(getg32(got), sy, 1);
        if (c.ox > 0) {
            EXPECT_EQ(getpixel(active_page, c.ox - 1, c.oy + 10), 0);
        }
        if (c.oy + h < active_page->h) {
            EXPECT_EQ(getpixel(active_page, c.ox + 5, c.oy + h), 0);
        }
    }
    destroy_bitmap(pic);
}

// Page contents to enlarge: smooth, noisy, and full of mask and alpha values.
BITMAP* content(int kind) {
    BITMAP* b = create_bitmap_ex(32, 256, 256);
    uint32_t seed = 12345;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t c = kind == 0 ? uint32_t(makecol32(x, y, 128))
                             : kind == 1 ? seed
                                         : ((x + y) % 3 ? 0x00FF00FFu : 0xFF000000u | uint32_t(x * y));
            reinterpret_cast<uint32_t*>(b->line[y])[x] = c;
        }
    return b;
}

bool same_pixels(BITMAP* a, BITMAP* b) {
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], size_t(a->w) * 4) != 0) return false;
    return true;
}

TEST_F(FrameClock, StretchIsPixelIdenticalToStretchBlit) {
    struct Place {
        int dx, dy;
    } places[] = {{0, 0}, {448, 92}, {-7, -5}, {1000, 700}};
    // The whole scales, the stretched full screens (with and without the
    // menu bar's height cut), and odd sizes, larger and smaller.
    struct Size {
        int w, h;
    } sizes[] = {{256, 224},  {512, 448},  {768, 672},  {1024, 896}, {1280, 1120}, {1920, 1080},
                 {1920, 1061}, {1366, 768}, {1280, 1024}, {1400, 1200}, {257, 225},  {100, 77}};
    BITMAP* want = create_bitmap_ex(32, 1400, 1200);
    BITMAP* got = create_bitmap_ex(32, 1400, 1200);
    for (int kind = 0; kind < 3; ++kind) {
        BITMAP* pic = content(kind);
        for (const Size& z : sizes)
            for (const Place& p : places)
                for (bool clipped : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "content " << kind << " " << z.w << "x" << z.h << " at "
                                                    << p.dx << "," << p.dy << (clipped ? " clipped" : ""));
                    for (BITMAP* b : {want, got}) {
                        clear_to_color(b, makecol32(9, 8, 7));
                        set_clip_rect(b, clipped ? 13 : 0, clipped ? 11 : 0, clipped ? 1290 : b->w - 1,
                                      clipped ? 1001 : b->h - 1);
                    }
                    stretch_blit(pic, want, 0, 0, 256, 224, p.dx, p.dy, z.w, z.h);
                    stretch_picture(pic, got, 256, 224, p.dx, p.dy, z.w, z.h);
                    EXPECT_TRUE(same_pixels(want, got));
                }
        destroy_bitmap(pic);
    }
    destroy_bitmap(want);
    destroy_bitmap(got);
}

// Two pictures that differ in their rows 50 to 61, and a 12 x 17 cursor,
// set as the one the frames draw.
struct TwoPicturesAndACursor {
    TwoPicturesAndACursor() {
        rectfill(pics[1], 40, 50, 90, 61, makecol32(1, 2, 3));
        clear_to_color(cursor, makecol32(250, 250, 0));
        CursorBMP = cursor;
    }
    ~TwoPicturesAndACursor() {
        CursorBMP = nullptr;
        destroy_bitmap(cursor);
        for (BITMAP* p : pics) destroy_bitmap(p);
    }
    BITMAP* pics[2] = {test_picture(), test_picture()};
    BITMAP* cursor = create_bitmap_ex(32, 12, 17);
};

TEST_F(FrameClock, FramesShowTheSamePixelsAsAFullClearWould) {
    // Frames as the modes draw them while the display mode, the picture and
    // the cursor change: each shown page must equal a black page with the
    // picture and the cursor on it, although only the parts left from
    // earlier frames are cleared and only changed rows are drawn again; and
    // a screen that takes only the rows said to have changed, each from the
    // row said to hold the same pixels, shows it too.
    TwoPicturesAndACursor drawn;
    BITMAP** pics = drawn.pics;
    BITMAP* cursor = drawn.cursor;
    struct Frame {
        int mode, w, h, ox, oy, cut, mouse_x, mouse_y, pic;
    } frames_to_draw[] = {
        {0, 1280, 1120, 0, 0, 0, 100, 100, 0}, {0, 1280, 1120, 0, 0, 0, 100, 100, 0},
        {0, 1280, 1120, 0, 0, 0, 300, 250, 1}, {0, 1280, 1120, 0, 0, 0, 300, 250, 1},
        {0, 1280, 1120, 0, 0, 0, 5, 1110, 0},  {0, 256, 224, 0, 0, 0, 600, 600, 0},
        {0, 256, 224, 0, 0, 0, 30, 30, 1},     {2, 1024, 896, 448, 92, 19, 10, 1000, 0},
        {2, 1024, 896, 448, 92, 19, 10, 10, 0}, {2, 1024, 896, 448, 92, 0, 500, 300, 1},
        {2, 1024, 896, 448, 92, 0, 500, 300, 0}, {1, 1920, 1080, 0, 0, 19, 1500, 1200, 0},
        {1, 1920, 1080, 0, 0, 19, 1500, 1200, 1}, {1, 1920, 1080, 0, 0, 19, 700, 300, 1},
        {1, 1920, 1080, 0, 0, 19, 700, 300, 0}, {1, 1920, 1080, 0, 0, 19, 700, 300, 0},
        {0, 512, 448, 0, 0, 0, 1270, 1270, 0}, {0, 512, 448, 0, 0, 0, 0, 0, 1},
    };
    const int n = int(std::size(frames_to_draw));
    BITMAP* want = create_bitmap_ex(32, active_page->w, active_page->h);
    int drawn_frames = 0, checked = 0;
    // Compares the page shown last with what frame `i` should show.
    auto check_shown = [&](int i) {
        const Frame& f = frames_to_draw[i];
        clear_to_color(want, 0);
        stretch_blit(pics[f.pic], want, 0, 0, 256, 224, f.ox, f.oy, f.w, f.h - f.cut);
        draw_sprite(want, cursor, f.mouse_x, f.mouse_y);
        ASSERT_EQ(ws->last_frame_w, want->w);
        ASSERT_EQ(ws->screen.size(), ws->last_frame.size());
        int wrong = 0, wrong_on_screen = 0;
        for (int y = 0; y < want->h; ++y)
            for (int x = 0; x < want->w; ++x) {
                const size_t at = size_t(y) * size_t(want->w) + size_t(x);
                const uint32_t c = reinterpret_cast<uint32_t*>(want->line[y])[x];
                wrong += ws->last_frame[at] != c;
                wrong_on_screen += ws->screen[at] != c;
            }
        EXPECT_EQ(wrong, 0) << "frame " << i;
        EXPECT_EQ(wrong_on_screen, 0) << "frame " << i;
        ++checked;
    };
    STATEOVER = false;
    gametime = 1;
    run_mode_loop(
        [&] {
            if (drawn_frames > 0) check_shown(drawn_frames - 1);
            if (drawn_frames == n) STATEOVER = true;
            // The frame takes the cursor's place as it starts.
            if (drawn_frames < n) {
                mouse_x = frames_to_draw[drawn_frames].mouse_x;
                mouse_y = frames_to_draw[drawn_frames].mouse_y;
            }
        },
        [&] {
            // A frame may follow the last checked one before the stop is seen.
            if (drawn_frames >= n) return;
            const Frame& f = frames_to_draw[drawn_frames++];
            WIN_SCREEN_MODE = f.mode;
            display_area_w = f.w;
            display_area_h = f.h;
            displayoffset_x = f.ox;
            displayoffset_y = f.oy;
            stretch_to_display(active_page, pics[f.pic], 256, 224, f.cut);
            gametime += 1;
        });
    EXPECT_EQ(checked, n);
    destroy_bitmap(want);
    STATEOVER = false;
}

TEST_F(FrameClock, TheWindowIsToldOnlyOfRowsThatChangedTheCursorOnlyWhenItMovedOrWhatIsUnderIt) {
    // x5 in the window: the pictures differ in the page's rows 250 to 309.
    TwoPicturesAndACursor drawn;
    BITMAP** pics = drawn.pics;
    WIN_SCREEN_MODE = 0;
    display_area_w = 1280;
    display_area_h = 1120;
    displayoffset_x = displayoffset_y = 0;
    using Rows = std::vector<std::pair<int, int>>;
    // Each frame is compared with the one before, which the window shows.
    const struct {
        int pic, mouse_x, mouse_y;
        Rows rows;
    } frames[] = {
        {0, 100, 100, {}},                       // nothing changed
        {1, 100, 100, {{250, 310}}},             // the picture, not the cursor above it
        {1, 100, 100, {}},                       //
        {1, 300, 300, {{100, 117}, {300, 317}}}, // the cursor moved
        {0, 300, 300, {{250, 317}}},             // the picture under the cursor changed
        {0, 300, 300, {}},
    };
    auto draw = [&](int pic, int mx, int my) {
        mouse_x = mx;
        mouse_y = my;
        draw_mode_frame([&] { stretch_to_display(active_page, pics[pic], 256, 224, 0); });
    };
    // Both pages hold the first picture and cursor.
    draw(0, 100, 100);
    draw(0, 100, 100);
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        draw(frames[i].pic, frames[i].mouse_x, frames[i].mouse_y);
        ASSERT_TRUE(ws->last_rows_known);
        EXPECT_EQ(ws->last_rows, frames[i].rows);
        EXPECT_TRUE(ws->screen == ws->last_frame);
    }
}

TEST_F(FrameClock, FpsCounterOnlyWhileTheOptionIsOn) {
    ScopedTempDir dir;
    install_data_files();
    MicroFont = load_font("Resources/MicroFont.bmp", nullptr, nullptr);
    ASSERT_NE(MicroFont, nullptr);
    BITMAP* pic = create_bitmap_ex(32, 256, 224);
    const int white = makecol32(255, 255, 255);
    auto changed = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += getpixel(pic, x, y) != white;
        return n;
    };
    fps = 42;
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        DISPLAY_FPS_COUNTER = on;
        clear_to_color(pic, white);
        draw_fps_counter(pic);
        const int w = text_length(MicroFont, "FPS: 42");
        const int h = text_height(MicroFont);
        if (on) {
            EXPECT_GT(changed(256 - w - 2, 0, 256, h + 2), 10);
        } else {
            EXPECT_EQ(changed(0, 0, 256, 224), 0);
        }
        // Nothing away from the top right corner.
        EXPECT_EQ(changed(0, 0, 256 - w - 2, 224) + changed(0, h + 2, 256, 224), 0);
    }
    destroy_bitmap(pic);
    destroy_font(MicroFont);
    MicroFont = nullptr;
    DISPLAY_FPS_COUNTER = false;
}

}  // namespace
