// The level's ground for the player character (Play Mode), read from the same
// physics images that the overlay draws over the tiles: what is shown as
// solid is solid. Each pixel of a physics image is classed by its colour.
#pragma once

#include "objects/play_field.h"

#include <cstdint>
#include <vector>

struct BITMAP;
struct LevelData;

// The colours of the installed physics picture (tools/assetgen draws it
// with these), as 0xRRGGBB.
namespace physics_colour {
constexpr uint32_t GROUND = 0x289628, SURFACE = 0x8CFF78;
constexpr uint32_t CEILING = 0x962828, CEILING_EDGE = 0xFF786E;
constexpr uint32_t WALL = 0x2846AA, WALL_EDGE = 0x78AAFF;
constexpr uint32_t PLATFORM = 0xE6C828, PLATFORM_ARROW = 0x967814;
constexpr uint32_t HAZARD = 0xE65A14;
constexpr uint32_t WATER = 0x1E50AA, WATER_EDGE = 0x78C8FF;
constexpr uint32_t UNKNOWN_DARK = 0x181818, UNKNOWN_LIGHT = 0x303030;
}  // namespace physics_colour

// The ground a pixel of the colour 0xRRGGBB stands for: the platform bar is
// one-way, spikes are a hazard, water is water; the mask colour, black (no
// picture), the platform's arrow and the grey checker of a value without a
// known meaning are empty; every other colour is solid.
Ground ground_of_colour(uint32_t rgb);

class LevelPhysics : public PlayField {
public:
    // The ground of `level`'s blocks through its tiles' physics values and
    // the 128 physics images `images` (16 x 32, as the tile set cut them);
    // `level` must outlive this. Tiles after `last_overlaid_tile` show no
    // physics overlay and are empty.
    LevelPhysics(const LevelData& level, BITMAP* const* images, int last_overlaid_tile);

    Ground at(int px, int py) const override;
    int width() const override { return w_; }
    int height() const override { return h_; }

private:
    const LevelData& level_;
    int last_tile_ = 0;
    int w_ = 0, h_ = 0;
    std::vector<Ground> images_;  // 128 images of 16 x 32, row by row
};
