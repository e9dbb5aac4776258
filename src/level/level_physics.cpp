/*
 * Answers which kind of ground lies at a level pixel. The constructor classes the physics images
 * once through ground_of_colour; at then goes from the pixel to its 32 x 32 block, to one of the
 * tile's two physics values, and to a cell of that table. The bitmaps are needed only during
 * construction.
 */
#include "level/level_physics.h"

#include "base/resources.h"
#include "level/classes.h"
#include "level/level_data.h"

#include <allegro.h>

namespace {
constexpr int IMAGE_W = 16, IMAGE_H = 32;
}

Ground ground_of_colour(uint32_t rgb) {
    using namespace physics_colour;
    // Drops the top byte, so alpha does not affect the match.
    rgb &= 0xFFFFFF;
    if (rgb == (mask_colour() & 0xFFFFFF) || rgb == 0) return Ground::EMPTY;
    switch (rgb) {
        case PLATFORM:
        case PLATFORM_TINT: return Ground::ONE_WAY;
        case HAZARD:
        case HAZARD_TINT: return Ground::HAZARD;
        case WATER:
        case WATER_EDGE: return Ground::WATER;
        case PLATFORM_ARROW:
        case UNKNOWN_DARK:
        case UNKNOWN_LIGHT: return Ground::EMPTY;
        default: return Ground::SOLID;
    }
}

LevelPhysics::LevelPhysics(const LevelData& level, BITMAP* const* images, int last_overlaid_tile)
    : level_(level), last_tile_(last_overlaid_tile), w_(level.pixel_width()), h_(level.pixel_height()),
      images_(size_t(NUM_PHYS_IMAGES) * IMAGE_W * IMAGE_H, Ground::EMPTY) {
    if (!images) return;
    for (int k = 0; k < NUM_PHYS_IMAGES; ++k) {
        BITMAP* b = images[k];
        // A missing or undersized image keeps the EMPTY it was filled with.
        if (!b || b->w < IMAGE_W || b->h < IMAGE_H) continue;
        for (int y = 0; y < IMAGE_H; ++y)
            for (int x = 0; x < IMAGE_W; ++x)
                images_[(size_t(k) * IMAGE_H + y) * IMAGE_W + x] = ground_of_colour(uint32_t(getpixel(b, x, y)));
    }
}

Ground LevelPhysics::at(int px, int py) const {
    // The sides act as walls, while above and below the level is open.
    if (px < 0 || px >= w_) return Ground::SOLID;
    if (py < 0 || py >= h_) return Ground::EMPTY;
    const LevelBlock& block = level_.block(px / 32, py / 32);
    if (block.tile > last_tile_ || block.tile >= int(level_.physics.size())) return Ground::EMPTY;
    const std::array<uint8_t, 2>& phys = level_.physics[block.tile];
    // As the overlay draws it: a block mirrored left to right swaps its
    // halves and inverts their mirroring; top-to-bottom mirroring does not
    // apply to physics.
    const int half = (px % 32) / IMAGE_W;
    // Example: px % 32 = 5 in a mirrored block picks phys[1]; a value of 0x03 becomes 0x83, so
    // image 3 is read at column 15 - 5 = 10.
    int value = phys[block.hflip() ? 1 - half : half];
    if (block.hflip()) value ^= 0x80;
    const int k = value & 0x7F;
    const int lx = px % IMAGE_W;
    const int ix = (value & 0x80) ? IMAGE_W - 1 - lx : lx;
    return images_[(size_t(k) * IMAGE_H + py % 32) * IMAGE_W + ix];
}
