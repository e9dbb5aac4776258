// Test-side builders of the files a level is made from: level files written
// through the record module, tile PNGs, the physics picture, physmap and
// banana group set files, and banana sprites. Small and fully known, so the
// drawn pixels can be checked exactly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct BITMAP;

struct FixtureBlock {
    int flip = 0;
    int tile = 0;
};

struct FixtureBanana {
    bool mode1 = false;
    int group = 1;
    int x = 0, y = 0;
};

struct FixtureLevel {
    std::string id = "ZEPHO";
    unsigned version = 0;
    unsigned file_type = 4;
    std::string name = "Test Level";
    int archetype = 0;
    int music_type = 1;
    int music_track = 0;
    int start_x = 0, start_y = 0;
    int width = 8, height = 7;  // blocks
    int tile_bits = 10;
    // Column order: block (x, y) is blocks[x * height + y]; missing entries are 0.
    std::vector<FixtureBlock> blocks;
    int bx = 8, by = 8;
    std::vector<FixtureBanana> bananas;
};

// One group pattern of the group set file: cells column by column from the
// left, each column from the bottom up.
struct FixtureGroup {
    int columns = 0, rows = 0;
    std::vector<int> cells;
};

// Writes a level file through the record module (the layout the generator writes).
void write_level_file(const std::string& path, const FixtureLevel& level);
// The level block (x, y) of `level`, for filling `blocks`.
FixtureBlock& block_at(FixtureLevel& level, int x, int y);

// Colours used by the fixture images.
// Tile t is red = t % 250 + 1 everywhere except its top-left pixel, which is
// also green 200 (so flips can be seen); alpha 255.
uint32_t fixture_tile_colour(int t);
// Physics image k marks its leftmost column with blue k + PHYS_MARK_BASE; the
// rest is the mask colour.
constexpr int PHYS_MARK_BASE = 100;
// What the additive blender at factor 255 adds for image k's mark (n * 255 / 256).
inline int phys_mark_added(int k) { return (k + PHYS_MARK_BASE) * 255 / 256; }

// Creates Resources/ with its sub-folders.
void make_resource_folders();
void write_tiles(int archetype, int count);
void write_physics_picture();
// Physics pairs for tiles 1 .. count-1; tiles not in `pairs` get (0, 0).
void write_physmap(int archetype, int count, const std::map<int, std::pair<int, int>>& pairs);
// Groups 1..127; groups not given are 0 x 0.
void write_group_set(const std::map<int, FixtureGroup>& groups);
// Banana frame i is green 20 * (i + 1) in the 16 x 16 area at (120, 119),
// except that area's rightmost column, which is mask-coloured.
void write_banana_sprites();
uint32_t fixture_banana_colour(int frame);

// Everything a level needs except the level file: `tiles` tiles of archetype 0,
// the physics picture, its physmap, the group set and the banana sprites.
void write_level_resources(int tiles = 8, const std::map<int, std::pair<int, int>>& pairs = {},
                           const std::map<int, FixtureGroup>& groups = {});

// Pixel helpers on 32-bit bitmaps.
uint32_t pixel(BITMAP* bmp, int x, int y);
inline int red_of(uint32_t c) { return (c >> 16) & 0xFF; }
inline int green_of(uint32_t c) { return (c >> 8) & 0xFF; }
inline int blue_of(uint32_t c) { return c & 0xFF; }
