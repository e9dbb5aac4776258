// Block maps and the tile layer: the level's grid of 32x32 blocks and its
// drawing, each block followed by a translucent overlay of its physics.
#include "level/classes.h"

#include "bfar/BFAR.h"

#include <allegro.h>

CBlockMap::CBlockMap(int sl, int sa) : blocks(nullptr) {
    if (sl < 0) sl = 0;
    if (sa < 0) sa = 0;
    const int n_bits = int(BFAR_get_int(4));
    const int n = sl * sa;
    if (n > 0) blocks = new CBlock[n];
    for (int b = 0; b < n; ++b) {
        blocks[b].vhflip = int(BFAR_get_int(2));
        blocks[b].ntile = uint16_t(BFAR_get_int(n_bits));
    }
    tw = uint16_t(sa);
    th = uint16_t(sl);
    w = uint16_t(sa * 32);
    h = uint16_t(sl * 32);
}

CBlockMap::~CBlockMap() { delete[] blocks; }

CTileLayer::CTileLayer(int tn)
    : bmp(nullptr), work1(create_bitmap_ex(32, 16, 32)), work2(create_bitmap_ex(32, 16, 32)),
      drawdigitsmax(233), tileset(nullptr), blockmap(nullptr) {
    const int width = int(BFAR_get_int(12));
    const int height = int(BFAR_get_int(12));
    bmp = create_bitmap_ex(32, 320, 288);
    tileset = new CTileSet(tn);
    blockmap = new CBlockMap(height, width);
}

CTileLayer::~CTileLayer() {
    if (bmp) destroy_bitmap(bmp);
    if (work1) destroy_bitmap(work1);
    if (work2) destroy_bitmap(work2);
    delete tileset;
    delete blockmap;
}

namespace {

// Draws `src` at (x, y), masked, mirrored left to right when `mirror`.
inline void draw_masked(BITMAP* dest, BITMAP* src, int x, int y, bool mirror) {
    if (mirror)
        draw_sprite_h_flip(dest, src, x, y);
    else
        draw_sprite(dest, src, x, y);
}

}  // namespace

void CTileLayer::Draw(int x, int y, BITMAP* dest) {
    if (!dest || !blockmap || !tileset) return;
    const CBlockMap& map = *blockmap;
    const int count = map.count();
    if (count == 0) return;

    // Keep the view inside the level; a level smaller than the view is drawn from 0.
    if (x > map.w - 256) x = map.w - 256;
    if (y > map.h - 224) y = map.h - 224;
    if (x < 0) x = 0;
    if (y < 0) y = 0;

    const int stx = x / 32, sty = y / 32;
    const int spx = -(x % 32), spy = -(y % 32);
    const int mask = int(level_mask_colour());

    for (int yy = 0; yy < 8; ++yy) {
        for (int xx = 0; xx < 9; ++xx) {
            int bn = (stx + xx) * map.th + (sty + yy);
            // Past the end of the map the first block stands in.
            if (bn > count - 1) bn = 0;
            const CBlock& block = map.blocks[bn];
            // A tile number the set does not have draws nothing.
            if (block.ntile >= tileset->numtiles) continue;
            const CTile& tile = tileset->tiles[block.ntile];
            const int px = xx * 32 + spx, py = yy * 32 + spy;

            switch (block.vhflip) {
                case 0: draw_sprite(dest, tile.bmp, px, py); break;
                case 1: draw_sprite_h_flip(dest, tile.bmp, px, py); break;
                case 2: draw_sprite_v_flip(dest, tile.bmp, px, py); break;
                default: draw_sprite_vh_flip(dest, tile.bmp, px, py); break;
            }

            if (block.ntile > drawdigitsmax) continue;
            const int p0 = tile.phys[0], p1 = tile.phys[1];
            BITMAP* img0 = tileset->physbmps[p0 & 0x7F];
            BITMAP* img1 = tileset->physbmps[p1 & 0x7F];
            if (!img0 || !img1 || !work1 || !work2) continue;
            clear_to_color(work1, mask);
            clear_to_color(work2, mask);
            const bool mirrored_block = (block.vhflip & 1) != 0;
            if (!mirrored_block) {
                draw_masked(work1, img0, 0, 0, (p0 & 0x80) != 0);
                draw_masked(work2, img1, 0, 0, (p1 & 0x80) != 0);
            } else {
                // The halves swap and their mirroring inverts.
                draw_masked(work2, img0, 0, 0, (p0 & 0x80) == 0);
                draw_masked(work1, img1, 0, 0, (p1 & 0x80) == 0);
            }
            draw_trans_sprite(dest, work1, px, py);
            draw_trans_sprite(dest, work2, px + 16, py);
        }
    }
}
