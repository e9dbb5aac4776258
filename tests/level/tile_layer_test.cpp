// Tile sets, block maps and the tile layer's drawing.
#include "level_test_env.h"

#include "base/pngfile.h"
#include "base/resources.h"
#include "level/classes.h"
#include "level/level_loader.h"
#include "level/physics_known.h"

#include <allegro.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace {

using Camera = std::unique_ptr<CCamera>;

// A 256x256 view bitmap cleared to a colour no fixture uses.
struct View {
    static constexpr uint32_t colour = 0x00004D00;
    BITMAP* bmp = create_bitmap_ex(32, 256, 256);
    View() { clear_to_color(bmp, int(colour)); }
    ~View() { destroy_bitmap(bmp); }
};
const uint32_t BACKGROUND = 0x004D00;

// The tile that a screen pixel shows, by the fixture's red coding.
int tile_at(BITMAP* b, int x, int y) { return red_of(pixel(b, x, y)) - 1; }

class TileLayerTest : public LevelTest {
protected:
    // The data of a plain fixture level of archetype 0.
    LevelData level_data() {
        write_level_file(level_path(0x16), FixtureLevel());
        LevelData level;
        LevelLoadError error;
        EXPECT_TRUE(load_level_data(level_path(0x16), &level, &error)) << error.notice.text;
        return level;
    }
};

TEST_F(TileLayerTest, FlipsAndTheirPhysicsHalves) {
    // Tile 1 has phys (0x03, 0x84): left half image 3 plain, right half image 4 mirrored.
    write_level_resources(4, {{1, {0x03, 0x84}}});
    struct Case {
        int flip;
        int mark_x, mark_y;       // where the tile's top-left marker lands
        int left_col, left_img;   // marked column and image number over the left half
        int right_col, right_img;
    } cases[] = {
        {0, 0, 0, 0, 3, 31, 4},
        {1, 31, 0, 0, 4, 31, 3},   // halves swap, mirroring inverts
        {2, 0, 31, 0, 3, 31, 4},   // top-bottom mirroring leaves the physics alone
        {3, 31, 31, 0, 4, 31, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flip);
        FixtureLevel level;
        block_at(level, 0, 0) = {c.flip, 1};
        Camera cam(load(level));
        ASSERT_TRUE(cam);
        View v;
        cam->Layer_MG0->Draw(0, 0, v.bmp, View::colour);
        EXPECT_EQ(green_of(pixel(v.bmp, c.mark_x, c.mark_y)), 200);
        EXPECT_EQ(green_of(pixel(v.bmp, 31 - c.mark_x, c.mark_y)), 0);
        // Additive overlay: the tile's red stays, the image's blue mark is added.
        EXPECT_EQ(pixel(v.bmp, c.left_col, 10), 0x020000u | uint32_t(phys_mark_added(c.left_img)));
        EXPECT_EQ(pixel(v.bmp, c.right_col, 10), 0x020000u | uint32_t(phys_mark_added(c.right_img)));
        // Columns without a mark show the tile alone.
        for (int x : {1, 15, 16, 30}) EXPECT_EQ(pixel(v.bmp, x, 10), 0x020000u) << x;
    }
}

// The overlay shows only the physics the import knows: by its record, or
// without one for archetype 0 alone. The physmap files are the same in
// every case; only the record differs.
TEST_F(TileLayerTest, OverlayOnlyWhereThePhysicsIsKnown) {
    write_level_resources(4, {{1, {0x03, 0x84}}});
    write_tiles(1, 4);
    write_physmap(1, 4, {{1, {0x03, 0x84}}});
    struct Case {
        const char* record;  // nullptr: no record
        bool known0, known1;
    } cases[] = {
        {nullptr, true, false},
        {"# known\n00\n", true, false},
        {"00 01\n", true, true},
        {"01", false, true},
        {"", false, false},
        {"0 1 zz 001 0E 7f", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record ? c.record : "(none)");
        std::remove(PHYSICS_KNOWN_FILE);
        if (c.record) write_file(PHYSICS_KNOWN_FILE, std::vector<unsigned char>(c.record, c.record + strlen(c.record)));
        for (int archetype : {0, 1}) {
            const bool known = archetype ? c.known1 : c.known0;
            EXPECT_EQ(physics_known(archetype), known) << archetype;
            FixtureLevel level;
            level.archetype = archetype;
            block_at(level, 0, 0) = {0, 1};
            Camera cam(load(level));
            ASSERT_TRUE(cam);
            EXPECT_EQ(cam->Layer_MG0->physics_known, known);
            View v;
            cam->Layer_MG0->Draw(0, 0, v.bmp, View::colour);
            // Tile 1's colour, with image 3's mark added over its left column.
            EXPECT_EQ(pixel(v.bmp, 0, 10), known ? 0x020000u | uint32_t(phys_mark_added(3)) : 0x020000u) << archetype;
        }
    }
    EXPECT_FALSE(physics_known(-1));
    EXPECT_FALSE(physics_known(14));
    // What the import records: every archetype for the demo, 0 for the others.
    EXPECT_EQ(physics_known_text(known_physics_archetypes(false)),
              "# Archetypes whose physmap file holds a real physics table\n00\n");
    EXPECT_EQ(physics_known_text(known_physics_archetypes(true)),
              "# Archetypes whose physmap file holds a real physics table\n00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D\n");
}

