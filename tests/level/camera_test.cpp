// The camera: start position, scrolling, clamping, clock, animation pace, the
// overlays and the stretch onto the page.
#include "level_test_env.h"

#include "base/variables.h"
#include "frame/controls.h"
#include "level/classes.h"
#include "level/level_loader.h"
#include "objects/objects.h"

#include <allegro.h>

#include <memory>

namespace {

using Camera = std::unique_ptr<CCamera>;

// Each test loads its own level through load_wide and steps it with tick. The camera's x and y are
// in 1/256 pixel, so the expected values are pixels times 256, while the start position given to
// the level is in whole pixels.
class CameraTest : public LevelTest {
protected:
    // A block is 32 pixels, so the fixed height of 16 blocks gives 512 pixels and a width of 128
    // gives 4096. The caller owns the camera and must test it for null before use.
    Camera load_wide(int width_blocks, int start_x = 0, int start_y = 0) {
        write_level_resources(4);
        FixtureLevel l;
        l.width = width_blocks;
        l.height = 16;
        l.start_x = start_x;
        l.start_y = start_y;
        return Camera(load(l));
    }
    // The controls are read before each step, so a change to key[] made by the test already counts
    // in the first tick.
    static void tick(CCamera& c, int n) {
        for (int i = 0; i < n; ++i) {
            read_controls();
            c.Calculate();
        }
    }
};

TEST_F(CameraTest, StartsAtTheLevelsCameraStartWithOnePlayer) {
    Camera cam = load_wide(32, 100, 50);
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->x, 25600);
    EXPECT_EQ(cam->y, 12800);
    ASSERT_EQ(cam->Object_MAP->olist.size(), 1u);
    EXPECT_EQ(cam->Object_MAP->olist[0]->TYPE_ID, 1);
    EXPECT_EQ(cam->BGColor, uint32_t(makeacol32(32, 32, 32, 0)));
}

TEST_F(CameraTest, ScrollSpeeds) {
    // Sixty ticks at 1, 4 and 8 pixels a tick. The level is 1024 pixels wide and the view 256,
    // which leaves 768 pixels of travel, so even the fastest case stops short of the clamp.
    struct Case { int modifier; int pixels; } cases[] = {{0, 60}, {KEY_RCONTROL, 240}, {KEY_ALTGR, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        Camera cam = load_wide(32);
        ASSERT_TRUE(cam);
        key[KEY_RIGHT] = 1;
        if (c.modifier) key[c.modifier] = 1;
        if (c.modifier == KEY_ALTGR) key[KEY_RCONTROL] = 1;  // right Alt wins
        tick(*cam, 60);
        EXPECT_EQ(cam->x, c.pixels * 256);
        key[KEY_DOWN] = key[KEY_UP] = 1;  // opposite arrows cancel
        key[KEY_RIGHT] = 0;
        tick(*cam, 1);
        EXPECT_EQ(cam->y, 0);
        // key[] is global and outlives the camera, so a key left down here would change the speed
        // of the next case.
        for (int k : {KEY_RIGHT, KEY_RCONTROL, KEY_ALTGR, KEY_UP, KEY_DOWN}) key[k] = 0;
    }
}

TEST_F(CameraTest, ClampsAtTheEdges) {
    Camera cam = load_wide(128, 3800);  // 4096 pixels wide
    ASSERT_TRUE(cam);
    // The view can go no further right than 4096 - 256 = 3840 pixels, or 983040 units. From 3800,
    // ten ticks of 8 pixels would reach 3880, so the clamp has to act.
    key[KEY_RIGHT] = key[KEY_ALTGR] = 1;
    tick(*cam, 10);
    EXPECT_EQ(cam->x, 983040);
    key[KEY_RIGHT] = 0;
    key[KEY_LEFT] = 1;
    // Right Alt is still held, so one tick left from pixel 2 would end at -6. This checks that a
    // step larger than the distance left stops at 0.
    cam->x = 2 * 256;
    tick(*cam, 1);
    EXPECT_EQ(cam->x, 0);
    key[KEY_DOWN] = 1;
    // 100 ticks of 8 pixels would be 800, well past the lowest position of 512 - 224 = 288 pixels.
    tick(*cam, 100);
    EXPECT_EQ(cam->y, (512 - 224) * 256);
}

TEST_F(CameraTest, ClockAndBananaPace) {
    Camera cam = load_wide(8);
    ASSERT_TRUE(cam);
    std::vector<int> phases;
    // Calculate is called directly because the phase must be read after every single tick. It
    // moves on at ticks 4, 8 and 12, so each phase lasts four ticks.
    for (int t = 1; t <= 12; ++t) {
        cam->Calculate();
        phases.push_back(cam->Banana_MAP->global_bimg_counter);
    }
    EXPECT_EQ(phases, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3}));
    tick(*cam, 60 - 12);
    EXPECT_EQ(cam->seconds, 1);
    EXPECT_EQ(cam->frames, 0);
    tick(*cam, 3600 - 60);
    EXPECT_EQ(cam->minutes, 1);
    EXPECT_EQ(cam->seconds, 0);
    // 3600 % 32 is 16, so 16 more ticks reach 3616, which is 113 whole rounds of 32, and the phase
    // is back at 0.
    tick(*cam, 32 - 3600 % 32);  // the phase repeats every 32 ticks
    EXPECT_EQ(cam->Banana_MAP->global_bimg_counter, 0);
}

