// The installed data files as the engine loads them.
#include "engine_test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>

namespace {

// Prepares Allegro and the data files before each test. The colour conversion has to be set before
// an image is loaded, because it is applied during loading; its KEEP_TRANS part keeps masked
// pixels masked, which the checks against bitmap_mask_color depend on. The tests load by paths
// relative to the current folder.
class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        set_color_conversion(COLORCONV_TOTAL | COLORCONV_KEEP_TRANS);
        install_data_files();
    }
    ScopedTempDir dir;
};

TEST_F(DataFiles, FontsLoadAsMonoAndColourFontsWithEveryGlyph) {
    const struct {
        const char* path;
        bool colour;
    } fonts[] = {
        {"Resources/MicroFont.bmp", false},
        {"Resources/MicroCounterFontRed.bmp", true},
        {"Resources/MicroCounterFontGreen.bmp", true},
        {"Resources/MicroCounterFontBlue.bmp", true},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.path);
        FONT* font = load_font(f.path, nullptr, nullptr);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(is_color_font(font) != 0, f.colour);
        EXPECT_EQ(get_font_range_begin(font, -1), 32);
        // The micro font also has the narrow blank joint 127.
        EXPECT_EQ(get_font_range_end(font, -1), f.colour ? 126 : 127);
        if (!f.colour) {
            // Two joints measure 2, so each is one pixel wide. The background of -1 leaves the
            // area around glyphs untouched, so a changed pixel below would come from the joint
            // itself.
            EXPECT_EQ(text_length(font, "\x7F\x7F"), 2);
            BITMAP* j = create_bitmap_ex(32, 16, 8);
            clear_to_color(j, makecol32(10, 20, 30));
            textout_ex(j, font, "\x7F\x7F", 0, 0, makecol32(200, 0, 0), -1);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x) EXPECT_EQ(getpixel(j, x, y), makecol32(10, 20, 30));
            destroy_bitmap(j);
        }
        EXPECT_GE(text_height(font), 5);
        EXPECT_LE(text_height(font), 8);
        // Digits draw, and only where text is written.
        BITMAP* b = create_bitmap_ex(32, 64, 16);
        clear_to_color(b, makecol32(10, 20, 30));
        textout_ex(b, font, "0123456789", 0, 0, makecol32(200, 0, 0), -1);
        // More than 40 pixels for ten digits means over four each on average; a width of at most
        // 60 keeps them inside the 64-pixel bitmap.
        int set = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) set += getpixel(b, x, y) != makecol32(10, 20, 30);
        EXPECT_GT(set, 40);
        EXPECT_LE(text_length(font, "0123456789"), 60);
        destroy_bitmap(b);
        destroy_font(font);
    }
}

TEST_F(DataFiles, ImagesHaveTheirSizesAndMasks) {
    BITMAP* start = load_png("Resources/StartScreen.PNG", nullptr);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->w, 256);
    EXPECT_EQ(start->h, 224);
    destroy_bitmap(start);

    BITMAP* cursor = load_png("Resources/Cursor.PNG", nullptr);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(getpixel(cursor, cursor->w - 1, 0), bitmap_mask_color(cursor));
    EXPECT_NE(getpixel(cursor, 0, 0), bitmap_mask_color(cursor));  // the hot spot
    destroy_bitmap(cursor);

    BITMAP* phys = load_png("Resources/Physmaps/Phys.PNG", nullptr);
    ASSERT_NE(phys, nullptr);
    // The last image, k = 127, has i = 63: x0 = 17*7 + 141 = 260 and y0 = 42*7 + 10 = 304. Adding
    // its 16x32 pixels gives 276 and 336.
    EXPECT_GE(phys->w, 276);
    EXPECT_GE(phys->h, 336);
    // Counts the drawn pixels of image k. Two blocks of 8x8 images lie side by side, 0 to 63 left
    // and 64 to 127 right: k = 65 starts at x 158, y 10.
    auto image_pixels = [&](int k) {
        const int i = k % 64;
        const int x0 = 17 * (i % 8) + (k < 64 ? 2 : 141), y0 = 42 * (i / 8) + 10;
        int n = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 16; ++x) n += getpixel(phys, x0 + x, y0 + y) != bitmap_mask_color(phys);
        return n;
    };
    EXPECT_EQ(image_pixels(0), 0);   // no physics: nothing drawn
    EXPECT_EQ(image_pixels(1), 512);  // solid
    for (int k : {2, 9, 17, 21, 23, 24, 32, 36, 40, 65, 80, 127}) EXPECT_GT(image_pixels(k), 0) << k;
    destroy_bitmap(phys);

    SAMPLE* click = load_wav("Resources/FrameMissed.wav");
    ASSERT_NE(click, nullptr);
    EXPECT_GT(click->len, 100u);
    // len counts samples, so this is the length in milliseconds: at 22050 Hz, 2204 samples give 99
    // and pass, 2205 give 100 and fail.
    EXPECT_LT(click->len * 1000u / click->freq, 100u);  // short
    destroy_sample(click);
}

}  // namespace
