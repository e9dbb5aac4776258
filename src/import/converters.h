// The converters of one archetype and the sprite converter, and the three
// vectors that carry an archetype's data from step to step.
#pragma once

#include <cstdint>
#include <vector>

class RomReader;
class WorkQueue;

extern std::vector<unsigned char> gfxdata;  // decoded 8x8 graphics, 32 bytes each
extern std::vector<unsigned char> paldata;  // palette blocks, 256 bytes each
extern std::vector<unsigned char> tisdata;  // tile map, 32 bytes per 32x32 tile

// Each step draws its progress screen, then appends to its vector.
// `rom` is the prepared image.
void decompress_gfx_vector(RomReader& rom, int archetype);
int extract_pallete_vector(RomReader& rom, int archetype);
void extract_tileset_vector(RomReader& rom, int archetype);
// Writes "Resources/Tilesets/XX/NNNN.PNG", one per tile of `tisdata`.
void tileset_gentiles_vectordata(int archetype);
// The same, its files written by `encoders` after it returns; the caller
// holds the ledger's notes (import_hold_notes) until encoders.wait().
void tileset_gentiles_vectordata(int archetype, WorkQueue& encoders);
// Writes "Resources/Sprites/" + prefix + "XXXX.PNG" and the sprite's
// "Resources/Sprites/Collision Data/XXXX.SCD".
void save_sprite_data(RomReader& rom, bool function_mode, int param_spritenumber, int param_palette,
                      const char* file_prefix);
// save_sprite_data for several sprites, their pictures encoded in parallel;
// the files are counted in the order of `sprites`, as one call after another
// would count them.
void save_sprite_set(RomReader& rom, const std::vector<int>& sprites, int param_palette, const char* file_prefix);

// Decodes the compressed graphics block at file offset `block` and appends
// the output to `out`. Stops at the end byte, at the end of the image, or at
// a back copy from a position not yet written. Returns true when the end
// byte was reached.
bool decompress_gfx_block(RomReader& rom, long block, std::vector<unsigned char>& out);

// The engine colour of a stored 15-bit colour (bit 15 ignored), opaque.
uint32_t snes_colour_to_engine(unsigned stored);
// The 256-entry colour table of an archetype's tiles from `paldata`.
void build_tile_colour_table(const std::vector<unsigned char>& palettes, uint32_t table[256]);
// Colour index 0..15 of pixel (i, j) of the planar 4-bit character at `ch`.
inline unsigned planar_pixel(const unsigned char* ch, int i, int j) {
    const int bit = 7 - i;
    return ((ch[2 * j] >> bit) & 1u) | (((ch[2 * j + 1] >> bit) & 1u) << 1) |
           (((ch[16 + 2 * j] >> bit) & 1u) << 2) | (((ch[16 + 2 * j + 1] >> bit) & 1u) << 3);
}
