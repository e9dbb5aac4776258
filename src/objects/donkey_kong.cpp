// The player character's motion model and its debug drawing.
#include "objects/objects.h"

#include "base/variables.h"
#include "frame/controls.h"

#include <allegro.h>

namespace {

// Pixel of a fixed-point coordinate (arithmetic shift: rounds down).
inline int pixel_of(int32_t v) { return v >> 8; }

// A standing character has its origin at pixel 337, so its hitbox ends at 337 - 35 + 34 - 1 = 335,
// one row above this one.
constexpr int floor_row = 336;  // the row just below the hitbox of a standing character
constexpr int side_limit = 256;

}  // namespace

// Starts at pixel 64 on both axes (0x4000 / 256) with no speed, so without a field the character
// first falls to the fixed floor. testbeta is owned here and may be null if the bitmap could not
// be created.
CDonkeyKong::CDonkeyKong()
    : testbeta(create_bitmap(256, 256)), fliphoriz(false), jumpbuttonstate(0), jumpadd(0) {
    // Allegro does not clear a new bitmap, so its pixels are undefined until this.
    if (testbeta) clear_to_color(testbeta, 0);
    TYPE_ID = OBJECT_DONKEY_KONG;
    x = 0x4000;
    xspeed = 0;
    xtarget = 0;
    xvelocity = 0;
    xaccel = 3;
    xdrag = 0;
    y = 0x4000;
    yspeed = 0;
    ytarget = 0x800;
    yvelocity = 0;
    yaccel = 5;
    ydrag = 0;
}

CDonkeyKong::~CDonkeyKong() {
    if (testbeta) destroy_bitmap(testbeta);
}

// Runs one tick in a fixed order: keys set the target speed and the jump, the horizontal speed is
// eased, gravity is added, and then the position moves, either in the field or against the fixed
// floor and limits.
void CDonkeyKong::Process() {
    const ControlsSnapshot& in = controls();
    const bool was_facing_left = fliphoriz;
    xtarget = 0;
    if (in.down(Action::run_right)) { xtarget = 768; fliphoriz = false; }
    if (in.down(Action::walk_right)) { xtarget = 512; fliphoriz = false; }

    const bool jump_down = in.down(Action::jump);
    // 0 is up, 1 the tick of the press, 2 held, 3 the tick of the release. State 1 lasts a single
    // tick, so a held key cannot start another jump.
    switch (jumpbuttonstate) {
        case 0: jumpbuttonstate = jump_down ? 1 : 0; break;
        case 1: jumpbuttonstate = jump_down ? 2 : 3; break;
        case 2: jumpbuttonstate = jump_down ? 2 : 3; break;
        case 3: jumpbuttonstate = jump_down ? 1 : 0; break;
        default: break;
    }
    // jumpadd stays 1 until a landing clears it, which blocks a second jump in the air.
    if (jumpbuttonstate == 1 && jumpadd == 0) {
        yspeed = -1792;
        jumpadd = 1;
    }

    // These tests come after the ones for the right, so left wins when both directions are down.
    if (in.down(Action::walk_left)) { xtarget = -512; fliphoriz = true; }
    if (in.down(Action::run_left)) { xtarget = -768; fliphoriz = true; }
    // xaccel is a shift: 3 closes an eighth of the gap per tick, 6 a sixty-fourth. The choice
    // lasts until the other key is pressed.
    if (in.down(Action::easing_quick)) xaccel = 3;
    if (in.down(Action::easing_slow)) xaccel = 6;

    // Ease the speed towards the target; rising speeds are eased on the
    // negated values so the step rounds up in magnitude both ways.
    if (xtarget > xspeed) {
        // From 0 towards 512 with xaccel 3, -512 >> 3 gives a step of 64. A gap of 7 still moves
        // by 1, where a plain 7 >> 3 would be 0 and the speed would never reach its target.
        xspeed = -xspeed;
        xtarget = -xtarget;
        xspeed = xspeed + ((xdrag + xtarget - xspeed) >> xaccel);
        xvelocity = -((xtarget - xspeed) >> xaccel);
        xspeed = -xspeed;
        xtarget = -xtarget;
    } else {
        xvelocity = (xdrag + xtarget - xspeed) >> xaccel;
        xspeed = xspeed + xvelocity;
    }
    // Gravity must be added first, because move_in_field turns yspeed into movement. It is also
    // told of a turn, since mirroring shifts the hitbox by 6 pixels and could push it into a wall.
    if (field_) {
        yspeed += (jumpbuttonstate == 1 || jumpbuttonstate == 2) ? 72 : 112;
        move_in_field(fliphoriz != was_facing_left);
        return;
    }
    x = x + xspeed;

    // With the key held, a jump from -1792 rises for 24 ticks; released after the first tick, it
    // rises for 16.
    yspeed += (jumpbuttonstate == 1 || jumpbuttonstate == 2) ? 72 : 112;
    y = y + yspeed;

    // The limits apply to the origin, not the hitbox, which may reach past them.
    if (pixel_of(x) < 0) {
        xspeed = 0;
        x = 0;
    } else if (pixel_of(x) > side_limit) {
        xspeed = 0;
        x = side_limit * 256;
    }

    // Leaving 768 in yspeed carries a standing character over 3 pixels down on the next tick, so
    // this test fires again and keeps it at pixel 337.
    if (pixel_of(y) + hitbox_y + hitbox_h > floor_row) {
        yspeed = 768;
        jumpadd = 0;
        y = (floor_row + 1) * 256;
    }
}

