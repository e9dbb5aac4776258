// The graphics decompressor and the tile generator: a compressed block from
// the input decoded as the import decodes an archetype's graphics, then
// drawn into tile images through a tile map from the input, and one written
// tile read back through the PNG module.
//
// Input: one byte for the archetype (modulo 14), the tile map (32 bytes per
// tile, at most 16 tiles) as one part (see FuzzParts), then the compressed
// block: the 128-byte pair table and the commands.
#include "fuzz_support.h"

#include "base/functions.h"
#include "import/converters.h"
#include "import/import.h"
#include "rom/rom_reader.h"
#include "base/pngfile.h"

#include <allegro.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    mkdir("Resources", 0777);
    mkdir("Resources/Tilesets", 0777);
}

// A palette block with every colour different.
std::vector<unsigned char> palette() {
    std::vector<unsigned char> p(256);
    for (int i = 0; i < 128; ++i) {
        const unsigned c = unsigned(i * 257) & 0x7FFF;
        p[size_t(2 * i)] = static_cast<unsigned char>(c & 0xFF);
        p[size_t(2 * i + 1)] = static_cast<unsigned char>(c >> 8);
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    set_up_once();
    if (size < 1) return 0;
    const int archetype = data[0] % 14;
    FuzzParts parts(data + 1, size - 1);
    std::string map = parts.next();
    if (map.size() > 16 * 32) map.resize(16 * 32);
    std::string block = parts.rest();

    gfxdata.clear();
    paldata = palette();
    tisdata.assign(map.begin(), map.end());
    // The block is the whole "image": the decoder meets its end there.
    FILE* image = block.empty() ? nullptr : fmemopen(&block[0], block.size(), "rb");
    if (image) {
        RomReader rom(image);
        decompress_gfx_block(rom, 0, gfxdata);
        fclose(image);
    }
    tileset_gentiles_vectordata(archetype);
    import_reset_failures();

    if (tisdata.size() >= 32) {
        const std::string path = "Resources/Tilesets/" + int2hexstr(archetype, 2) + "/0000.PNG";
        PngPixels pixels;
        if (!pngfile_decode(path, pixels) || pixels.w != 32 || pixels.h != 32) {
            std::fprintf(stderr, "a written tile image could not be read back\n");
            std::abort();
        }
    }
    gfxdata.clear();
    paldata.clear();
    tisdata.clear();
    fuzz_take_box_count();
    return 0;
}
