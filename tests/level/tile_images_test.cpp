// Tile images decoded on worker threads come out exactly as load_png gives
// them, for every kind of PNG file.
#include "level_test_env.h"

#include "base/resources.h"
#include "level/classes.h"
#include "level/tile_images.h"

#include <allegro.h>
#include <loadpng.h>

namespace {

class TileImagesTest : public LevelTest {};

// The reference: a bitmap cleared to the mask colour, then load_png's image
// copied in as the tile set always did.
std::vector<uint32_t> reference(const std::string& path) {
    BITMAP* b = create_bitmap_ex(32, 32, 32);
    clear_to_color(b, int(mask_colour()));
    BITMAP* img = load_png(path.c_str(), nullptr);
    if (img) {
        blit(img, b, 0, 0, 0, 0, 32, 32);
        destroy_bitmap(img);
    }
    std::vector<uint32_t> px(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) px[size_t(y * 32 + x)] = uint32_t(getpixel(b, x, y));
    destroy_bitmap(b);
    return px;
}

void save_picture(const std::string& path, int depth, int w, int h) {
    BITMAP* b = create_bitmap_ex(depth, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int c;
            if (depth == 8)
                c = (x * 7 + y) % 256;
            else if ((x + y) % 5 == 0)
                c = makeacol_depth(depth, 255, 0, 255, 0);  // mask pixels
            else
                c = makeacol_depth(depth, x * 8, y * 8, (x * y) % 256, depth == 32 ? 40 + x * 6 : 255);
            putpixel(b, x, y, c);
        }
    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i % 64), uint8_t((i * 3) % 64), uint8_t((255 - i) % 64), 0};
    ASSERT_EQ(save_png(path.c_str(), b, pal), 0);
    destroy_bitmap(b);
}

TEST_F(TileImagesTest, EveryKindMatchesLoadpng) {
    struct Case { const char* name; int depth, w, h; } cases[] = {
        {"rgba.png", 32, 32, 32}, {"rgb.png", 24, 32, 32},      {"small.png", 32, 20, 10},
        {"large.png", 32, 40, 36}, {"palette.png", 8, 32, 32},
    };
    std::vector<std::string> paths;
    std::vector<BITMAP*> bitmaps;
    for (const Case& c : cases) {
        save_picture(c.name, c.depth, c.w, c.h);
        paths.push_back(c.name);
        bitmaps.push_back(create_bitmap_ex(32, 32, 32));
    }
    paths.push_back("missing.png");  // reported, and left transparent
    bitmaps.push_back(create_bitmap_ex(32, 32, 32));
    load_tile_images(paths, bitmaps);

    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const std::vector<uint32_t> want = reference(paths[i]);
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) differing += uint32_t(getpixel(bitmaps[i], x, y)) != want[size_t(y * 32 + x)];
        EXPECT_EQ(differing, 0);
        destroy_bitmap(bitmaps[i]);
    }
    auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "missing.png");
}

}  // namespace
