// Writes ROM images in the game's layout from content that the caller
// chooses: graphics, palettes, tile maps, physics, levels, banana groups and
// sprites are laid out at the fixed file offsets the import reads (the
// per-archetype tables, compressed graphics streams that use all four
// commands, palette blocks in bank $F9, level names, records, block data and
// banana lists, the banana group table, the sprite and collision tables), and
// optionally the internal header with its checksum. Regions that would overlap
// make it throw std::logic_error, so an image can never silently corrupt
// itself.
//
// The test fixtures (synthetic images with known content) and the demo image
// builder both write their images with it.
#pragma once

#include "rom/archetype_tables.h"
#include "rom/rom_identity.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr size_t ROM_IMAGE_SIZE = 0x400000;

struct RomArchetype {
    std::vector<uint8_t> gfx;      // decoded 8x8 graphics, 32 bytes per character
    std::vector<uint8_t> stream;   // the compressed block (pair table + commands);
                                   // empty: encoded from `gfx`. Unused for archetype 12.
    std::vector<uint8_t> tilemap;  // the tile map, 32 bytes per 32x32 tile (real tile count)
};

struct RomLevel {
    int id = 0;                     // level number
    std::vector<uint8_t> name;      // name bytes as stored, end byte included
    int size = 0;                   // LEVEL_SIZE: word 1 - word 0 + 256
    int cam_x = 0, cam_y = 0;       // camera start; cam_x may be negative
    std::vector<uint16_t> blocks;   // ROM block entries from the level's first one;
                                    // build_rom_image pads them to the read region
    std::vector<std::array<uint8_t, 4>> bananas;  // ROM banana records (end record added)
};

struct RomBananaGroup {
    uint8_t columns = 0, rows = 0;
    std::vector<uint8_t> cells;     // ceil(columns * rows / 8) bytes, LSB first
};

struct RomSprite {
    int number = 0;                 // sprite number (index into the pointer table)
    uint8_t nA = 0, nB = 0, startB = 0, nC = 0, startC = 0;
    std::vector<uint8_t> positions; // 2 bytes (x, y) per sprite tile
    std::vector<uint8_t> graphics;  // 32 bytes per character
    std::array<uint8_t, 8> collision{};
};

struct RomImageContent {
    RomArchetype archetypes[NUM_ARCHETYPES];
    std::map<uint16_t, std::vector<uint8_t>> palette_blocks;  // bank $F9 address -> 256 bytes
    std::vector<uint8_t> physics;        // archetype 0's table: 2 bytes per tile from tile 0
    std::vector<uint8_t> low_bytes;      // bytes at file offset 0 (the other physmaps read them)
    std::vector<RomLevel> levels;        // the 44 levels of the level table
    RomBananaGroup groups[128];          // groups 1 to 127 (0 unused)
    std::vector<uint8_t> sprite_palette; // 15 stored colours (30 bytes) at $FC:86F2
    std::vector<RomSprite> sprites;      // the eight banana frames
    bool has_identity = false;           // write `identity` and the checksum
    RomIdentity identity;
};

// The 4 MiB image holding `content`.
std::vector<uint8_t> build_rom_image(const RomImageContent& content);

// A compressed block for `data`: pair table, then commands of all four kinds.
std::vector<uint8_t> encode_gfx_stream(const std::vector<uint8_t>& data);

// The number of block entries the level generator reads for a level of
// `archetype`.
int rom_level_block_count(const RomLevel& level, int archetype);

// Archetypes 5 and 8 store their blocks in rows of 64, the others in columns
// of 16.
bool rom_row_layout(int archetype);

// The archetype of a level number of the level table, -1 for other numbers.
int rom_level_archetype(int level_id);

// Writes `image` to `path`, with a 0x200-byte copier header in front when
// `with_header`. False on failure.
bool write_rom_image(const std::string& path, const std::vector<uint8_t>& image, bool with_header = false);
