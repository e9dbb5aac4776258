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
// Lines at full strength, the body of each shape only faintly tinted (the
// overlay adds them to the art).
constexpr uint32_t SURFACE = 0x46FF5A, GROUND = 0x000C04;
constexpr uint32_t CEILING_EDGE = 0xFF4646, CEILING = 0x0C0002;
constexpr uint32_t WALL_EDGE = 0x5096FF, WALL = 0x00040C;
constexpr uint32_t PLATFORM = 0xFFE100, PLATFORM_TINT = 0x0A0800, PLATFORM_ARROW = 0xC8AA00;
constexpr uint32_t HAZARD = 0xFF7800, HAZARD_TINT = 0x0E0500;
constexpr uint32_t WATER_EDGE = 0x00D2FF, WATER = 0x000810;
constexpr uint32_t UNKNOWN_DARK = 0x080808, UNKNOWN_LIGHT = 0x181818;
}  // namespace physics_colour

// The ground a pixel of the colour 0xRRGGBB stands for: the platform bar
// (both its rows) is one-way, spikes are a hazard, water is water; the mask colour, black (no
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
