// One PNG per 32x32 tile of an archetype, drawn from its decoded graphics,
// its first palette block and its tile map.
#include "import/converters.h"
#include "import/import.h"
#include "import/import_status.h"
#include "rom/archetype_tables.h"
#include "rom/import_ledger.h"

#include "base/functions.h"
#include "base/parallel.h"
#include "base/pngfile.h"
#include "base/resources.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>


namespace {

// The character an entry names after the archetype's adjustment, or -1 when
// it names none.
long adjusted_character(int archetype, unsigned number) {
    long c = static_cast<long>(number);
    if (archetype == 6 && c != 0) c -= 277;
    if (archetype == 7 && c >= 853) c = 0;
    return c;
}

constexpr int TILE = 32;
constexpr size_t TILE_PIXELS = TILE * TILE;
constexpr size_t TILES_PER_JOB = 8;

// For each byte of a bit plane, its eight bits one to a byte, the leftmost
// pixel's (the top bit) in the lowest byte: four planes shifted and or'ed
// give a row's eight colour indexes at once.
struct PlaneSpread {
    uint64_t bytes[256];
    constexpr PlaneSpread() : bytes{} {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned i = 0; i < 8; ++i) bytes[b] |= uint64_t((b >> (7 - i)) & 1u) << (8 * i);
    }
};
constexpr PlaneSpread PLANE_SPREAD;

// Draws the 8x8 character `c` with sub-palette `p` and flip `flip` at (x0, y0)
// of the 32x32 tile `px` (rows of 32 pixels, as the engine's 32-bit bitmaps
// hold them). A character without graphics is transparent.
void draw_character(uint32_t* px, long c, unsigned p, unsigned flip, int x0, int y0, const uint32_t table[256]) {
    uint32_t* const cell = px + TILE * y0 + x0;
    if (c < 0 || static_cast<size_t>(32 * c + 31) >= gfxdata.size()) {
        for (int j = 0; j < 8; ++j) std::fill_n(cell + TILE * j, 8, mask_colour());
        return;
    }
    const unsigned char* ch = gfxdata.data() + 32 * c;
    const uint32_t* colours = table + p * 16;
    const uint64_t* spread = PLANE_SPREAD.bytes;
    for (int j = 0; j < 8; ++j) {
        // The same indexes as planar_pixel gives, a row at a time.
        const uint64_t index = spread[ch[2 * j]] | spread[ch[2 * j + 1]] << 1 | spread[ch[16 + 2 * j]] << 2 |
                               spread[ch[16 + 2 * j + 1]] << 3;
        uint32_t* row = cell + TILE * ((flip & 2) ? 7 - j : j);
        if (flip & 1)
            for (int i = 0; i < 8; ++i) row[7 - i] = colours[(index >> (8 * i)) & 15];
        else
            for (int i = 0; i < 8; ++i) row[i] = colours[(index >> (8 * i)) & 15];
    }
}

// Draws tile `n` of the archetype's tile map into `px`: each of its sixteen
// characters covers its own 8x8 cell, so every pixel is written.
void draw_tile(uint32_t* px, int archetype, size_t n, const uint32_t table[256]) {
    const unsigned char* def = tisdata.data() + 32 * n;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const unsigned e = def[8 * y + 2 * x] | (unsigned(def[8 * y + 2 * x + 1]) << 8);
            draw_character(px, adjusted_character(archetype, e & 0x3FF), (e >> 10) & 7, (e >> 14) & 3, 8 * x, 8 * y,
                           table);
        }
}

}  // namespace

void tileset_gentiles_vectordata(int archetype, WorkQueue& encoders) {
    import_archetype_progress(archetype, "Generating PNG tiles...");
    const size_t count = tisdata.size() / 32;
    // A folder made here holds no earlier images (the import's is, in its
    // fresh staging folder): nothing to remove before each file is written.
    const bool fresh_folder = CreateFolder(tileset_folder_path(archetype));

    // Tiles of one definition are one picture: each picture is drawn and
    // encoded once, and its bytes go to the file of every tile that has it.
    // `pictures` holds the first tile of each definition, in tile order;
    // `next_same[n]` is the next tile with tile n's definition, or `count`.
    std::vector<size_t> pictures;
    auto next_same = std::make_shared<std::vector<size_t>>(count, count);
    {
        std::unordered_map<std::string_view, size_t> last_of;
        last_of.reserve(count);
        for (size_t n = 0; n < count; ++n) {
            const std::string_view definition(reinterpret_cast<const char*>(tisdata.data()) + 32 * n, 32);
            const auto [it, added] = last_of.try_emplace(definition, n);
            if (added) {
                pictures.push_back(n);
            } else {
                (*next_same)[it->second] = n;
                it->second = n;
            }
        }
    }

    // The pictures are drawn here, on the engine thread, a job's worth at a
    // time into a buffer of the job's own; the encoders then write the files
    // while the import goes on, and the ledger counts each one in tile order
    // once its outcome is known. Small buffers come from the heap's free
    // blocks, warm in the cache, where one buffer for the whole archetype
    // would be fresh pages each time.
    uint32_t table[256];
    build_tile_colour_table(paldata, table);
    auto paths = std::make_shared<std::vector<std::string>>(count);
    for (size_t n = 0; n < count; ++n) (*paths)[n] = tile_image_path(archetype, static_cast<int>(n));
    auto written = std::make_shared<std::vector<char>>(count, 0);
    for (size_t first = 0; first < pictures.size(); first += TILES_PER_JOB) {
        std::vector<size_t> tiles(pictures.begin() + ptrdiff_t(first),
                                  pictures.begin() + ptrdiff_t(std::min(pictures.size(), first + TILES_PER_JOB)));
        std::shared_ptr<uint32_t[]> pixels(new uint32_t[tiles.size() * TILE_PIXELS]);
        for (size_t i = 0; i < tiles.size(); ++i) draw_tile(pixels.get() + i * TILE_PIXELS, archetype, tiles[i], table);
        encoders.add([pixels, tiles = std::move(tiles), paths, written, next_same, fresh_folder, count] {
            std::vector<unsigned char> bytes;
            for (size_t i = 0; i < tiles.size(); ++i) {
                // Thousands of tiny images: the fastest zlib level makes them
                // hardly any larger and the import several times faster than
                // the best compression.
                const bool encoded = pngfile_encode_bytes(bytes, pixels.get() + i * TILE_PIXELS, TILE, TILE, TILE,
                                                          true, PNGFILE_FASTEST);
                for (size_t n = tiles[i]; n < count; n = (*next_same)[n]) {
                    if (!fresh_folder) import_remove_old_file((*paths)[n]);
                    (*written)[n] = encoded && pngfile_write_bytes((*paths)[n], bytes);
                }
            }
        });
    }
    for (size_t n = 0; n < count; ++n) import_note_when_known(ImportFileKind::Tile, (*paths)[n], written, n);
}

void tileset_gentiles_vectordata(int archetype) {
    const bool held = import_notes_held();
    import_hold_notes();
    {
        WorkQueue encoders;
        tileset_gentiles_vectordata(archetype, encoders);
        encoders.wait();
    }
    if (!held) import_release_notes();
}
