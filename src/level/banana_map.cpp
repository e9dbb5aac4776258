// The banana map: which 8x8 cells of the level hold a banana, filled from the
// group placements of the level file and the patterns of the group set file,
// and drawn with a wave of animation frames.
#include "level/classes.h"

#include "base/functions.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "base/variables.h"
#include "bfar/BFAR.h"
#include "level/picture_cache.h"
#include "platform/window.h"
#include "rom/level_limits.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The animation frames are the banana sprite images 0x1928, 0x192C, ... 0x1944.
const char* const BANANA_SPRITE_PREFIX = "0@";
constexpr int FIRST_BANANA_SPRITE = 0x1928, BANANA_SPRITE_STEP = 4;

const char* const LEVEL_FILE_ERROR = "Level File Error";

}  // namespace

CBananaMap::CBananaMap(int level_width, int level_height)
    : bmp(create_bitmap_ex(32, 320, 288)), banana_bmps{}, slots(nullptr), groupset(0),
      w(level_width > 0 ? level_width : 0), h(level_height > 0 ? level_height : 0),
      global_bimg_counter(0), groups_cut(0), first_cut_x(0), first_cut_y(0) {
    load_frames();

    groupset = int(BFAR_get_int(2));
    const int bx = int(BFAR_get_int(4));
    const int by = int(BFAR_get_int(4));

    const int n = columns() * rows();
    if (n > 0) slots = new CBananaSlot[n];
    read_placements(bx, by);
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

namespace {

// The cells of the level as bits in slot order while the groups are placed:
// a group column is a few words, whatever the level's size.
using Bits = std::vector<uint64_t>;

uint64_t bits_at(const Bits& b, long at, int count) {
    const size_t word = size_t(at >> 6);
    const int shift = int(at & 63);
    uint64_t v = b[word] >> shift;
    if (shift && shift + count > 64) v |= b[word + 1] << (64 - shift);
    return count == 64 ? v : v & ((uint64_t(1) << count) - 1);
}

int ones(uint64_t v) { return __builtin_popcountll(v); }

// ORs `count` bits of `from` (from bit `at` on) into `to` from bit `pos` on;
// returns how many of them were set.
int or_bits(Bits& to, long pos, const Bits& from, long at, long count) {
    int set = 0;
    while (count > 0) {
        const int shift = int(pos & 63);
        const int take = int(std::min<long>(64 - shift, count));
        const uint64_t chunk = bits_at(from, at, take);
        to[size_t(pos >> 6)] |= chunk << shift;
        set += ones(chunk);
        pos += take;
        at += take;
        count -= take;
    }
    return set;
}

// One group of the group set file: its size and, column by column, its bits
// in slot order (top row first) with the number set in each column.
struct Group {
    bool read = false;
    int columns = 0, rows = 0;
    Bits bits;            // column c starts at bit c * rows; one spare word
    std::vector<int> set;  // set bits per column
};

// Reads group `g` at bit position `offset` of the group set file (slot 1).
void read_group(Group& g, unsigned long offset) {
    g.read = true;
    BFAR_switch(BFAR_SLOT_BANANA_GROUPS);
    BFAR_setcounter(offset);
    g.columns = int(BFAR_get_int(8));
    g.rows = int(BFAR_get_int(8));
    g.bits.assign(size_t(g.columns) * size_t(g.rows) / 64 + 2, 0);
    g.set.assign(size_t(g.columns), 0);
    for (int c = 0; c < g.columns; ++c)
        // Within a group column the bits run from the bottom row up.
        for (int k = 0; k < g.rows; ++k)
            if (BFAR_get_bool()) {
                const long bit = long(c) * g.rows + (g.rows - 1 - k);
                g.bits[size_t(bit >> 6)] |= uint64_t(1) << (bit & 63);
                ++g.set[size_t(c)];
            }
}

}  // namespace

// Reads the banana records and ORs each group's cells into the slots, the
// group's top-left cell at the record's (x, y). The slot index is linear, so
// a group passing the bottom of a column goes on at the top of the next;
// what passes the last cell is cut. Damage is reported once per level: every
// record in placement mode 1 together, with the count and the first of them.
void CBananaMap::read_placements(int bx, int by) {
    const long n = long(columns()) * rows();
    Bits cells(size_t(n / 64 + 2), 0);
    Group groups[NUM_BANANA_GROUPS];
    unsigned long offsets[NUM_BANANA_GROUPS] = {};

    // Note the bit position of every group; the file stays open in slot 1
    // while the records are read. Not readable: the open's error is noted.
    const BfarOpenResult groups_file = BFAR_open(BANANA_GROUP_SET_FILE, BFAR_SLOT_BANANA_GROUPS, BFAR_READ);
    const bool have_groups = groups_file.opened;
    if (!have_groups) notes.push_back(groups_file.error);
    if (have_groups) {
        BFAR_switch(BFAR_SLOT_BANANA_GROUPS);
        for (int g = 1; g < NUM_BANANA_GROUPS; ++g) {
            offsets[g] = BFAR_getcounter();
            const unsigned long c = BFAR_get_int(8);
            const unsigned long r = BFAR_get_int(8);
            BFAR_setcounter(BFAR_getcounter() + c * r);
        }
    }

    int mode1 = 0, first_mode1 = 0;
    for (int record = 1; record <= MAX_BANANA_RECORDS + 1; ++record) {
        BFAR_switch(BFAR_SLOT_LEVEL);
        if (BFAR_get_bool()) {
            if (mode1++ == 0) first_mode1 = record;
            continue;
        }
        const int group = int(BFAR_get_int(7));
        if (group == 0) break;
        const int x = int(BFAR_get_int(bx));
        const int y = int(BFAR_get_int(by));
        if (!have_groups) continue;
        Group& g = groups[group];
        if (!g.read) read_group(g, offsets[group]);
        bool cut = false;
        for (int c = 0; c < g.columns; ++c) {
            if (g.set[size_t(c)] == 0) continue;
            // The column's cells in slot order, clipped to the level.
            const long start = long(x + c) * rows() + y;
            const long lo = std::max(start, 0L), hi = std::min(start + g.rows, n);
            const int placed = lo < hi ? or_bits(cells, lo, g.bits, long(c) * g.rows + (lo - start), hi - lo) : 0;
            cut = cut || placed < g.set[size_t(c)];
        }
        if (cut && groups_cut++ == 0) {
            first_cut_x = x;
            first_cut_y = y;
        }
    }
    if (have_groups) BFAR_close(BFAR_SLOT_BANANA_GROUPS);

    for (long i = 0; i < n; ++i)
        if ((cells[size_t(i >> 6)] >> (i & 63)) & 1) slots[i].status = true;

    if (mode1 > 0) {
        std::string text = "Banana placement mode 1 is not supported yet.";
        if (mode1 > 1)
            text += "\n\n" + std::to_string(mode1) + " banana records of this level use it, from record " +
                    std::to_string(first_mode1) + " on; they are left out.";
        notes.push_back(Notice{text, LEVEL_FILE_ERROR, MB_OK | MB_ICONWARNING});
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