TEST_F(TileLayerTest, ViewOffsetsAndBlockOrder) {
    // 12 x 7 blocks; block (x, y) shows tile x + 1, except that column 3's
    // blocks show tile 7 - y so the column order of the file is visible.
    write_level_resources(14);
    FixtureLevel level;
    level.width = 12;
    level.height = 7;
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 7; ++y) block_at(level, x, y).tile = x == 3 ? 7 - y : x + 1;
    Camera cam(load(level));
    ASSERT_TRUE(cam);
    View v;

    cam->Layer_MG0->Draw(32, 0, v.bmp, View::colour);  // column 1 at screen x 0
    EXPECT_EQ(tile_at(v.bmp, 0, 10), 2);
    EXPECT_EQ(tile_at(v.bmp, 31, 10), 2);
    EXPECT_EQ(tile_at(v.bmp, 32, 10), 3);

    cam->Layer_MG0->Draw(40, 0, v.bmp, View::colour);  // column 1 at screen x -8
    EXPECT_EQ(tile_at(v.bmp, 23, 10), 2);
    EXPECT_EQ(tile_at(v.bmp, 24, 10), 3);
    EXPECT_EQ(green_of(pixel(v.bmp, 24, 0)), 200);  // column 2's top-left corner

    for (int y = 0; y < 7; ++y) EXPECT_EQ(tile_at(v.bmp, 24 + 32 + 5, y * 32 + 5), 7 - y) << y;

    // Asking past the right edge draws the last 256 pixels.
    cam->Layer_MG0->Draw(1000, 500, v.bmp, View::colour);
    EXPECT_EQ(tile_at(v.bmp, 255, 10), 12);
    EXPECT_EQ(tile_at(v.bmp, 0, 10), 5);
}

// Right of a narrow level and below a low one nothing is drawn, so the
// background shows (block 0 once stood in right of it, and a row past the
// end of a column showed the next column's top below it).
TEST_F(TileLayerTest, NothingIsDrawnRightOfOrBelowTheLevel) {
    write_level_resources(8);
    FixtureLevel level;
    level.width = 6;
    level.height = 5;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 5; ++y) block_at(level, x, y).tile = 1 + x;
    block_at(level, 0, 0).tile = 0;
    Camera cam(load(level));
    ASSERT_TRUE(cam);
    View v;
    const uint32_t background = pixel(v.bmp, 0, 0);
    cam->Layer_MG0->Draw(100, 40, v.bmp, View::colour);  // held at (0, 0)
    EXPECT_EQ(tile_at(v.bmp, 0, 40), 1);
    EXPECT_EQ(tile_at(v.bmp, 191, 159), 6);
    for (int x : {192, 224, 255})
        for (int y : {5, 100, 223}) EXPECT_EQ(pixel(v.bmp, x, y), background) << x << "," << y;
    for (int x : {0, 100, 191}) EXPECT_EQ(pixel(v.bmp, x, 160), background) << x;
}

TEST_F(TileLayerTest, OverlayUpToTile233AndNothingForMissingTiles) {
    write_level_resources(235, {{233, {0, 0}}, {234, {0, 0}}});
    FixtureLevel level;
    level.tile_bits = 9;
    block_at(level, 0, 0).tile = 233;
    block_at(level, 1, 0).tile = 234;
    block_at(level, 2, 0).tile = 300;  // not in the tile set
    Camera cam(load(level));
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->Layer_MG0->tileset->numtiles, 235);
    View v;
    cam->Layer_MG0->Draw(0, 0, v.bmp, View::colour);
    EXPECT_EQ(blue_of(pixel(v.bmp, 0, 5)), phys_mark_added(0));
    EXPECT_EQ(blue_of(pixel(v.bmp, 16, 5)), phys_mark_added(0));
    EXPECT_EQ(blue_of(pixel(v.bmp, 32, 5)), 0);
    EXPECT_EQ(blue_of(pixel(v.bmp, 48, 5)), 0);
    EXPECT_EQ(tile_at(v.bmp, 40, 5), 234);
    EXPECT_EQ(pixel(v.bmp, 70, 5), BACKGROUND);
}

