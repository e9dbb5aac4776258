// A level's data as one value: what its file, its archetype's physmap and the
// banana group set say about it, read without Allegro and without a tile
// image. The camera and its tile layer and banana map are built from it; so
// are the level listings and the exports. Loading shows no box: what went
// wrong comes back as notices, and the caller decides how to tell the user.
#pragma once

#include "base/notice.h"
#include "rom/level_limits.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>


constexpr int NUM_BANANA_GROUPS = 128;  // groups 1 to 127; 0 ends a list

// Fields 1 to 14 of a level file.
struct LevelHeader {
    std::string id;
    unsigned version = 0;
    unsigned file_type = 0;
    std::string level_name;
    std::string level_author;
    unsigned flags = 0;
    int level_archetype = 0;
    int music_type = 0;
    int music_track = 0;
};

// A problem that leaves the level usable, and the point of building the
// level at which its box comes: after the tile set (the physmap) or after
// the banana frames (the group set and the banana records).
struct LevelNote {
    enum class After { TILE_SET, BANANA_FRAMES };
    After after = After::TILE_SET;
    Notice notice;
};

struct LevelBlock {
    uint16_t tile = 0;
    uint8_t flip = 0;  // 0 plain, 1 left-right, 2 top-bottom, 3 both
    bool hflip() const { return (flip & 1) != 0; }
    bool vflip() const { return (flip & 2) != 0; }
};

struct LevelData {
    std::string path;  // the level file it was read from
    // The level number its file is named by ("Resources/Levels/16.CDL" is
    // level 0x16), -1 for a file named otherwise.
    int number = -1;
    LevelHeader header;
    int camera_x = 0, camera_y = 0;  // camera start, level pixels
    int width = 0, height = 0;       // blocks of 32 x 32 pixels
    int tile_number_bits = 0;        // field 19, as written
    // Column order, as in the file: block (x, y) is blocks[x * height + y].
    std::vector<LevelBlock> blocks;

    // The archetype's tile set: its number of tile images (the set is
    // numbered without gaps) and, where its physmap could be read, each
    // tile's physics values for the left and right half (bit 7 mirrors the
    // physics image, the rest numbers it). Tile 0 has none; a physmap that
    // could not be read leaves every value 0 and `physics_known` false.
    int tile_count = 0;
    // The values of an archetype whose physics the import does not know
    // (level/physics_known.h) are read all the same, with `physics_known`
    // false: nothing shows or uses them as physics.
    bool physics_known = false;
    std::vector<std::array<uint8_t, 2>> physics;  // tile_count entries

    // Bananas: the group set named by the level, and which 8 x 8 cells hold
    // a banana, column order: cell (cx, cy) is banana_cells[cx * banana_rows() + cy].
    int banana_group_set = 0;
    std::vector<uint8_t> banana_cells;
    // Group placements that reach past the last cell are cut there: how
    // many, and the cell of the first.
    int groups_cut = 0;
    int first_cut_x = 0, first_cut_y = 0;

    // Problems met that leave the level usable, in the order they were met.
    std::vector<LevelNote> notes;

    int pixel_width() const { return width * 32; }
    int pixel_height() const { return height * 32; }
    const LevelBlock& block(int x, int y) const { return blocks[size_t(x) * size_t(height) + size_t(y)]; }
    int banana_columns() const { return pixel_width() / 8; }
    int banana_rows() const { return pixel_height() / 8; }
    bool banana_at(int cx, int cy) const {
        return cx >= 0 && cy >= 0 && cx < banana_columns() && cy < banana_rows() &&
               banana_cells[size_t(cx) * size_t(banana_rows()) + size_t(cy)] != 0;
    }
    // The level's music file ("Resources/Music/...").
    std::string music_file() const;
};

// The level number of a level file's name: the two hex digits before
// ".CDL"; -1 for another name.
int level_number_of(const std::string& path);

// How much of a level file is read: the header, the camera start and the
// size (for listings), or everything.
enum class LevelParts { SUMMARY, WHOLE };

// Why a level could not be loaded: the box the level player shows, and a
// short word for listings ("missing", "unreadable", "truncated", or the
// header's message).
struct LevelLoadError {
    Notice notice;
    std::string problem;
};

// Reads the level file `path` (and, for the whole level, its archetype's
// physmap and the banana group set). False, with `*error` set, for a file
// that cannot be used. Uses the record module's slots 0, 1 and 3 and leaves
// the module as it found it (disabled). Engine thread or a tool's one thread.
bool load_level_data(const std::string& path, LevelData* out, LevelLoadError* error,
                     LevelParts parts = LevelParts::WHOLE);

// The number of tile images of archetype `archetype`: the set is numbered
// without gaps, and the first name that is not a plain file ends it.
int count_tile_images(int archetype);