// The overlay keeps its black text and gets a one-pixel light outline, so it
// reads over dark tiles and the dark background as well.
TEST_F(CameraTest, CoordinateOverlayFollowsTheViewOption) {
    Camera cam = load_wide(128, 3840);
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->x, 983040);
    // The overlay prints whole pixels in hex and then the fraction: 983040 is 0xF0000, shown as
    // 000F00 and .00, and 0x1234 is shown as 000012 and .34.
    cam->y = 0x1234;
    BITMAP* scene = create_bitmap_ex(32, 256, 256);
    cam->Compose();  // off: no overlay
    blit(cam->bmp, scene, 0, 0, 0, 0, 256, 256);
    // Where the text's pixels are: the four pieces in plain black.
    BITMAP* text = create_bitmap_ex(32, 256, 256);
    // The paper colour only has to differ from the black of the text, so that whatever is not
    // paper is a text pixel. The background of -1 keeps a later piece from wiping out an earlier
    // one with its leading spaces.
    const int paper = makecol32(1, 2, 3);
    clear_to_color(text, paper);
    textout_ex(text, font, "Camera X: 000F00", 1, 0, 0, -1);
    textout_ex(text, font, "                \x7F\x7F.00", 1, 0, 0, -1);
    textout_ex(text, font, "                \x7F\x7F    Y: 000012", 1, 0, 0, -1);
    textout_ex(text, font, "                \x7F\x7F             .34", 1, 0, 0, -1);
    // The neighbour search below also asks for column -1 and row -1. Allegro's getpixel gives -1
    // outside a bitmap, which is not the paper colour and would pass for text without the range
    // test.
    auto is_text = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < 256 && getpixel(text, x, y) != paper;
    };

    DISPLAY_CAMERA_COORDINATES = true;
    cam->Compose();
    // Every pixel of the strip falls into one of three groups: text must be black, its eight
    // neighbours the light outline, and the rest equal to the scene composed without the overlay.
    // The two counts guard against an empty text bitmap, with which the comparison would prove
    // little.
    int text_pixels = 0, outline = 0, wrong = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 256; ++x) {
            bool next_to_text = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) next_to_text = next_to_text || is_text(x + dx, y + dy);
            const uint32_t got = pixel(cam->bmp, x, y);
            if (is_text(x, y)) {
                ++text_pixels;
                wrong += got != 0;
            } else if (next_to_text) {
                ++outline;
                wrong += got != 0xE8E8E8;
            } else {
                wrong += got != (uint32_t(getpixel(scene, x, y)) & 0xFFFFFF);
            }
        }
    EXPECT_GT(text_pixels, 100);
    EXPECT_GT(outline, text_pixels);
    EXPECT_EQ(wrong, 0);
    destroy_bitmap(text);
    destroy_bitmap(scene);

    // Without fonts no text is drawn, and nothing fails.
    MicroFont = MicroCounterFontRed = MicroCounterFontGreen = MicroCounterFontBlue = nullptr;
    // Both overlays are switched on now, so a black pixel anywhere in row 3 would mean that one of
    // them still drew text.
    DISPLAY_FPS_COUNTER = true;
    cam->Compose();
    for (int x = 0; x < 256; ++x) ASSERT_NE(pixel(cam->bmp, x, 3), 0u) << x;
}

