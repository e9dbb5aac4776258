// Decoder of the game's compressed 8x8 tile graphics: a pair table of 64
// two-byte entries at the head of the block, then a stream of commands
// (literal run, fill, back copy from the output, pair).
#include "import/converters.h"
#include "import/import_status.h"
#include "rom/archetype_tables.h"
#include "rom/rom_reader.h"


bool decompress_gfx_block(RomReader& rom, long block, std::vector<unsigned char>& out) {
    std::vector<unsigned char> result;
    // The pair table is read once: the stream moves on while pairs keep
    // coming from the head of the block.
    unsigned char pairs[128];
    const size_t table_bytes = rom.read(block, pairs, sizeof pairs);
    long pos = block + 128;
    bool ended = false;
    for (;;) {
        if (!rom.inside(pos)) break;  // the image ended without an end byte
        const unsigned x = rom.u8(pos++);
        if (x == 0x00) {
            ended = true;
            break;
        }
        const unsigned n = x & 0x3F;
        const unsigned cmd = x & 0xC0;
        if (cmd == 0x00) {
            if (!rom.inside(pos, n)) break;
            rom.append(pos, n, result);
            pos += n;
        } else if (cmd == 0x40) {
            if (!rom.inside(pos)) break;
            const unsigned char v = static_cast<unsigned char>(rom.u8(pos++));
            result.insert(result.end(), n, v);
        } else if (cmd == 0x80) {
            if (!rom.inside(pos, 2)) break;
            const size_t s = rom.u16(pos);
            pos += 2;
            // Each byte is appended before the next is read, so a source range
            // that reaches into this copy's own output repeats it. A source
            // not yet written means the data is not what we expect: stop.
            bool bad = false;
            for (size_t i = 0; i < n; ++i) {
                if (s + i >= result.size()) {
                    bad = true;
                    break;
                }
                result.push_back(result[s + i]);
            }
            if (bad) break;
        } else {
            if (block < 0 || 2 * n + 2 > table_bytes) break;  // the entry lies outside the image
            result.push_back(pairs[2 * n]);
            result.push_back(pairs[2 * n + 1]);
        }
    }
    out.insert(out.end(), result.begin(), result.end());
    return ended;
}

void decompress_gfx_vector(RomReader& rom, int archetype) {
    import_archetype_progress(archetype, "Decompressing 8x8 graphics...");
    if (archetype < 0 || archetype >= NUM_ARCHETYPES) return;
    if (archetype == RAW_GFX_ARCHETYPE) {
        rom.append(GFXOffsets[archetype], RAW_GFX_SIZE, gfxdata);
        return;
    }
    decompress_gfx_block(rom, GFXOffsets[archetype], gfxdata);
}
