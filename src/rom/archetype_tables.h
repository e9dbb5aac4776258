// The game's per-archetype ROM tables that the import reads (file offsets of
// the prepared, header-less image).
#pragma once

#include <cstdint>

constexpr int NUM_ARCHETYPES = 14;

// Compressed 8x8 tile graphics; archetype 12 is stored raw.
constexpr uint32_t GFXOffsets[NUM_ARCHETYPES] = {
    0x158FC0, 0x1C0000, 0x2417F0, 0x250000, 0x2B0000, 0x3A842F, 0x273BDE,
    0x3A219E, 0x180000, 0x1D9CCE, 0x310000, 0x231180, 0x0F0000, 0x088864,
};
constexpr int RAW_GFX_ARCHETYPE = 12;
constexpr uint32_t RAW_GFX_SIZE = 0x84A0;

// Tile maps (32 bytes per 32x32 tile) and the number of tiles of each.
constexpr uint32_t tilesets[NUM_ARCHETYPES] = {
    0x19A3C0, 0x1ABF00, 0x0BE040, 0x1BA0CC, 0x226200, 0x100000, 0x2C7E28,
    0x20AAD6, 0x213BE5, 0x26A188, 0x035200, 0x03BD00, 0x230200, 0x03EFA0,
};
constexpr uint16_t tilenums[NUM_ARCHETYPES] = {
    586, 436, 254, 348, 213, 571, 291, 386, 393, 230, 128, 389, 124, 122,
};

// Palette blocks: counts and their 16-bit addresses in bank $F9.
constexpr uint32_t PALETTE_BANK_BASE = 0x390000;
constexpr int16_t palletenums[NUM_ARCHETYPES] = {1, 4, 1, 2, 1, 4, 1, 1, 1, 1, 2, 1, 1, 1};
constexpr uint16_t palletes[NUM_ARCHETYPES * 4] = {
    0xA1DC, 0,      0,      0,       // 0
    0xA01C, 0xAD65, 0xAE65, 0xAF65,  // 1
    0xA2DC, 0,      0,      0,       // 2
    0xA3DC, 0x9A14, 0,      0,       // 3
    0xB0A3, 0,      0,      0,       // 4
    0x9C1C, 0x9D1C, 0x9F1C, 0x9E1C,  // 5
    0xB3A3, 0,      0,      0,       // 6
    0x9B1C, 0,      0,      0,       // 7
    0xC723, 0,      0,      0,       // 8
    0x9A14, 0,      0,      0,       // 9
    0xB2A3, 0xB1A3, 0,      0,       // 10
    0xC623, 0,      0,      0,       // 11
    0xD363, 0,      0,      0,       // 12
    0xCE63, 0,      0,      0,       // 13
};
constexpr int PALETTE_BLOCK_BYTES = 256;

// Physics tables: only archetype 0 has one; the others read from offset 0.
constexpr uint32_t physmaps[NUM_ARCHETYPES] = {0x19ED00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
