/*
 * Builds the small set of files a level test reads. Level, physmap and group set files are written
 * as bit fields through the BFAR calls, between enable/open and close/disable, so field order and
 * widths alone define their layout. Pictures are drawn in memory and saved as PNGs whose colours
 * encode a tile, physics image or frame number. The Resources folders must exist before the
 * writers run.
 */
#include "level_fixture.h"

#include "base/functions.h"
#include "bfar/BFAR.h"

#include <allegro.h>
#include <loadpng.h>
#include <sys/stat.h>

#include <stdexcept>

// Set width and height first, as the index depends on height: with height 7, block (2, 3) is entry
// 17. A later call that has to grow the vector again invalidates references returned earlier.
FixtureBlock& block_at(FixtureLevel& level, int x, int y) {
    const size_t n = size_t(level.width) * size_t(level.height);
    if (level.blocks.size() < n) level.blocks.resize(n);
    return level.blocks[size_t(x) * size_t(level.height) + size_t(y)];
}

void write_level_file(const std::string& path, const FixtureLevel& l) {
    BFAR_enable();
    if (!BFAR_open(path.c_str(), 0, false)) throw std::runtime_error("cannot write " + path);
    BFAR_switch(0);
    BFAR_set_str(l.id.c_str(), 8);
    BFAR_set_int(l.version, 16);
    BFAR_set_int(l.file_type, 4);
    BFAR_set_str(l.name.c_str(), 8);
    BFAR_set_str("Rareware Ltd.", 8);
    for (int i = 0; i < 8; ++i) BFAR_set_bool(i % 2 == 0);
    BFAR_set_int(unsigned(l.archetype), 7);
    BFAR_set_int(0, 7);
    BFAR_set_str("Resources\\Backgrounds\\Factory BG.PNG", 8);
    BFAR_set_str("", 8);
    BFAR_set_str("Resources\\Backgrounds\\Factory Foreground.PNG", 8);
    BFAR_set_str("", 8);
    BFAR_set_int(unsigned(l.music_type), 2);
    BFAR_set_int(unsigned(l.music_track), 7);
    BFAR_set_int(unsigned(l.start_x), 16);
    BFAR_set_int(unsigned(l.start_y), 16);
    BFAR_set_int(unsigned(l.width), 12);
    BFAR_set_int(unsigned(l.height), 12);
    BFAR_set_int(unsigned(l.tile_bits), 4);
    const size_t n = size_t(l.width) * size_t(l.height);
    // Blocks past the end of the vector go out as flip 0, tile 0, so the file holds width * height
    // records however few were filled in.
    for (size_t b = 0; b < n; ++b) {
        const FixtureBlock blk = b < l.blocks.size() ? l.blocks[b] : FixtureBlock{};
        BFAR_set_int(unsigned(blk.flip), 2);
        BFAR_set_int(unsigned(blk.tile), l.tile_bits);
    }
    BFAR_set_int(1, 2);
    BFAR_set_int(unsigned(l.bx), 4);
    BFAR_set_int(unsigned(l.by), 4);
    for (const FixtureBanana& b : l.bananas) {
        BFAR_set_bool(b.mode1);
        if (b.mode1) continue;
        BFAR_set_int(unsigned(b.group), 7);
        BFAR_set_int(unsigned(b.x), l.bx);
        BFAR_set_int(unsigned(b.y), l.by);
    }
    // The list ends with a clear mode1 bit and group 0, without coordinates, so real records need
    // a group from 1 to 127.
    BFAR_set_bool(false);
    BFAR_set_int(0, 7);
    BFAR_close(0);
    BFAR_disable();
}

// Red runs from 1 to 250, so no tile is black; tile 250 gets the same colour as tile 0.
uint32_t fixture_tile_colour(int t) { return uint32_t(makeacol32(t % 250 + 1, 0, 0, 255)); }
uint32_t fixture_banana_colour(int frame) { return uint32_t(makeacol32(0, 20 * (frame + 1), 0, 255)); }

namespace {

void save(BITMAP* b, const std::string& path) {
    if (save_png(path.c_str(), b, nullptr) != 0) throw std::runtime_error("cannot write " + path);
    destroy_bitmap(b);
}

int mask() { return makeacol32(255, 0, 255, 0); }

}  // namespace