// Every overlay half draws as the half composed in a bitmap of its own and
// drawn with draw_trans_sprite did, for physics images with shapes, plain and
// mirrored, over any background; images 64 to 127 also hold mask-coloured
// pixels with alpha, which such drawing adds.
// 128 tiles whose physics pairs show every image, plain and mirrored; a
// physics picture of mask-coloured, coloured and (in images 64 to 127)
// mask-coloured pixels with alpha.
void write_overlay_resources() {
    std::map<int, std::pair<int, int>> pairs;
    for (int t = 0; t < 128; ++t) pairs[t] = {t | (t % 3 == 0 ? 0x80 : 0), (127 - t) | (t % 2 ? 0x80 : 0)};
    write_level_resources(128, pairs);
    BITMAP* pic = create_bitmap_ex(32, 280, 340);
    for (int y = 0; y < pic->h; ++y)
        for (int x = 0; x < pic->w; ++x) {
            const int v = (x * 7 + y * 3) % 11;
            putpixel(pic, x, y,
                     v < 3   ? makeacol32(255, 0, 255, 0)
                     : v < 5 && x >= 141 ? makeacol32(255, 0, 255, 255)  // in images 64 to 127
                             : makeacol32(x % 256, y % 256, (x * y) % 256, 255));
        }
    ASSERT_TRUE(pngfile_save("Resources/Physmaps/Phys.PNG", pic));
    destroy_bitmap(pic);
}

TEST_F(TileLayerTest, OverlaysDrawAsComposedBitmapsDid) {
    write_overlay_resources();
    FixtureLevel level;
    Camera cam(load(level));
    ASSERT_TRUE(cam);
    const CTileLayer& layer = *cam->Layer_MG0;
    ASSERT_EQ(layer.numoverlays, 128);

    BITMAP* background = create_bitmap_ex(32, 16, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) putpixel(background, x, y, makeacol32(x * 15, 255 - y * 7, (x + y) * 5, 255));
    BITMAP* want = create_bitmap_ex(32, 16, 32);
    BITMAP* got = create_bitmap_ex(32, 16, 32);
    BITMAP* half = create_bitmap_ex(32, 16, 32);
    set_add_blender(255, 255, 255, 255);
    int differing = 0, encoded = 0;
    for (int t = 0; t < 128; ++t)
        for (int mirrored = 0; mirrored < 2; ++mirrored)
            for (int h = 0; h < 2; ++h) {
                // The half as it was composed: the left (or right) value's
                // image, swapped and with its mirroring inverted for a
                // mirrored block.
                const int p = cam->Layer_MG0->tileset->tiles[t].phys[(h ^ mirrored) & 1];
                const bool flip = ((p & 0x80) != 0) != (mirrored != 0);
                clear_to_color(half, int(mask_colour()));
                BITMAP* image = layer.tileset->physbmps[p & 0x7F];
                if (flip)
                    draw_sprite_h_flip(half, image, 0, 0);
                else
                    draw_sprite(half, image, 0, 0);
                blit(background, want, 0, 0, 0, 0, 16, 32);
                draw_trans_sprite(want, half, 0, 0);
                blit(background, got, 0, 0, 0, 0, 16, 32);
                ASSERT_NE(layer.overlay(t, mirrored, h), nullptr);
                encoded += layer.overlay(t, mirrored, h)->rle != nullptr;
                layer.overlay(t, mirrored, h)->draw(got, 0, 0);
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 16; ++x) differing += getpixel(want, x, y) != getpixel(got, x, y);
            }
    EXPECT_EQ(differing, 0);
    // The halves showing images 0 to 63; tile 0 has no pair in the physmap
    // and shows image 0 on all four.
    EXPECT_EQ(encoded, 256 + 2);
    for (BITMAP* b : {background, want, got, half}) destroy_bitmap(b);
}

