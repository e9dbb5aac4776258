// The banana map: which 8x8 cells of the level hold a banana (from the
// level's data), drawn with a wave of animation frames.
#include "level/classes.h"

#include "base/functions.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "level/picture_cache.h"

#include <allegro.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The animation frames are the banana sprite images 0x1928, 0x192C, ... 0x1944.
const char* const BANANA_SPRITE_PREFIX = "0@";
constexpr int FIRST_BANANA_SPRITE = 0x1928, BANANA_SPRITE_STEP = 4;

}  // namespace

CBananaMap::CBananaMap(const LevelData& level)
    : bmp(create_bitmap_ex(32, 320, 288)), banana_bmps{}, slots(nullptr), groupset(level.banana_group_set),
      w(level.pixel_width()), h(level.pixel_height()), global_bimg_counter(0), groups_cut(level.groups_cut),
      first_cut_x(level.first_cut_x), first_cut_y(level.first_cut_y) {
    load_frames();
    const int n = columns() * rows();
    if (n > 0) slots = new CBananaSlot[n];
    for (int i = 0; i < n && size_t(i) < level.banana_cells.size(); ++i)
        slots[i].status = level.banana_cells[size_t(i)] != 0;
}

CBananaMap::~CBananaMap() {
    delete[] slots;
    if (bmp) destroy_bitmap(bmp);
    for (BITMAP* b : banana_bmps)
        if (b) destroy_bitmap(b);
}

void CBananaMap::load_frames() {
    const int mask = int(mask_colour());
    std::vector<std::string> files;
    for (int i = 0; i < NUM_BANANA_FRAMES; ++i) {
        banana_bmps[i] = create_bitmap_ex(32, 16, 16);
        files.push_back(sprite_image_path(BANANA_SPRITE_PREFIX, FIRST_BANANA_SPRITE + BANANA_SPRITE_STEP * i));
    }
    // The same sprite files give the same frames for every level of the run.
    static PictureCache* cut_frames = new PictureCache;
    if (cut_frames->take(files, banana_bmps, NUM_BANANA_FRAMES)) return;

    BITMAP* scratch = create_bitmap_ex(32, 16, 16);
    bool reported = false;
    for (int i = 0; i < NUM_BANANA_FRAMES; ++i) {
        if (!banana_bmps[i]) continue;
        clear_to_color(banana_bmps[i], mask);
        BITMAP* img = pngfile_load(files[size_t(i)]);
        if (!img) {
            // One note for the set: the frames that are missing stay empty.
            if (!reported)
                notes.push_back(error_notice(files[size_t(i)] +
                                                 "\n\nBananas will be drawn without this animation frame.",
                                             "Error loading a PNG image!"));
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
    // Kept with a frame missing too: the box is not shown again until the
    // files change.
    cut_frames->keep(files, banana_bmps, NUM_BANANA_FRAMES);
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

    for (int xx = 0; xx < 34; ++xx) {
        const int cx = stx + xx;
        if (cx < 0) continue;
        if (cx >= columns()) break;
        // Each column from the bottom up, so a banana covers the one below it.
        // Cells below the level have none: a row past the end of a column
        // would be the next column's top.
        for (int yy = 29; yy >= 0; --yy) {
            const int cy = sty + yy;
            if (cy < 0 || cy >= col_len) continue;
            const int bn = cx * col_len + cy;
            if (!slots[bn].status) continue;
            BITMAP* frame = banana_bmps[(cx + cy + global_bimg_counter) % NUM_BANANA_FRAMES];
            if (frame) masked_blit(frame, dest, 0, 0, xx * 8 + spx, yy * 8 + spy, 16, 16);
        }
    }
}
