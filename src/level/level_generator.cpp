// Converts the game's level data into the engine's level files.
#include "level/level_generator.h"
#include "level/level_files.h"

#include "base/functions.h"
#include "base/resources.h"
#include "base/variables.h"
#include "bfar/BFAR.h"
#include "rom/import_ledger.h"
#include "rom/level_limits.h"
#include "rom/rom_reader.h"
#include "rom/rom_tables.h"

#include <algorithm>
#include <string>

namespace {

constexpr int tilemax[14] = {592, 436, 254, 348, 213, 571, 291, 386, 393, 230, 128, 389, 124, 122};

int tilemax_of(int archetype) { return archetype >= 0 && archetype < 14 ? tilemax[archetype] : 1; }

// Smallest n in [0, limit] with value < 2^n, or `limit` when there is none.
int bits_for(long value, int limit) {
    for (int n = 0; n < limit; ++n)
        if (value < (1L << n)) return n;
    return limit;
}

bool row_layout(int archetype) { return archetype == 5 || archetype == 8; }

void write_level(RomReader& rom, int LEVEL_ID, Notices* notes) {
    BFAR_set_str("ZEPHO", 8);
    BFAR_set_int(0, 16);
    BFAR_set_int(4, 4);

    const std::string LEVEL_NAME = read_level_name(rom, LEVEL_ID);
    const int LEVEL_ARCHETYPE = GET_ARCHETYPE_DKC1(LEVEL_ID, notes);
    BFAR_set_str(LEVEL_NAME.c_str(), 8);
    BFAR_set_str("Rareware Ltd.", 8);
    for (int i = 0; i < 8; ++i) BFAR_set_bool(i % 2 == 0);

    const long blocks = rom_offset_of_long_pointer(rom.u24(BLOCK_DATA_POINTERS + 3 * LEVEL_ARCHETYPE));
    const long P = rom.u16(LEVEL_RECORD_POINTERS + 2 * LEVEL_ID);
    const long w0 = rom.u16(LEVEL_RECORD_BASE + P);
    const long w1 = rom.u16(LEVEL_RECORD_BASE + P + 2);
    const long w2 = rom.u16(LEVEL_RECORD_BASE + P + 4);
    const long w3 = rom.u16(LEVEL_RECORD_BASE + P + 6);
    const long LEVEL_OFFSET = blocks + w0;
    long LEVEL_SIZE = w1 - w0 + 256;
    const long LEVEL_CAM_START_X = w2 - w0;
    const long LEVEL_CAM_START_Y = w3;

    BFAR_set_int(static_cast<unsigned long>(LEVEL_ARCHETYPE), 7);
    BFAR_set_int(0, 7);
    // These texts are stored in the file as they are, backslashes included.
    BFAR_set_str("Resources\\Backgrounds\\Factory BG.PNG", 8);
    BFAR_set_str("", 8);
    BFAR_set_str("Resources\\Backgrounds\\Factory Foreground.PNG", 8);
    BFAR_set_str("", 8);
    BFAR_set_int(1, 2);
    BFAR_set_int(LEVEL_ID == 0x27 ? 9 : static_cast<unsigned long>(LEVEL_ARCHETYPE), 7);

    const int N = bits_for(tilemax_of(LEVEL_ARCHETYPE), 10);
    // A record whose end lies before its start (only a wrong image has one)
    // gives an empty level rather than a huge one.
    if (LEVEL_SIZE < 0) LEVEL_SIZE = 0;
    long tiles_w, tiles_h;
    if (row_layout(LEVEL_ARCHETYPE)) {
        tiles_w = 64;
        tiles_h = LEVEL_SIZE / 128;
    } else {
        if (LEVEL_SIZE % 32 != 0) LEVEL_SIZE += 32 - LEVEL_SIZE % 32;
        tiles_h = 16;
        tiles_w = LEVEL_SIZE / 32;
    }
    // The player shows no level larger than this; a larger one (only a wrong
    // image has one) keeps its first columns or rows, and the summary says so.
    if (tiles_w > MAX_LEVEL_BLOCKS || tiles_h > MAX_LEVEL_BLOCKS) {
        import_note_cut_level(LEVEL_ID, tiles_w, tiles_h);
        if (tiles_w > MAX_LEVEL_BLOCKS) tiles_w = MAX_LEVEL_BLOCKS;
        if (tiles_h > MAX_LEVEL_BLOCKS) tiles_h = MAX_LEVEL_BLOCKS;
    }

    BFAR_set_int(static_cast<unsigned long>(LEVEL_CAM_START_X) & 0xFFFF, 16);
    BFAR_set_int(static_cast<unsigned long>(LEVEL_CAM_START_Y) & 0xFFFF, 16);
    BFAR_set_int(static_cast<unsigned long>(tiles_w), 12);
    BFAR_set_int(static_cast<unsigned long>(tiles_h), 12);
    BFAR_set_int(static_cast<unsigned long>(N), 4);

    auto write_block = [&](long offset) {
        const unsigned e = rom.u16(offset);
        BFAR_set_int(e >> 14, 2);
        BFAR_set_int(e & 0x3FFF, N);
    };
    if (row_layout(LEVEL_ARCHETYPE)) {
        for (long x = 0; x < 64; ++x)
            for (long y = 0; y < tiles_h; ++y) write_block(LEVEL_OFFSET + 2 * (64 * y + x));
    } else {
        for (long t = 0; t < tiles_w * tiles_h; ++t) write_block(LEVEL_OFFSET + 2 * t);
    }

    // At least one bit each, as the loader reads a field of width 0, so that
    // an empty level can be read back.
    const int BX = std::max(1, bits_for(tiles_w * 32 / 8, 14));
    const int BY = std::max(1, bits_for(tiles_h * 32 / 8, 14));
    BFAR_set_int(1, 2);
    BFAR_set_int(static_cast<unsigned long>(BX), 4);
    BFAR_set_int(static_cast<unsigned long>(BY), 4);

    const unsigned list_index = rom.u8(BANANA_INDEX_TABLE + LEVEL_ID);
    const long banana_map_location = BANANA_LIST_TABLE + static_cast<long>(rom.u16(BANANA_LIST_TABLE + 2 * list_index));
    for (long at = banana_map_location, records = 0;; at += 4, ++records) {
        unsigned char r[4];
        // The list must end inside the image; past its end the reader yields
        // zeros, which end it there. A list far longer than any of the game's
        // (only a wrong image has one) is cut, so that no level takes long
        // to load.
        rom.read(at, r, 4);
        const bool cut = r[0] != 0 && records == MAX_BANANA_RECORDS;
        if (r[0] == 0 || cut) {
            BFAR_set_bool(false);
            BFAR_set_int(0, 7);
            if (cut) import_note_cut_banana_list(LEVEL_ID);
            break;
        }
        BFAR_set_bool(false);
        BFAR_set_int(r[0] >> 1, 7);
        BFAR_set_int((r[3] * 256u + r[2]) >> 5, BX);
        BFAR_set_int(r[1] >> 2u, BY);
    }
}

}  // namespace

