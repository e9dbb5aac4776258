// The player character in a play field: its motion model's speeds carried out
// pixel by pixel against the level's ground.
#include "objects/objects.h"

namespace {

// A step up of at most this many pixels per pixel walked is a slope (the
// steepest slope of the physics images climbs 2); more is a wall.
constexpr int MAX_STEP_UP = 3;
// Walking down a slope keeps the feet on it: ground at most this far below
// after the tick's walk is stepped down to.
constexpr int MAX_STEP_DOWN = 8;
// The speed a standing character keeps pressing down with, as on the fixed
// floor.
constexpr int32_t STANDING_YSPEED = 768;

}  // namespace

CDonkeyKong::Box CDonkeyKong::box_at(int px, int py, bool facing_left) {
    const int left = facing_left ? px - hitbox_x - hitbox_w : px + hitbox_x;
    return {left, py + hitbox_y, left + hitbox_w - 1, py + hitbox_y + hitbox_h - 1};
}

void CDonkeyKong::enter_field(const PlayField* field, int start_x, int start_y) {
    field_ = field;
    start_x_ = start_x;
    start_y_ = start_y;
    restarts_ = 0;
    if (field_) {
        start_again();
        restarts_ = 0;
    }
}

void CDonkeyKong::start_again() {
    x = start_x_ * 256;
    y = start_y_ * 256;
    xspeed = xvelocity = 0;
    yspeed = yvelocity = 0;
    jumpadd = 0;
    ++restarts_;
}

bool CDonkeyKong::blocked(int px, int py) const {
    const Box b = box_at(px, py, fliphoriz);
    for (int row = b.top; row <= b.bottom; ++row)
        for (int col = b.left; col <= b.right; ++col)
            if (field_->at(col, row) == Ground::SOLID) return true;
    return false;
}

// The row below the hitbox holds solid ground, or the top of a one-way
// platform (a platform pixel with none above it).
bool CDonkeyKong::on_ground(int px, int py) const {
    const Box b = box_at(px, py, fliphoriz);
    const int feet = b.bottom + 1;
    for (int col = b.left; col <= b.right; ++col) {
        const Ground g = field_->at(col, feet);
        if (g == Ground::SOLID) return true;
        if (g == Ground::ONE_WAY && field_->at(col, feet - 1) != Ground::ONE_WAY) return true;
    }
    return false;
}

bool CDonkeyKong::touches(int px, int py, Ground g) const {
    const Box b = box_at(px, py, fliphoriz);
    for (int row = b.top; row <= b.bottom; ++row)
        for (int col = b.left; col <= b.right; ++col)
            if (field_->at(col, row) == g) return true;
    return false;
}

void CDonkeyKong::move_in_field(bool turned) {
    int px = x >> 8, py = y >> 8;
    const bool grounded = on_ground(px, py);

    // The hitbox is drawn mirrored when the character faces left; a turn
    // that would put it into a wall keeps it where it was.
    if (turned && blocked(px, py)) {
        const int shift = box_at(px, py, !fliphoriz).left - box_at(px, py, fliphoriz).left;
        if (!blocked(px + shift, py)) {
            px += shift;
            x += shift * 256;
        }
    }

    // Across: pixel by pixel, up slopes, stopped by walls.
    const int32_t wanted_x = x + xspeed;
    const int target_px = wanted_x >> 8;
    bool wall = false;
    while (px != target_px) {
        const int dx = target_px > px ? 1 : -1;
        int up = 0;
        while (up <= MAX_STEP_UP && blocked(px + dx, py - up)) ++up;
        if (up > MAX_STEP_UP) {
            wall = true;
            x = px * 256 + (dx > 0 ? 255 : 0);
            xspeed = 0;
            break;
        }
        px += dx;
        py -= up;
    }
    if (!wall) x = wanted_x;

    // Down a slope: the feet follow the ground unless the character jumps.
    if (grounded && yspeed >= 0 && !on_ground(px, py)) {
        for (int down = 1; down <= MAX_STEP_DOWN; ++down) {
            if (blocked(px, py + down)) break;
            if (on_ground(px, py + down)) {
                py += down;
                break;
            }
        }
    }

    // Up and down: land on ground, bump the head on solid ground.
    const int32_t wanted_y = py * 256 + (y & 0xFF) + yspeed;
    const int target_py = wanted_y >> 8;
    bool landed = false, bumped = false;
    while (py != target_py && !landed && !bumped) {
        if (target_py > py) {
            if (on_ground(px, py))
                landed = true;
            else
                ++py;
        } else {
            const Box b = box_at(px, py, fliphoriz);
            for (int col = b.left; col <= b.right && !bumped; ++col)
                if (field_->at(col, b.top - 1) == Ground::SOLID) bumped = true;
            if (!bumped) --py;
        }
    }
    if (!landed && yspeed >= 0 && on_ground(px, py)) landed = true;
    if (landed) {
        y = py * 256;
        yspeed = STANDING_YSPEED;
        jumpadd = 0;
    } else if (bumped) {
        y = py * 256;
        yspeed = 0;
    } else {
        y = wanted_y;
    }

    // Below the level, in water or on a hazard: from the start again.
    if (box_at(px, py, fliphoriz).top >= field_->height() || touches(px, py, Ground::WATER) ||
        touches(px, py, Ground::HAZARD))
        start_again();
}
