// What the player character stands in when the level is played: the kind of
// ground at each pixel of the level. The level builds it from its physics;
// without one the character keeps the fixed floor and side limits.
#pragma once

#include <cstdint>

enum class Ground : uint8_t {
    EMPTY,
    SOLID,    // stands on it, walls stop it, heads bump on it
    ONE_WAY,  // a platform: lands on it from above, passes it from below and the sides
    WATER,    // the character starts again at the level's start
    HAZARD,   // likewise
};

class PlayField {
public:
    virtual ~PlayField() = default;
    // The ground at level pixel (px, py). Left and right of the level is
    // solid; above and below it is empty.
    virtual Ground at(int px, int py) const = 0;
    // The level's size in pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;
};