TEST_F(CameraTest, HeaderFieldsAndArchetype) {
    make_resource_folders();
    write_tiles(2, 5);  // only archetype 2 has tiles
    write_physics_picture();
    write_physmap(2, 5, {});
    write_group_set({});
    write_banana_sprites();
    FixtureLevel l;
    l.version = 5;  // the version is not tested
    l.archetype = 2;
    l.name = "Jungle Test";
    l.music_type = 1;
    l.music_track = 9;
    write_level_file(level_path(0x27), l);
    // load_level is called directly because this test needs the header it fills in. The author and
    // flags are not set above, so their expected values come from the fixture.
    LevelHeader h;
    Notices notes;
    Camera cam(load_level(level_path(0x27), &h, &notes));
    ASSERT_TRUE(cam);
    EXPECT_EQ(h.level_name, "Jungle Test");
    EXPECT_EQ(h.level_author, "Rareware Ltd.");
    EXPECT_EQ(h.flags, 0xAAu);
    EXPECT_EQ(h.level_archetype, 2);
    EXPECT_EQ(h.music_type, 1);
    EXPECT_EQ(h.music_track, 9);
    EXPECT_EQ(cam->Layer_MG0->tileset->numtiles, 5);
    EXPECT_TRUE(ws->boxes().empty());
}

TEST_F(CameraTest, DrawStretchesIntoTheDisplayRectangle) {
    Camera cam = load_wide(8);
    ASSERT_TRUE(cam);
    BITMAP* page = create_bitmap_ex(32, 1280, 1280);
    // Modes 0 and 2 stretch the 256 x 224 view by 2 and 3, the latter at an offset. In mode 3 Draw
    // must leave the page as it was.
    struct Case { int mode, w, h, ox, oy; bool drawn; } cases[] = {
        {0, 512, 448, 0, 0, true}, {2, 768, 672, 100, 40, true}, {3, 256, 224, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        clear_to_color(page, makeacol32(1, 2, 3, 0));
        WIN_SCREEN_MODE = c.mode;
        display_area_w = c.w;
        display_area_h = c.h;
        displayoffset_x = c.ox;
        displayoffset_y = c.oy;
        cam->Draw(page);
        // Source pixel (255, 223) in the second case lands at (100 + 765, 40 + 669), the top left
        // of its 3 x 3 square on the page.
        const int scale = c.w / 256;
        for (int sx : {0, 100, 255}) {
            for (int sy : {0, 150, 223}) {
                const uint32_t want = c.drawn ? pixel(cam->bmp, sx, sy) : 0x010203u;
                EXPECT_EQ(pixel(page, c.ox + sx * scale, c.oy + sy * scale), want) << sx << "," << sy;
            }
        }
        if (c.drawn) {
            // The first pixel diagonally past the rectangle must keep the page colour, which shows
            // that the stretch does not run over its corner.
            EXPECT_EQ(pixel(page, c.ox + c.w, c.oy + c.h), 0x010203u);
        }
    }
    destroy_bitmap(page);
}

TEST_F(CameraTest, FpsCounterIsDrawnIntoThePicture) {
    Camera cam = load_wide(8);
    ASSERT_TRUE(cam);
    auto dark_pixels_top_right = [&] {
        int n = 0;
        for (int y = 0; y < 7; ++y)  // above the player's overlay line
            for (int x = 180; x < 256; ++x) n += pixel(cam->bmp, x, y) == 0;
        return n;
    };
    fps = 42;
    cam->Compose();
    // The corner must hold no black before the counter is on, or the count after it would prove
    // nothing.
    EXPECT_EQ(dark_pixels_top_right(), 0);
    DISPLAY_FPS_COUNTER = true;
    cam->Compose();
    EXPECT_GT(dark_pixels_top_right(), 10);
}

}  // namespace
