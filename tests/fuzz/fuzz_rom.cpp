// The ROM readers: a valid fixture image in the game's layout, with the
// input's bytes written over the places one reader uses (its table entries
// and the data they point to), then that reader run as the import runs it.
// A level's file is loaded again afterwards, as the level player would.
//
// Input: one byte choosing the reader (see rom_spans.h), then the bytes laid
// over that reader's places one after the other.
#include "fuzz_support.h"
#include "rom/rom_reader.h"
#include "rom_spans.h"

#include "rom_fixture.h"

#include "base/functions.h"
#include "base/variables.h"
#include "import/converters.h"
#include "import/import.h"
#include "level/classes.h"
#include "level/level_files.h"
#include "level/level_generator.h"
#include "level/level_loader.h"
#include "level/physmap_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> pristine;
std::vector<uint8_t> image;

void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    pristine = vantor_fixture::build_fixture_rom(vantor_fixture::make_fixture_content());
    image = pristine;
    for (const char* d : {"Resources", "Resources/Levels", "Resources/Tilesets", "Resources/Physmaps",
                          "Resources/Sprites", "Resources/Sprites/Collision Data", "Resources/Banana Group Sets"})
        mkdir(d, 0777);
}

// Lays `data` over the spans in turn; returns the parts written.
std::vector<RomSpan> lay_over(const std::vector<RomSpan>& spans, const uint8_t* data, size_t size) {
    std::vector<RomSpan> touched;
    for (const RomSpan& s : spans) {
        if (size == 0) break;
        if (s.at < 0 || s.at >= long(image.size())) continue;
        const long n = std::min<long>({s.len, long(size), long(image.size()) - s.at});
        std::copy(data, data + n, image.begin() + s.at);
        touched.push_back({s.at, n});
        data += n;
        size -= size_t(n);
    }
    return touched;
}

void run_level(RomReader& rom, int id) {
    Notices notes = build_level_file(rom, id);
    delete load_level("Resources/Levels/" + int2hexstr(id, 2) + ".CDL", nullptr, &notes);
}

void run_archetype(RomReader& rom, int a) {
    decompress_gfx_vector(rom, a);
    extract_pallete_vector(rom, a);
    extract_tileset_vector(rom, a);
    // A few tiles draw from every part of the data read.
    if (tisdata.size() > 16 * 32) tisdata.resize(16 * 32);
    tileset_gentiles_vectordata(a);
    extract_physmap_file(rom, a);
    gfxdata.clear();
    paldata.clear();
    tisdata.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    set_up_once();
    if (size < 1) return 0;
    const int reader = data[0] % rom_reader_count();
    const std::vector<RomSpan> touched = lay_over(rom_reader_spans(pristine, reader), data + 1, size - 1);

    FILE* file = fmemopen(image.data(), image.size(), "rb");
    if (!file) std::abort();
    RomReader rom(file);
    if (rom_reader_is_level(reader)) run_level(rom, rom_reader_level_id(reader));
    else if (rom_reader_is_group_set(reader)) save_banana_maps_file(rom);
    else if (rom_reader_is_archetype(reader)) run_archetype(rom, rom_reader_archetype(reader));
    else save_sprite_data(rom, false, rom_reader_sprite(reader), 0x86F2, "0@");
    fclose(file);

    for (const RomSpan& s : touched)
        std::copy(pristine.begin() + s.at, pristine.begin() + s.at + s.len, image.begin() + s.at);
    import_reset_failures();
    fuzz_take_box_count();
    return 0;
}
