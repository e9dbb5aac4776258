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

#include <cstdint>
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

void tileset_gentiles_vectordata(int archetype) {
    import_archetype_progress(archetype, "Generating PNG tiles...");
    const size_t count = tisdata.size() / 32;
    CreateFolder(tileset_folder_path(archetype));

    // Every tile is drawn first, on this thread; the files are then encoded
    // and written by the worker threads, and counted here in tile order, so
    // the ledger reads as if they had been written one after another.
    uint32_t table[256];
    build_tile_colour_table(paldata, table);
    const uint32_t mask = mask_colour();
    std::vector<uint32_t> pixels(count * TILE * TILE, mask);
    for (size_t n = 0; n < count; ++n) {
        const unsigned char* def = tisdata.data() + 32 * n;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const unsigned e = def[8 * y + 2 * x] | (unsigned(def[8 * y + 2 * x + 1]) << 8);
                draw_character(pixels.data() + n * TILE * TILE, adjusted_character(archetype, e & 0x3FF),
                               (e >> 10) & 7, (e >> 14) & 3, 8 * x, 8 * y, table);
            }
    }
    std::vector<std::string> paths(count);
    for (size_t n = 0; n < count; ++n) paths[n] = tile_image_path(archetype, static_cast<int>(n));
    std::vector<char> written(count, 0);
    run_in_parallel(count, 8, [&](size_t n) {
        // Thousands of tiny images: the fastest zlib level makes them hardly
        // any larger and the import several times faster than the best
        // compression.
        import_remove_old_file(paths[n]);
        written[n] = pngfile_encode(paths[n], pixels.data() + n * TILE * TILE, TILE, TILE, TILE, true, PNGFILE_FASTEST);
    });
    for (size_t n = 0; n < count; ++n) {
        if (written[n])
            import_note_written(ImportFileKind::Tile);
        else
            import_note_failed_write(paths[n]);
    }
}