// A block with an overlay is drawn as one picture made once: it shows what
// the tile drawn with its flip and then its overlay halves showed, also where
// the tile is transparent and the overlay adds to the background, for views
// that cut blocks, and again once the background changes.
TEST_F(TileLayerTest, BlocksDrawnAsOnePictureShowTheTileAndItsOverlayDrawnInTurn) {
    write_overlay_resources();
    // Odd tiles are transparent in a corner and a stripe.
    for (int t = 1; t < 128; t += 2) {
        BITMAP* b = create_bitmap_ex(32, 32, 32);
        clear_to_color(b, int(fixture_tile_colour(t) | 0xFF000000u));
        rectfill(b, 0, 0, 11, 13, makeacol32(255, 0, 255, 0));
        rectfill(b, 20, 0, 22, 31, makeacol32(255, 0, 255, 0));
        ASSERT_TRUE(pngfile_save(tile_image_path(0, t), b));
        destroy_bitmap(b);
    }
    FixtureLevel level;
    level.width = 24;
    level.height = 16;
    for (int bx = 0; bx < level.width; ++bx)
        for (int by = 0; by < level.height; ++by) block_at(level, bx, by) = {(bx + by) % 4, (bx * 16 + by) % 128};
    Camera cam(load(level));
    ASSERT_TRUE(cam);
    CTileLayer& layer = *cam->Layer_MG0;
    set_add_blender(255, 255, 255, 255);
    BITMAP* want = create_bitmap_ex(32, 256, 256);
    BITMAP* got = create_bitmap_ex(32, 256, 256);
    const struct {
        int x, y;
        uint32_t background;
    } views[] = {{0, 0, View::colour}, {45, 13, View::colour}, {45, 13, View::colour}, {300, 200, 0x00102030},
                 {0, 0, 0x00102030}};
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << "view at " << v.x << "," << v.y << " over " << std::hex << v.background);
        clear_to_color(want, int(v.background));
        for (int xx = 0; xx < 9; ++xx)
            for (int yy = 0; yy < 8; ++yy) {
                const int bx = v.x / 32 + xx, by = v.y / 32 + yy;
                const FixtureBlock& fb = block_at(level, bx, by);
                const int px = xx * 32 - v.x % 32, py = yy * 32 - v.y % 32;
                BITMAP* tile = layer.tileset->tiles[fb.tile].bmp;
                switch (fb.flip) {
                    case 0: draw_sprite(want, tile, px, py); break;
                    case 1: draw_sprite_h_flip(want, tile, px, py); break;
                    case 2: draw_sprite_v_flip(want, tile, px, py); break;
                    default: draw_sprite_vh_flip(want, tile, px, py); break;
                }
                for (int h = 0; h < 2; ++h)
                    if (const CTileLayer::OverlayImage* o = layer.overlay(fb.tile, fb.flip & 1, h))
                        o->draw(want, px + 16 * h, py);
            }
        clear_to_color(got, int(v.background));
        layer.Draw(v.x, v.y, got, v.background);
        int differing = 0;
        for (int y = 0; y < 224; ++y)
            differing += std::memcmp(want->line[y], got->line[y], 256 * 4) != 0;
        EXPECT_EQ(differing, 0);
    }
    destroy_bitmap(want);
    destroy_bitmap(got);
}

// The overlay's physics images are made once for the physics picture and
// shared by the levels that use it. A level entered after an import changed
// the picture shows the new images, and a level still open from before keeps
// drawing the old ones, also those it had not drawn yet.
TEST_F(TileLayerTest, ALevelKeepsItsOverlayWhenTheNextHasANewPhysicsPicture) {
    write_overlay_resources();
    FixtureLevel level;
    set_add_blender(255, 255, 255, 255);
    auto picture = [](CCamera& cam) {
        View view;
        cam.Layer_MG0->Draw(0, 0, view.bmp, BACKGROUND);
        std::vector<uint32_t> px;
        for (int y = 0; y < 224; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(view.bmp->line[y]);
            px.insert(px.end(), row, row + 256);
        }
        return px;
    };
    std::vector<uint32_t> old_picture;
    {
        Camera first(load(level));
        ASSERT_TRUE(first);
        old_picture = picture(*first);
    }
    Camera before(load(level));
    ASSERT_TRUE(before);

    BITMAP* pic = create_bitmap_ex(32, 280, 340);
    clear_to_color(pic, makeacol32(40, 200, 90, 255));
    ASSERT_EQ(unlink("Resources/Physmaps/Phys.PNG"), 0);
    ASSERT_TRUE(pngfile_save("Resources/Physmaps/Phys.PNG", pic));
    destroy_bitmap(pic);
    Camera after(load(level));
    ASSERT_TRUE(after);

    const std::vector<uint32_t> new_picture = picture(*after);
    EXPECT_NE(new_picture, old_picture);
    EXPECT_EQ(picture(*before), old_picture);
    Camera again(load(level));
    ASSERT_TRUE(again);
    EXPECT_EQ(picture(*again), new_picture);
}