void make_resource_folders() {
    // Parents come first because mkdir creates one level at a time. Its result is ignored, so
    // existing folders do not stop a second call.
    for (const char* d : {"Resources", "Resources/Levels", "Resources/Tilesets", "Resources/Physmaps",
                          "Resources/Sprites", "Resources/Banana Group Sets"})
        mkdir(d, 0777);
}

void write_tiles(int archetype, int count) {
    const std::string folder = "Resources/Tilesets/" + int2hexstr(archetype, 2) + "/";
    mkdir(folder.c_str(), 0777);
    for (int t = 0; t < count; ++t) {
        BITMAP* b = create_bitmap_ex(32, 32, 32);
        clear_to_color(b, int(fixture_tile_colour(t)));
        putpixel(b, 0, 0, makeacol32(t % 250 + 1, 200, 0, 255));
        save(b, folder + int2string(t, 4) + ".PNG");
    }
}

void write_physics_picture() {
    BITMAP* b = create_bitmap_ex(32, 280, 340);
    clear_to_color(b, mask());
    // Images 0 to 63 fill the left 8 x 8 grid, 64 to 127 the right one. Image 70 has i = 6, so its
    // mark starts at x = 17 * 6 + 141 = 243, y = 10.
    for (int k = 0; k < 128; ++k) {
        const int i = k % 64;
        const int x = 17 * (i % 8) + (k < 64 ? 2 : 141);
        const int y = 42 * (i / 8) + 10;
        vline(b, x, y, y + 31, makeacol32(0, 0, k + PHYS_MARK_BASE, 255));
    }
    save(b, "Resources/Physmaps/Phys.PNG");
}

void write_physmap(int archetype, int count, const std::map<int, std::pair<int, int>>& pairs) {
    const std::string path = "Resources/Physmaps/" + int2hexstr(archetype, 2) + ".APM";
    BFAR_enable();
    if (!BFAR_open(path.c_str(), 0, false)) throw std::runtime_error("cannot write " + path);
    BFAR_switch(0);
    // Tile 0 has no entry, so tile t is the 16-bit value at index t - 1. The pair (3, 5) is stored
    // as 773.
    for (int t = 1; t < count; ++t) {
        auto it = pairs.find(t);
        const int p0 = it == pairs.end() ? 0 : it->second.first;
        const int p1 = it == pairs.end() ? 0 : it->second.second;
        BFAR_set_int(unsigned(p0 * 256 + p1), 16);
    }
    BFAR_close(0);
    BFAR_disable();
}

void write_group_set(const std::map<int, FixtureGroup>& groups) {
    BFAR_enable();
    if (!BFAR_open("Resources/Banana Group Sets/DKC1.BGS", 0, false)) throw std::runtime_error("cannot write BGS");
    BFAR_switch(0);
    // Absent groups still take 16 bits for their two zero sizes, since a group's number is given
    // only by its position.
    for (int g = 1; g <= 127; ++g) {
        auto it = groups.find(g);
        const FixtureGroup grp = it == groups.end() ? FixtureGroup{} : it->second;
        BFAR_set_int(unsigned(grp.columns), 8);
        BFAR_set_int(unsigned(grp.rows), 8);
        for (int i = 0; i < grp.columns * grp.rows; ++i)
            BFAR_set_bool(i < int(grp.cells.size()) ? unsigned(grp.cells[size_t(i)]) : 0u);
    }
    BFAR_close(0);
    BFAR_disable();
}

void write_banana_sprites() {
    for (int i = 0; i < 8; ++i) {
        BITMAP* b = create_bitmap_ex(32, 160, 160);
        clear_to_color(b, mask());
        rectfill(b, 120, 119, 135, 134, int(fixture_banana_colour(i)));
        vline(b, 135, 119, 134, mask());
        save(b, "Resources/Sprites/0@" + int2hexstr(0x1928 + 4 * i, 4) + ".PNG");
    }
}

void write_level_resources(int tiles, const std::map<int, std::pair<int, int>>& pairs,
                           const std::map<int, FixtureGroup>& groups) {
    make_resource_folders();
    write_tiles(0, tiles);
    write_physics_picture();
    write_physmap(0, tiles, pairs);
    write_group_set(groups);
    write_banana_sprites();
}

// Drops the alpha byte, so results compare directly with 0xRRGGBB values.
uint32_t pixel(BITMAP* bmp, int x, int y) { return uint32_t(getpixel(bmp, x, y)) & 0xFFFFFFu; }
