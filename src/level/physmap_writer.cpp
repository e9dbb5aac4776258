/*
 * Copies one archetype's physics words from the ROM image into its record file, through the BFAR
 * bit writer.
 */
#include "level/physmap_writer.h"

#include "base/functions.h"
#include "base/resources.h"
#include "bfar/BFAR.h"
#include "rom/archetype_tables.h"
#include "rom/import_ledger.h"
#include "rom/rom_reader.h"

#include <string>

void extract_physmap_file(RomReader& rom, int archetype) {
    if (archetype < 0 || archetype >= NUM_ARCHETYPES) return;
    const long phys_offset = static_cast<long>(physmaps[archetype]);
    const int phys_size = tilenums[archetype];
    const std::string path = physmap_file_path(archetype);

    BFAR_enable();
    const int opened = import_open_record_file(path);
    if (opened) {
        // Entry 0 is not written: the file starts with entry 1 and holds phys_size - 1 words.
        for (int t = 1; t < phys_size; ++t) {
            unsigned char b[2];
            rom.read(phys_offset + 2 * t, b, 2);
            // The first byte becomes the high one: 0x12, 0x34 goes out as 0x1234.
            BFAR_set_int(b[0] * 256ul + b[1], 16);
        }
    }
    import_finish_record_file(path, opened, ImportFileKind::Physmap);
    BFAR_disable();
}
