/*
 * Works out which byte ranges of an image a given reader uses. Reader numbers form one run, split
 * by the predicates into levels, the group set, archetypes and sprites, and each kind has a
 * function that turns the number into its own id. The spans are found by following pointers read
 * from the image itself, so they depend on its contents and are not clipped to its size.
 */
#include "rom_spans.h"

#include "base/variables.h"
#include "level/level_generator.h"
#include "rom/archetype_tables.h"
#include "rom/rom_reader.h"
#include "rom/rom_tables.h"

namespace {

constexpr long SPRITE_PALETTE = PALETTE_BANK + 0x86F2;
constexpr int FIRST_SPRITE = 0x1928;
constexpr int NUM_SPRITES = 8;

// Little-endian reads in which a byte outside the image counts as 0, so a pointer table cut short
// still gives a value. It keeps a reference, so the vector must outlive it.
class Bytes {
public:
    explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}
    unsigned u8(long at) const { return at >= 0 && size_t(at) < b_.size() ? b_[size_t(at)] : 0u; }
    unsigned u16(long at) const { return u8(at) | (u8(at + 1) << 8); }
    uint32_t u24(long at) const { return u16(at) | (uint32_t(u8(at + 2)) << 16); }
    uint32_t u32(long at) const { return u24(at) | (uint32_t(u8(at + 3)) << 24); }

private:
    const std::vector<uint8_t>& b_;
};

std::vector<RomSpan> level_spans(const Bytes& rom, int id) {
    // The index tables hold one byte per level, and that byte selects a two-byte pointer: name
    // index 5 means the pointer at NAME_POINTER_TABLE + 10.
    const long name_index = long(rom.u8(NAME_INDEX_TABLE + id));
    const long p = long(rom.u16(LEVEL_RECORD_POINTERS + 2 * id));
    Notices notes;
    const long block_pointer = BLOCK_DATA_POINTERS + 3 * GET_ARCHETYPE_DKC1(id, &notes);
    const long blocks = rom_offset_of_long_pointer(rom.u24(block_pointer));
    const long list_index = long(rom.u8(BANANA_INDEX_TABLE + id));
    return {
        {NAME_INDEX_TABLE + id, 1},
        {NAME_POINTER_TABLE + 2 * name_index, 2},
        {NAME_BANK + long(rom.u16(NAME_POINTER_TABLE + 2 * name_index)), 24},
        {block_pointer, 3},
        {LEVEL_RECORD_POINTERS + 2 * id, 2},
        {LEVEL_RECORD_BASE + p, 8},
        {BANANA_INDEX_TABLE + id, 1},
        {BANANA_LIST_TABLE + 2 * list_index, 2},
        {BANANA_LIST_TABLE + long(rom.u16(BANANA_LIST_TABLE + 2 * list_index)), 64},
        {blocks + long(rom.u16(LEVEL_RECORD_BASE + p)), 64},
    };
}

}  // namespace

int rom_reader_count() { return NUM_LEVELS + 1 + NUM_ARCHETYPES + NUM_SPRITES; }
bool rom_reader_is_level(int r) { return r < NUM_LEVELS; }
bool rom_reader_is_group_set(int r) { return r == NUM_LEVELS; }
bool rom_reader_is_archetype(int r) { return r > NUM_LEVELS && r <= NUM_LEVELS + NUM_ARCHETYPES; }
int rom_reader_level_id(int r) { return level_id_numbers[r]; }
int rom_reader_archetype(int r) { return r - NUM_LEVELS - 1; }
// Sprite numbers go up in fours, from 0x1928 for the first sprite reader to 0x1944 for the eighth.
int rom_reader_sprite(int r) { return FIRST_SPRITE + 4 * (r - NUM_LEVELS - 1 - NUM_ARCHETYPES); }

std::vector<RomSpan> rom_reader_spans(const std::vector<uint8_t>& image, int r) {
    const Bytes rom(image);
    if (rom_reader_is_level(r)) return level_spans(rom, rom_reader_level_id(r));
    if (rom_reader_is_group_set(r))
        return {{BANANA_GROUP_TABLE, 2 * 128}, {BANANA_GROUP_TABLE + long(rom.u16(BANANA_GROUP_TABLE + 2)), 32}};
    if (rom_reader_is_archetype(r)) {
        const int a = rom_reader_archetype(r);
        return {{long(GFXOffsets[a]), 512},
                {long(PALETTE_BANK_BASE + palletes[a * 4]), 64},
                {long(tilesets[a]), 256},
                {long(physmaps[a]), 64}};
    }
    // Whatever the three tests above did not take counts as a sprite. The number is already a byte
    // offset into the four-byte pointer table, so half of it indexes the two-byte one.
    const int s = rom_reader_sprite(r);
    const long data = rom_offset_of_long_pointer(rom.u32(SPRITE_PTR_TABLE + s));
    return {{SPRITE_PTR_TABLE + s, 4}, {PHYSIC_PTR_TABLE + s / 2, 2}, {data, 8 + 64 + 256}, {SPRITE_PALETTE, 30}};
}
