#include "level/tile_images.h"

#include "base/functions.h"
#include "level/classes.h"

#include <allegro.h>
#include <loadpng.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

constexpr int TILE = 32;
constexpr unsigned MAX_WORKERS = 8;

struct Decoded {
    bool ok = false;
    uint32_t px[TILE * TILE];
};

void copy_into(BITMAP* bmp, const uint32_t* px) {
    for (int y = 0; y < TILE; ++y) std::memcpy(bmp->line[y], px + y * TILE, TILE * 4);
}

// The slow, exact path: load_png, with its message on failure.
void load_with_loadpng(const std::string& path, BITMAP* bmp) {
    BITMAP* img = load_png(path.c_str(), nullptr);
    if (!img) {
        Error_Message(path, "Error loading a PNG image!");
        return;
    }
    blit(img, bmp, 0, 0, 0, 0, TILE, TILE);
    destroy_bitmap(img);
}

}  // namespace

bool decode_tile_png(const std::string& path, unsigned* out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    const png_uint_32 source = img.format;
    // Only 8-bit truecolour in sRGB is decoded here; palettes, grey levels,
    // 16-bit samples and other colour spaces take the exact path.
    const bool usual = (source & PNG_FORMAT_FLAG_COLOR) && !(source & PNG_FORMAT_FLAG_COLORMAP) &&
                       !(source & PNG_FORMAT_FLAG_LINEAR) && !(img.flags & PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB) &&
                       img.width > 0 && img.height > 0 && img.width <= 4096 && img.height <= 4096;
    if (!usual) {
        png_image_free(&img);
        return false;
    }
    const bool alpha = (source & PNG_FORMAT_FLAG_ALPHA) != 0;
    img.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: our 0xAARRGGBB pixels
    std::vector<uint32_t> all(size_t(img.width) * img.height);
    if (!png_image_finish_read(&img, nullptr, all.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    // The mask colour stands where the image does not reach; a picture
    // without alpha carries alpha 0, as load_png gives it.
    const uint32_t mask = 0x00FF00FFu;
    const int w = int(std::min<png_uint_32>(img.width, TILE)), h = int(std::min<png_uint_32>(img.height, TILE));
    for (int y = 0; y < TILE; ++y)
        for (int x = 0; x < TILE; ++x) {
            uint32_t c = mask;
            if (x < w && y < h) {
                c = all[size_t(y) * img.width + size_t(x)];
                if (!alpha) c &= 0x00FFFFFFu;
            }
            out[y * TILE + x] = c;
        }
    return true;
}

void load_tile_images(const std::vector<std::string>& paths, const std::vector<BITMAP*>& bitmaps) {
    const size_t n = std::min(paths.size(), bitmaps.size());
    if (n == 0) return;
    std::vector<Decoded> decoded(n);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;)
            decoded[i].ok = decode_tile_png(paths[i], reinterpret_cast<unsigned*>(decoded[i].px));
    };
    unsigned workers = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), MAX_WORKERS);
    workers = unsigned(std::min<size_t>(workers, (n + 15) / 16));
    std::vector<std::thread> pool;
    for (unsigned k = 1; k < workers; ++k) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();

    const int mask = int(level_mask_colour());
    for (size_t i = 0; i < n; ++i) {
        BITMAP* bmp = bitmaps[i];
        if (!bmp) continue;
        if (decoded[i].ok) {
            copy_into(bmp, decoded[i].px);
            continue;
        }
        // A tile whose image cannot be read stays transparent.
        clear_to_color(bmp, mask);
        load_with_loadpng(paths[i], bmp);
    }
}
