// The pieces of the demo build and how they meet.
#pragma once

#include "demo_build.h"

#include <array>
#include <map>
#include <string>
#include <vector>

// The drawn pixels of a physics image (16 x 32), from assets/physics.txt.
struct PhysicsShapes {
    std::map<int, std::array<bool, 16 * 32>> masks;
    // Whether pixel (x, y) of the 32 x 32 tile with halves `left`, `right`
    // (bit 7: mirrored) is drawn.
    bool drawn(int left, int right, int x, int y) const;
};
PhysicsShapes read_physics_shapes(const std::string& path);

// The backdrop of a theme: a picture of BACKDROP_COLUMNS x BACKDROP_ROWS
// tiles that the levels lay behind the ground, its lowest row standing on
// the ground line.
constexpr int BACKDROP_COLUMNS = 8, BACKDROP_ROWS = 7;

struct TileKind {
    std::string name;
    int left = 0, right = 0;  // physics values
    int mirror_of = -1;
    std::string material;     // fill, fill2, rock, plank, water or empty
    bool cap = false, edge = false, under = false;
    bool surface = false;
    int surface_a = 0, surface_b = 0;
    // The pixels its shapes leave clear show the theme's horizon material.
    bool behind = false;
    // A piece of the theme's backdrop: the 32 x 32 cell (column, row) of it.
    int backdrop_column = -1, backdrop_row = -1;
    struct Detail {
        std::string picture;
        int x = 0, y = 0;
        bool mirrored = false;
    };
    std::vector<Detail> details;
};
std::vector<TileKind> read_tile_kinds(const std::string& path, const PhysicsShapes& shapes);

// One theme's tile set, ready for the image.
struct ThemeTiles {
    DemoTheme theme;
    std::vector<uint8_t> palette;   // 256 bytes: 128 stored colours
    std::vector<uint8_t> gfx;       // 32 bytes per character, character 0 blank
    std::vector<uint16_t> entries;  // 16 tile map entries per tile, before archetype adjustments
};
ThemeTiles build_theme(const std::string& path, const std::vector<TileKind>& kinds, const PhysicsShapes& shapes);

// Levels and bananas.
struct DemoLevels {
    std::vector<RomLevel> levels;   // in level table order
    RomBananaGroup groups[128];
};
DemoLevels read_levels(const std::string& levels_path, const std::string& groups_path,
                       const std::vector<TileKind>& kinds);

// The banana sprite: eight frames of one turning banana and its palette.
void read_banana_sprite(const std::string& path, RomImageContent& content);

// SNES colour from "#rrggbb" or "rrggbb".
uint16_t snes_colour(const std::string& hex, bool* ok);
// 8 x 8 colour numbers (row by row) in the SNES 4-bit planar layout.
std::vector<uint8_t> planar_character(const uint8_t* px, int stride);