void CDonkeyKong::draw_overlay(BITMAP* bmp) {
    FONT* red = MicroCounterFontRed;
    FONT* blue = MicroCounterFontBlue;
    FONT* green = MicroCounterFontGreen;
    // Unsigned values keep the shift below from copying the sign: -256 prints as FFFFFF, six
    // digits, not eight.
    const unsigned ux = uint32_t(x), uy = uint32_t(y);
    // The twelve values stand side by side: each format repeats the layout of
    // the texts before it in spaces and "!".
    if (red) {
        // The mask keeps negative speeds to four digits, such as FE00 for -512, so the columns
        // stay aligned.
        textprintf_ex(bmp, red, 1, 7, 0, -1, "X:!%04X", unsigned(xspeed) & 0xFFFF);
        textprintf_ex(bmp, red, 1, 7, 0, -1, " !!    !%04X", unsigned(xtarget) & 0xFFFF);
        textprintf_ex(bmp, red, 1, 7, 0, -1, " !!    !    !%04X", unsigned(xvelocity) & 0xFFFF);
        textprintf_ex(bmp, red, 1, 7, 0, -1, " !!    !    !    !%06X.", ux >> 8);
        textprintf_ex(bmp, red, 1, 7, 0, -1, " !!    !    !    !      !%02X", ux & 0xFF);
    }
    if (blue) {
        textprintf_ex(bmp, blue, 1, 7, 0, -1, " !!    !    !    !      !  !Y:!%04X", unsigned(yspeed) & 0xFFFF);
        textprintf_ex(bmp, blue, 1, 7, 0, -1, " !!    !    !    !      !  ! !!    !%04X",
                      unsigned(ytarget) & 0xFFFF);
        textprintf_ex(bmp, blue, 1, 7, 0, -1, " !!    !    !    !      !  ! !!    !    !%04X",
                      unsigned(yvelocity) & 0xFFFF);
        textprintf_ex(bmp, blue, 1, 7, 0, -1, " !!    !    !    !      !  ! !!    !    !    !%06X.", uy >> 8);
        textprintf_ex(bmp, blue, 1, 7, 0, -1, " !!    !    !    !      !  ! !!    !    !    !      !%02X",
                      uy & 0xFF);
    }
    if (green) {
        // Shows the easing as a fraction, 1/08 for xaccel 3 and 1/64 for 6.
        textprintf_ex(bmp, green, 1, 7, 0, -1,
                      " !!    !    !    !      !  ! !!    !    !    !      !  !1/%02i",
                      int((1u << (xaccel & 31)) & 0xFF));
        textprintf_ex(bmp, green, 1, 7, 0, -1,
                      " !!    !    !    !      !  ! !!    !    !    !      !  !    !%04X", 8);
    }
}

void CDonkeyKong::draw_speed_meter(BITMAP* bmp) {
    // One column stands for 16 speed units, so the marks at each 0x100 are 16 columns, or one
    // pixel per tick, apart.
    const int meterscale = 4, meterx = 128, metery = 13, metermarky = 3;
    const int white = makeacol32(255, 255, 255, 0);
    line(bmp, meterx - (0x800 >> meterscale), metery, meterx + (0x800 >> meterscale) - 1, metery, white);
    for (int v = 0x700; v >= 0x100; v -= 0x100)
        line(bmp, meterx - (v >> meterscale), metery, meterx - (v >> meterscale), metery + metermarky, white);
    line(bmp, meterx, metery, meterx, metery + metermarky + 1, white);
    for (int v = 0x100; v <= 0x700; v += 0x100)
        line(bmp, meterx + (v >> meterscale), metery, meterx + (v >> meterscale), metery + metermarky, white);

    const int top = metery + metermarky + 1, bottom = metery + 2 * metermarky;
    // The speed is drawn last and covers the target's line once both are equal.
    const int32_t values[3] = {xtarget, xvelocity, xspeed};
    const int colours[3] = {makeacol32(127, 0, 0, 0), makeacol32(255, 127, 127, 0), makeacol32(255, 0, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        const int col = meterx + (values[i] >> meterscale);
        line(bmp, col, top, col, bottom, colours[i]);
    }
}

void CDonkeyKong::Draw(int xscreen, int yscreen, BITMAP* bmp) {
    if (!bmp) return;
    draw_overlay(bmp);
    draw_speed_meter(bmp);
    DrawFigure(xscreen, yscreen, bmp);
}

// The hitbox and the origin marker.
void CDonkeyKong::DrawFigure(int xscreen, int yscreen, BITMAP* bmp) {
    if (!bmp) return;
    const int X = pixel_of(x) - xscreen;
    const int Y = pixel_of(y) - yscreen;

    const int white = makeacol32(255, 255, 255, 0);
    // Facing right the box spans X - 15 to X + 8, facing left X - 9 to X + 14. This must agree
    // with box_at, which the collision tests use.
    if (!fliphoriz)
        rect(bmp, X + hitbox_x, Y + hitbox_y, X + hitbox_x + hitbox_w - 1, Y + hitbox_y + hitbox_h - 1, white);
    else
        rect(bmp, X - hitbox_x - 1, Y + hitbox_y, X - hitbox_x - hitbox_w, Y + hitbox_y + hitbox_h - 1, white);

    // The four pixels meet at the point the hitbox is mirrored about.
    putpixel(bmp, X - 1, Y - 1, makeacol32(255, 0, 0, 0));
    putpixel(bmp, X, Y - 1, makeacol32(0, 255, 0, 0));
    putpixel(bmp, X - 1, Y, makeacol32(0, 0, 255, 0));
    putpixel(bmp, X, Y, makeacol32(255, 255, 0, 0));
}
