// The places of a valid fixture image that each ROM reader uses (its table
// entries and the data they point to), for the ROM readers' fuzz target and
// its seeds.
#pragma once

#include <cstdint>
#include <vector>

struct RomSpan {
    long at;
    long len;
};

// The readers, numbered from 0: the levels of the level table, the banana
// group set, the archetypes' converters, the eight banana sprite frames.
int rom_reader_count();
bool rom_reader_is_level(int reader);
bool rom_reader_is_group_set(int reader);
bool rom_reader_is_archetype(int reader);
int rom_reader_level_id(int reader);   // the level number
int rom_reader_archetype(int reader);  // 0..13
int rom_reader_sprite(int reader);     // the sprite number

// The places reader `reader` reads in `image`, in the order the fuzz input
// fills them.
std::vector<RomSpan> rom_reader_spans(const std::vector<uint8_t>& image, int reader);