TEST_F(TileLayerTest, TileSetCountsPhysicsImagesAndPairs) {
    make_resource_folders();
    write_tiles(0, 12);
    remove("Resources/Tilesets/00/0010.PNG");  // a gap ends the set
    write_physics_picture();
    write_physmap(0, 12, {{1, {0x85, 0x03}}, {9, {0x45, 0x7F}}});
    const LevelData level = level_data();
    EXPECT_EQ(level.tile_count, 10);
    EXPECT_TRUE(level.physics_known);
    CTileSet set(level);
    EXPECT_EQ(set.numtiles, 10);
    EXPECT_EQ(set.tiles[0].phys[0], 0);
    EXPECT_EQ(set.tiles[1].phys[0], 0x85);
    EXPECT_EQ(set.tiles[1].phys[1], 0x03);
    EXPECT_EQ(set.tiles[9].phys[0], 0x45);
    EXPECT_EQ(set.tiles[9].phys[1], 0x7F);
    for (int k : {0, 5, 63, 64, 69, 127}) {
        EXPECT_EQ(pixel(set.physbmps[k], 0, 0), uint32_t(k + PHYS_MARK_BASE)) << k;
        EXPECT_EQ(pixel(set.physbmps[k], 0, 31), uint32_t(k + PHYS_MARK_BASE)) << k;
        EXPECT_EQ(pixel(set.physbmps[k], 1, 0), 0xFF00FFu) << k;
    }
    EXPECT_TRUE(ws->boxes().empty());
}

// The set ends at the first name that is not a plain file: a link to a tile
// image counts, a folder of that name or a link to nothing ends it.
TEST_F(TileLayerTest, TheSetEndsAtTheFirstNameThatIsNoPlainFile) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> put;  // at tile 3's name
        int tiles;
    } cases[] = {
        {"a link to a tile image", [](const std::string& p) { ASSERT_EQ(symlink("0000.PNG", p.c_str()), 0); }, 6},
        {"a folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0777), 0); }, 3},
        {"a link to nothing", [](const std::string& p) { ASSERT_EQ(symlink("gone.PNG", p.c_str()), 0); }, 3},
        {"the name with another zero",
         [](const std::string& p) {
             rename(tile_image_path(0, 5).c_str(), (p.substr(0, p.size() - 8) + "00003.PNG").c_str());
         },
         3},
        {"the name in small letters",
         [](const std::string& p) {
             rename(tile_image_path(0, 5).c_str(), (p.substr(0, p.size() - 8) + "0003.png").c_str());
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_resource_folders();
        write_tiles(0, 6);
        write_physics_picture();
        const std::string third = tile_image_path(0, 3);
        ASSERT_EQ(remove(third.c_str()), 0);
        c.put(third);
        EXPECT_EQ(count_tile_images(0), c.tiles);
        std::system("rm -rf Resources/Tilesets/00");
    }
}

TEST_F(TileLayerTest, MissingFilesGiveOneMessageEach) {
    make_resource_folders();
    write_tiles(0, 3);
    write_group_set({});
    write_banana_sprites();
    // No physics picture, no physmap; a damaged tile image.
    write_file("Resources/Tilesets/00/0001.PNG", {1, 2, 3});
    FixtureLevel level;
    block_at(level, 0, 0).tile = 1;
    block_at(level, 1, 0).tile = 2;
    Camera cam(load(level));
    ASSERT_TRUE(cam);
    auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Resources/Tilesets/00/0001.PNG");
    EXPECT_EQ(boxes[0].caption, "Error loading a PNG image!");
    EXPECT_EQ(boxes[1].caption, "Error loading a PNG image!");
    EXPECT_NE(boxes[1].text.find("Resources/Physmaps/Phys.PNG"), std::string::npos);
    EXPECT_EQ(boxes[2].text, "Could not open \"Resources/Physmaps/00.APM\".");
    View v;
    cam->Layer_MG0->Draw(0, 0, v.bmp, View::colour);
    EXPECT_EQ(pixel(v.bmp, 5, 5), BACKGROUND);  // the damaged tile is transparent
    EXPECT_EQ(pixel(v.bmp, 32, 5), 0x030000u);   // no overlay without the picture
}

}  // namespace
