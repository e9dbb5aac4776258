// The tile map of an archetype: its 32x32 tiles, 32 bytes each, stored raw.
#include "import/converters.h"
#include "import/import_status.h"
#include "rom/archetype_tables.h"
#include "rom/rom_reader.h"

void extract_tileset_vector(RomReader& rom, int archetype) {
    import_archetype_progress(archetype, "Extracting tileset...");
    if (archetype < 0 || archetype >= NUM_ARCHETYPES) return;
    const uint16_t bytes = static_cast<uint16_t>(tilenums[archetype] * 32u);
    rom.append(static_cast<long>(tilesets[archetype]), bytes, tisdata);
}
