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
constexpr size_t TILES_PER_JOB = 8;

// Draws the 8x8 character `c` with sub-palette `p` and flip `flip` at (x0, y0)
// of the 32x32 tile `px` (rows of 32 pixels, as the engine's 32-bit bitmaps
// hold them). A character without graphics stays transparent.
void draw_character(uint32_t* px, long c, unsigned p, unsigned flip, int x0, int y0, const uint32_t table[256]) {
    if (c < 0 || static_cast<size_t>(32 * c + 31) >= gfxdata.size()) return;
    const unsigned char* ch = gfxdata.data() + 32 * c;
    for (int j = 0; j < 8; ++j) {
        uint32_t* row = px + TILE * (y0 + ((flip & 2) ? 7 - j : j));
        for (int i = 0; i < 8; ++i) {
            const int x = x0 + ((flip & 1) ? 7 - i : i);
            row[x] = table[p * 16 + planar_pixel(ch, i, j)];
        }
    }
}

}  // namespace

void tileset_gentiles_vectordata(int archetype, WorkQueue& encoders) {
    import_archetype_progress(archetype, "Generating PNG tiles...");
    const size_t count = tisdata.size() / 32;
    CreateFolder(tileset_folder_path(archetype));

    // Every tile is drawn here, on the engine thread; the encoders then write
    // the files while the import goes on, and the ledger counts each one in
    // tile order once its outcome is known.
    uint32_t table[256];
    build_tile_colour_table(paldata, table);
    auto pixels = std::make_shared<std::vector<uint32_t>>(count * TILE * TILE, mask_colour());
    for (size_t n = 0; n < count; ++n) {
        const unsigned char* def = tisdata.data() + 32 * n;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const unsigned e = def[8 * y + 2 * x] | (unsigned(def[8 * y + 2 * x + 1]) << 8);
                draw_character(pixels->data() + n * TILE * TILE, adjusted_character(archetype, e & 0x3FF),
                               (e >> 10) & 7, (e >> 14) & 3, 8 * x, 8 * y, table);
            }
    }
    auto paths = std::make_shared<std::vector<std::string>>(count);
    for (size_t n = 0; n < count; ++n) (*paths)[n] = tile_image_path(archetype, static_cast<int>(n));
    auto written = std::make_shared<std::vector<char>>(count, 0);
    for (size_t first = 0; first < count; first += TILES_PER_JOB)
        encoders.add([pixels, paths, written, first, last = std::min(count, first + TILES_PER_JOB)] {
            for (size_t n = first; n < last; ++n) {
                // Thousands of tiny images: the fastest zlib level makes them
                // hardly any larger and the import several times faster than
                // the best compression.
                import_remove_old_file((*paths)[n]);
                (*written)[n] = pngfile_encode((*paths)[n], pixels->data() + n * TILE * TILE, TILE, TILE, TILE, true,
                                               PNGFILE_FASTEST);
            }
        });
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
