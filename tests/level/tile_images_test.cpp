// Tile images decoded on worker threads come out exactly as load_png gives
// them, for every kind of PNG file.
#include "level_test_env.h"

#include "base/resources.h"
#include "level/classes.h"
#include "level/tile_images.h"
#include "level/level_loader.h"

#include <allegro.h>
#include <loadpng.h>

#include <sys/stat.h>

#include <memory>
#include <thread>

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

// Pictures of another size than 32 x 32 are refused, as damaged ones are:
// left in the mask colour and reported.
TEST_F(TileImagesTest, EveryKindMatchesLoadpng) {
    struct Case { const char* name; int depth, w, h; } cases[] = {
        {"rgba.png", 32, 32, 32}, {"rgb.png", 24, 32, 32},   {"small.png", 32, 20, 10}, {"large.png", 32, 40, 36},
        {"wide.png", 32, 33, 32}, {"tall.png", 32, 32, 64}, {"palette.png", 8, 32, 32},
    };
    std::vector<std::string> paths;
    std::vector<BITMAP*> bitmaps;
    for (const Case& c : cases) {
        save_picture(c.name, c.depth, c.w, c.h);
        paths.push_back(c.name);
        bitmaps.push_back(create_bitmap_ex(32, 32, 32));
    }
    // Reported, and left transparent: a missing file, and a FIFO and a
    // folder put where a listing showed files, refused without waiting.
    ASSERT_EQ(mkfifo("fifo.png", 0600), 0);
    ASSERT_EQ(mkdir("folder.png", 0700), 0);
    for (const char* other : {"missing.png", "fifo.png", "folder.png"}) {
        paths.push_back(other);
        bitmaps.push_back(create_bitmap_ex(32, 32, 32));
    }
    const Notices boxes = load_tile_images(paths, bitmaps);

    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const bool tile_sized = i < 7 && cases[i].w == 32 && cases[i].h == 32;
        const std::vector<uint32_t> want = reference(tile_sized ? paths[i] : "missing.png");
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) differing += uint32_t(getpixel(bitmaps[i], x, y)) != want[size_t(y * 32 + x)];
        EXPECT_EQ(differing, 0);
        destroy_bitmap(bitmaps[i]);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "small.png\n\n7 tile images of this level could not be loaded, this one first; they are "
                             "drawn transparent.");
}

// A level whose tile images are read in the background draws its first
// frame, before the workers are done, exactly as the same level read whole;
// the damaged images are reported once, when all have been read, with the
// text the whole reading gives.
TEST_F(TileImagesTest, ReadInTheBackgroundTheLevelLooksTheSame) {
    write_level_resources(300, {{1, {0x85, 0x03}}, {7, {0x45, 0x7F}}});
    for (int t : {5, 250}) write_file(tile_image_path(0, t), {1, 2, 3});
    FixtureLevel l;
    l.width = 40;
    l.height = 12;
    l.start_x = 96;
    l.start_y = 40;
    for (int x = 0; x < l.width; ++x)
        for (int y = 0; y < l.height; ++y) block_at(l, x, y) = {(x + y) % 4, (x * 12 + y * 5) % 300};
    write_level_file(level_path(0x16), l);

    auto picture = [](CCamera* cam) {
        cam->Draw(nullptr);  // composes the game picture only
        std::vector<uint32_t> px;
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 256; ++x) px.push_back(pixel(cam->bmp, x, y));
        return px;
    };
    Notices whole_boxes;
    std::unique_ptr<CCamera> whole(load_level(level_path(0x16), nullptr, &whole_boxes));
    ASSERT_TRUE(whole);
    const auto want = picture(whole.get());
    ASSERT_EQ(whole_boxes.size(), 1u);
    EXPECT_NE(whole_boxes[0].text.find("2 tile images of this level could not be loaded"), std::string::npos);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Notices notes;
        std::unique_ptr<CCamera> cam(load_level(level_path(0x16), nullptr, &notes, TileLoading::IN_BACKGROUND));
        ASSERT_TRUE(cam);
        EXPECT_TRUE(notes.empty());  // the tile images' note comes once they are read
        EXPECT_EQ(picture(cam.get()), want);
        CTileSet& set = *cam->Layer_MG0->tileset;
        while (!set.report_when_loaded()) std::this_thread::yield();
        EXPECT_TRUE(set.report_when_loaded());
        const Notices boxes = take_notices(&set.notes);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, whole_boxes[0].caption);
        EXPECT_EQ(boxes[0].text, whole_boxes[0].text);
        for (int t = 0; t < set.numtiles; ++t)
            ASSERT_EQ(pixel(set.tiles[t].bmp, 3, 3), pixel(whole->Layer_MG0->tileset->tiles[t].bmp, 3, 3)) << t;
    }
    // A level left while its images are still being read: the workers stop
    // before the tiles go, and nothing is reported.
    for (int round = 0; round < 20; ++round) {
        Notices notes;
        CCamera* cam = load_level(level_path(0x16), nullptr, &notes, TileLoading::IN_BACKGROUND);
        EXPECT_TRUE(notes.empty());
        EXPECT_TRUE(cam->Layer_MG0->tileset->notes.empty());
        delete cam;
    }
}

}  // namespace
