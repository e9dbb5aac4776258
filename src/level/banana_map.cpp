// The banana map: which 8x8 cells of the level hold a banana, filled from the
// group placements of the level file and the patterns of the group set file,
// and drawn with a wave of animation frames.
#include "level/classes.h"

#include "base/functions.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "base/variables.h"
#include "bfar/BFAR.h"
#include "platform/window.h"

#include <allegro.h>

#include <string>

namespace {

// The animation frames are the banana sprite images 0x1928, 0x192C, ... 0x1944.
const char* const BANANA_SPRITE_PREFIX = "0@";
constexpr int FIRST_BANANA_SPRITE = 0x1928, BANANA_SPRITE_STEP = 4;

const char* const LEVEL_FILE_ERROR = "Level File Error";

}  // namespace

CBananaMap::CBananaMap(int level_width, int level_height)
    : bmp(create_bitmap_ex(32, 320, 288)), banana_bmps{}, slots(nullptr), groupset(0),
      w(level_width > 0 ? level_width : 0), h(level_height > 0 ? level_height : 0),
      global_bimg_counter(0) {
    load_frames();

    groupset = int(BFAR_get_int(2));
    const int bx = int(BFAR_get_int(4));
    const int by = int(BFAR_get_int(4));

    const int n = columns() * rows();
    if (n > 0) slots = new CBananaSlot[n];

    unsigned long offsets[NUM_BANANA_GROUPS] = {};
    // The group set file stays open in slot 1 while the records are read.
    const bool have_groups = index_groups(offsets);
    bool overflow_reported = false;

    for (;;) {
        BFAR_switch(BFAR_SLOT_LEVEL);
        if (BFAR_get_bool()) {
            show_message_box("Banana placement mode 1 is not supported yet.", LEVEL_FILE_ERROR, MB_OK | MB_ICONWARNING);
            continue;
        }
        const int group = int(BFAR_get_int(7));
        if (group == 0) break;
        const int px = int(BFAR_get_int(bx));
        const int py = int(BFAR_get_int(by));
        if (have_groups) place_group(offsets[group], px, py, &overflow_reported);
    }

    if (have_groups) BFAR_close(BFAR_SLOT_BANANA_GROUPS);
    BFAR_switch(BFAR_SLOT_LEVEL);
}

CBananaMap::~CBananaMap() {
    delete[] slots;
    if (bmp) destroy_bitmap(bmp);
    for (BITMAP* b : banana_bmps)
        if (b) destroy_bitmap(b);
}

void CBananaMap::load_frames() {
    const int mask = int(mask_colour());
    BITMAP* scratch = create_bitmap_ex(32, 16, 16);
    bool reported = false;
    for (int i = 0; i < NUM_BANANA_FRAMES; ++i) {
        banana_bmps[i] = create_bitmap_ex(32, 16, 16);
        if (!banana_bmps[i]) continue;
        clear_to_color(banana_bmps[i], mask);
        const std::string file = sprite_image_path(BANANA_SPRITE_PREFIX, FIRST_BANANA_SPRITE + BANANA_SPRITE_STEP * i);
        BITMAP* img = pngfile_load(file);
        if (!img) {
            // One box for the set: the frames that are missing stay empty.
            if (!reported)
                Error_Message(file + "\n\nBananas will be drawn without this animation frame.",
                              "Error loading a PNG image!");
            reported = true;
            continue;
        }
        if (scratch) {
            clear_to_color(scratch, mask);
            blit(img, scratch, 120, 119, 0, 0, 16, 16);
            draw_sprite_h_flip(banana_bmps[i], scratch, 0, 0);
        }
        destroy_bitmap(img);
    }
    if (scratch) destroy_bitmap(scratch);
}

// Notes the bit position of every group in the group set file, which is left
// open in slot 1. False (after the open's own message) when it cannot be read.
bool CBananaMap::index_groups(unsigned long offsets[NUM_BANANA_GROUPS]) {
    const bool opened = BFAR_open(BANANA_GROUP_SET_FILE, BFAR_SLOT_BANANA_GROUPS, BFAR_READ) != 0;
    if (opened) {
        BFAR_switch(BFAR_SLOT_BANANA_GROUPS);
        for (int g = 1; g < NUM_BANANA_GROUPS; ++g) {
            offsets[g] = BFAR_getcounter();
            const unsigned long c = BFAR_get_int(8);
            const unsigned long r = BFAR_get_int(8);
            BFAR_setcounter(BFAR_getcounter() + c * r);
        }
    }
    BFAR_switch(BFAR_SLOT_LEVEL);
    return opened;
}

// ORs one group's cells into the slots, its top-left cell at (x, y). Within a
// group column the bits run from the bottom row up; the slot index is linear,
// so a group passing the bottom of a column goes on at the top of the next.
void CBananaMap::place_group(unsigned long offset, int x, int y, bool* overflow_reported) {
    BFAR_switch(BFAR_SLOT_BANANA_GROUPS);
    BFAR_setcounter(offset);
    const int c_count = int(BFAR_get_int(8));
    const int r_count = int(BFAR_get_int(8));
    const long n = long(columns()) * rows();
    bool outside = false;
    for (int c = 0; c < c_count; ++c) {
        for (int k = 0; k < r_count; ++k) {
            const bool bit = BFAR_get_bool();
            const long bn = long(x + c) * rows() + (y + r_count - 1 - k);
            if (bn < 0 || bn >= n) {
                outside = outside || bit;
                continue;
            }
            if (bit) slots[bn].status = true;
        }
    }
    BFAR_switch(BFAR_SLOT_LEVEL);
    if (outside && !*overflow_reported) {
        *overflow_reported = true;
        show_message_box("A banana group placed at cell (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") reaches past the end of the level.\nIts bananas outside the level are "
                             "not shown.",
                         LEVEL_FILE_ERROR, MB_OK | MB_ICONWARNING);
    }
}

bool CBananaMap::banana_at(int cx, int cy) const {
    if (cx < 0 || cy < 0 || cx >= columns() || cy >= rows()) return false;
    return slots[cx * rows() + cy].status;
}

void CBananaMap::Draw(int x, int y, BITMAP* dest) {
    if (!dest || !slots) return;
    if (x > w - 256) x = w - 256;
    if (y > h - 224) y = h - 224;
    if (x < 0) x = 0;
    if (y < 0) y = 0;

    // Start one cell before the view so that a banana just left of or above
    // it still shows the part that reaches in.
    const int stx = x / 8 - 1, sty = y / 8 - 1;
    const int spx = -8 - (x % 8), spy = -8 - (y % 8);
    const int col_len = rows();
    const int n = columns() * col_len;

    for (int xx = 0; xx < 34; ++xx) {
        const int cx = stx + xx;
        if (cx < 0) continue;
        // Each column from the bottom up, so a banana covers the one below it.
        for (int yy = 29; yy >= 0; --yy) {
            const int cy = sty + yy;
            if (cy < 0) continue;
            const int bn = cx * col_len + cy;
            if (bn > n - 1 || !slots[bn].status) continue;
            BITMAP* frame = banana_bmps[(cx + cy + global_bimg_counter) % NUM_BANANA_FRAMES];
            if (frame) masked_blit(frame, dest, 0, 0, xx * 8 + spx, yy * 8 + spy, 16, 16);
        }
    }
}
