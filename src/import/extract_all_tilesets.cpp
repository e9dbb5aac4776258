// The import driver: every archetype's tile images and physmap, then the
// banana sprite frames.
#include "import/converters.h"
#include "import/import.h"
#include "import/import_status.h"
#include "level/physmap_writer.h"
#include "rom/archetype_tables.h"
#include "rom/import_ledger.h"

#include "base/parallel.h"


std::vector<unsigned char> gfxdata;
std::vector<unsigned char> paldata;
std::vector<unsigned char> tisdata;

void extract_all_tilesets(RomReader& rom) {
    // The tile images are encoded in the background while the next steps
    // run; the ledger holds its notes meanwhile, so that it counts every file
    // in the order of the steps.
    const bool held = import_notes_held();
    import_hold_notes();
    WorkQueue encoders;
    for (int a = 0; a < NUM_ARCHETYPES; ++a) {
        decompress_gfx_vector(rom, a);
        extract_pallete_vector(rom, a);
        extract_tileset_vector(rom, a);
        tileset_gentiles_vectordata(a, encoders);
        import_archetype_progress(a, "Extracting physmap...");
        extract_physmap_file(rom, a);
        gfxdata.clear();
        tisdata.clear();
        paldata.clear();
    }
    std::vector<int> bananas;
    for (int s = 0x1928; s <= 0x1944; s += 4) bananas.push_back(s);
    // The sprite images stay the last files written, as in a serial import.
    encoders.wait();
    save_sprite_set(rom, bananas, 0x86F2, "0@");
    if (!held) import_release_notes();
}
