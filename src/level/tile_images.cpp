#include "level/tile_images.h"

#include "base/functions.h"
#include "base/parallel.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "level/classes.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int TILE = 32;

struct Decoded {
    bool ok = false;
    PngPixels png;
};

// The picture's top-left 32 x 32 pixels over the mask colour.
void copy_into(BITMAP* bmp, const PngPixels& p, uint32_t mask) {
    const int w = std::min(p.w, TILE), h = std::min(p.h, TILE);
    for (int y = 0; y < TILE; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bmp->line[y]);
        int x = 0;
        if (y < h) {
            std::memcpy(row, p.px.data() + size_t(y) * size_t(p.w), size_t(w) * 4);
            x = w;
        }
        for (; x < TILE; ++x) row[x] = mask;
    }
}

}  // namespace

void load_tile_images(const std::vector<std::string>& paths, const std::vector<BITMAP*>& bitmaps) {
    const size_t n = std::min(paths.size(), bitmaps.size());
    if (n == 0) return;
    std::vector<Decoded> decoded(n);
    run_in_parallel(n, 16, [&](size_t i) { decoded[i].ok = pngfile_decode(paths[i], decoded[i].png); });

    const uint32_t mask = mask_colour();
    size_t failed = 0, first_failed = 0;
    for (size_t i = 0; i < n; ++i) {
        BITMAP* bmp = bitmaps[i];
        if (!bmp) continue;
        if (decoded[i].ok) {
            copy_into(bmp, decoded[i].png, mask);
            continue;
        }
        // A tile whose image cannot be read stays transparent.
        clear_to_color(bmp, int(mask));
        if (failed++ == 0) first_failed = i;
    }
    // One box for the set, however many files are damaged.
    if (failed == 1) Error_Message(paths[first_failed], "Error loading a PNG image!");
    if (failed > 1)
        Error_Message(paths[first_failed] + "\n\n" + std::to_string(failed) +
                          " tile images of this level could not be loaded, this one first; they are drawn "
                          "transparent.",
                      "Error loading a PNG image!");
}