std::string read_level_name(RomReader& rom, int LEVEL_ID) {
    const unsigned index = rom.u8(NAME_INDEX_TABLE + LEVEL_ID);
    long at = NAME_BANK + static_cast<long>(rom.u16(NAME_POINTER_TABLE + 2 * index));
    std::string name;
    while (static_cast<int>(name.size()) < LEVEL_NAME_MAX && rom.inside(at)) {
        const unsigned b = rom.u8(at++);
        // The game marks a name's last character with bit 7.
        if (b == 0xD2) {
            name.push_back('R');
            break;
        }
        if (b >= 0xE1 && b <= 0xFA) {
            name.push_back(static_cast<char>(b - 0x80));
            break;
        }
        name.push_back(static_cast<char>(b));
    }
    return name;
}

Notices build_level_file(RomReader& rom, int LEVEL_ID) {
    const std::string path = level_file_path(LEVEL_ID);
    Notices notes;
    BFAR_enable();
    const int opened = import_open_record_file(path);
    if (opened) write_level(rom, LEVEL_ID, &notes);
    import_finish_record_file(path, opened, ImportFileKind::Level);
    BFAR_disable();
    return notes;
}

Notices Generate_Levels_DKC1(RomReader& rom) {
    Notices notes;
    for (int i = 0; i < NUM_LEVELS; ++i) append_notices(&notes, build_level_file(rom, level_id_numbers[i]));
    return notes;
}
