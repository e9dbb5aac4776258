// Palette blocks and the one colour conversion of the import.
#include "import/converters.h"

#include "base/resources.h"
#include "import/import_status.h"
#include "rom/archetype_tables.h"
#include "rom/rom_reader.h"

#include <allegro.h>

#include <string>

// Takes red from the low five bits, then green, then blue, and multiplies each by 8, so 0x7FFF
// gives 248, 248, 248 with full alpha.
uint32_t snes_colour_to_engine(unsigned stored) {
    return makeacol32(int(stored & 0x1F) * 8, int((stored >> 5) & 0x1F) * 8, int((stored >> 10) & 0x1F) * 8,
                      255);
}


void build_tile_colour_table(const std::vector<unsigned char>& palettes, uint32_t table[256]) {
    const uint32_t mask = mask_colour();
    for (int i = 0; i < 256; ++i) {
        // Colour 0 of each row of 16 is transparent, as is an entry whose two bytes run past the
        // data.
        if (i >= 128 || i % 16 == 0 || static_cast<size_t>(2 * i + 1) >= palettes.size()) {
            table[i] = mask;
            continue;
        }
        // Low byte first: bytes 0x1F, 0x00 give pure red 248.
        table[i] = snes_colour_to_engine(palettes[2 * i] | (unsigned(palettes[2 * i + 1]) << 8));
    }
}

int extract_pallete_vector(RomReader& rom, int archetype) {
    import_archetype_progress(archetype, "Extracting palette...");
    if (archetype < 0 || archetype >= NUM_ARCHETYPES) return 0;
    const int count = palletenums[archetype];
    // Each archetype has four slots in the table, so block 1 of archetype 2 is entry 9.
    for (int t = 0; t < count; ++t)
        rom.append(static_cast<long>(PALETTE_BANK_BASE + palletes[archetype * 4 + t]), PALETTE_BLOCK_BYTES,
                   paldata);
    return count;
}
