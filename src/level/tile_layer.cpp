// Block maps and the tile layer: the level's grid of 32x32 blocks and its
// drawing, each block followed by a translucent overlay of its physics.
// A block with an overlay is drawn as one picture, composed the first time a
// tile is drawn with a flip: the tile and its overlay over the background.
#include "level/classes.h"

#include "base/resources.h"

#include <allegro.h>

CBlockMap::CBlockMap(const LevelData& level) : blocks(nullptr) {
    const int n = int(level.blocks.size());
    if (n > 0) blocks = new CBlock[n];
    for (int b = 0; b < n; ++b) {
        blocks[b].vhflip = level.blocks[size_t(b)].flip;
        blocks[b].ntile = level.blocks[size_t(b)].tile;
    }
    tw = uint16_t(level.width);
    th = uint16_t(level.height);
    w = uint16_t(level.pixel_width());
    h = uint16_t(level.pixel_height());
}

CBlockMap::~CBlockMap() { delete[] blocks; }

CTileLayer::CTileLayer(const LevelData& level, TileLoading loading)
    : bmp(nullptr), work1(create_bitmap_ex(32, 16, 32)), work2(create_bitmap_ex(32, 16, 32)),
      drawdigitsmax(233), tileset(nullptr), blockmap(nullptr), numoverlays(0), physics_known(level.physics_known),
      show_tiles(true), show_physics(true), overlays(nullptr) {
    bmp = create_bitmap_ex(32, 320, 288);
    tileset = new CTileSet(level, loading);
    append_notices(&notes, take_notices(&tileset->notes));
    blockmap = new CBlockMap(level);
    compose_overlays();
}

CTileLayer::~CTileLayer() {
    if (bmp) destroy_bitmap(bmp);
    if (work1) destroy_bitmap(work1);
    if (work2) destroy_bitmap(work2);
    delete tileset;
    delete blockmap;
    delete[] overlays;
    for (BITMAP* b : composed) destroy_bitmap(b);
}

// The physics images as the overlay draws them depend on the physics
// picture only, which is the same for every level of a run until an import
// changes it: they are made once and shared by every layer of that picture.
struct CTileLayer::OverlaySet {
    std::vector<uint32_t> from;  // the physics images they are made from
    OverlayImage images[2 * NUM_PHYS_IMAGES];
    OverlaySet() = default;
    OverlaySet(const OverlaySet&) = delete;
    OverlaySet& operator=(const OverlaySet&) = delete;
    ~OverlaySet() {
        for (OverlayImage& image : images) {
            if (image.rle) destroy_rle_sprite(image.rle);
            if (image.bitmap) destroy_bitmap(image.bitmap);
        }
    }
};

namespace {

// The size and pixels of each physics image, or 0 for one missing.
std::vector<uint32_t> pixels_of(BITMAP* const* physbmps) {
    std::vector<uint32_t> px;
    px.reserve(size_t(NUM_PHYS_IMAGES) * (16 * 32 + 1));
    for (int k = 0; k < NUM_PHYS_IMAGES; ++k) {
        BITMAP* b = physbmps[k];
        px.push_back(b ? uint32_t(b->w) << 16 | uint32_t(b->h) : 0);
        if (!b) continue;
        for (int y = 0; y < b->h; ++y) {
            if (bitmap_color_depth(b) == 32) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(b->line[y]);
                px.insert(px.end(), row, row + b->w);
            } else {
                for (int x = 0; x < b->w; ++x) px.push_back(uint32_t(getpixel(b, x, y)));
            }
        }
    }
    return px;
}

}  // namespace

std::shared_ptr<CTileLayer::OverlaySet> CTileLayer::overlay_set_for(BITMAP* const* physbmps) {
    // Layers are made and drawn on one thread, the engine's.
    static std::shared_ptr<OverlaySet>* current = new std::shared_ptr<OverlaySet>;
    std::vector<uint32_t> px = pixels_of(physbmps);
    if (!*current || (*current)->from != px) {
        // Layers still drawing the old images keep them.
        *current = std::make_shared<OverlaySet>();
        (*current)->from = std::move(px);
    }
    return *current;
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

void CTileLayer::OverlayImage::draw(BITMAP* dest, int x, int y) const {
    if (rle)
        draw_trans_rle_sprite(dest, rle, x, y);
    else if (bitmap)
        draw_trans_sprite(dest, bitmap, x, y);
}

// Physics value v's image as the overlay draws it: image v & 0x7F, mirrored
// when bit 7 is set, over the mask colour. Composed in work1 the first time a
// tile of the set asks for it; null where it cannot be.
const CTileLayer::OverlayImage* CTileLayer::physics_image(int value) const {
    const int k = value & 0x7F, mirrored = (value & 0x80) != 0;
    OverlayImage& image = images->images[2 * k + mirrored];
    if (image.rle || image.bitmap) return &image;
    BITMAP* from = tileset->physbmps[k];
    if (!from) return nullptr;
    const uint32_t mask = mask_colour();
    clear_to_color(work1, int(mask));
    draw_masked(work1, from, 0, 0, mirrored);
    bool encodable = true;
    for (int y = 0; y < work1->h && encodable; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(work1->line[y]);
        for (int x = 0; x < work1->w; ++x)
            if (row[x] != mask && (row[x] & 0xFFFFFF) == (mask & 0xFFFFFF)) encodable = false;
    }
    if (encodable) image.rle = get_rle_sprite(work1);
    if (!image.rle) {
        image.bitmap = create_bitmap_ex(32, work1->w, work1->h);
        if (image.bitmap) blit(work1, image.bitmap, 0, 0, 0, 0, work1->w, work1->h);
    }
    return image.rle || image.bitmap ? &image : nullptr;
}

// Each drawn block shows its tile's physics pair translucently: the left
// value over the left half, the right value over the right half, bit 7
// mirroring an image. A block mirrored left to right swaps the halves and
// inverts their mirroring; top-to-bottom mirroring does not apply. The pair
// depends only on the tile and that one flip bit, so it is worked out here
// once rather than for every block of every frame.
void CTileLayer::compose_overlays() {
    numoverlays = tileset->numtiles < drawdigitsmax + 1 ? tileset->numtiles : drawdigitsmax + 1;
    // Physics that is not known is not shown as if it were.
    if (!physics_known || numoverlays <= 0 || !work1 || !work2) {
        numoverlays = 0;
        return;
    }
    images = overlay_set_for(tileset->physbmps);
    overlays = new const OverlayImage*[numoverlays * 4]();
    overlay_values.assign(size_t(numoverlays) * 4, NO_OVERLAY);
    composed.assign(size_t(numoverlays) * 4, nullptr);
    for (int t = 0; t < numoverlays; ++t) {
        const CTile& tile = tileset->tiles[t];
        const int p0 = tile.phys[0] & 0xFF, p1 = tile.phys[1] & 0xFF;
        // Without both images neither half shows.
        if (!tileset->physbmps[p0 & 0x7F] || !tileset->physbmps[p1 & 0x7F]) continue;
        int16_t* plain = &overlay_values[size_t(t) * 4];
        int16_t* mirrored = &overlay_values[size_t(t) * 4 + 2];
        plain[0] = int16_t(p0);
        plain[1] = int16_t(p1);
        mirrored[0] = int16_t(p1 ^ 0x80);
        mirrored[1] = int16_t(p0 ^ 0x80);
    }
}

void CTileLayer::draw_block(BITMAP* dest, const CBlock& block, int px, int py) const {
    const CTile& tile = tileset->tiles[block.ntile];
    if (show_tiles) {
        switch (block.vhflip) {
            case 0: draw_sprite(dest, tile.bmp, px, py); break;
            case 1: draw_sprite_h_flip(dest, tile.bmp, px, py); break;
            case 2: draw_sprite_v_flip(dest, tile.bmp, px, py); break;
            default: draw_sprite_vh_flip(dest, tile.bmp, px, py); break;
        }
    }
    // Physics overlay, up to tile drawdigitsmax.
    if (!show_physics || block.ntile >= numoverlays) return;
    const bool mirrored_block = (block.vhflip & 1) != 0;
    if (const OverlayImage* left = overlay(block.ntile, mirrored_block, 0)) left->draw(dest, px, py);
    if (const OverlayImage* right = overlay(block.ntile, mirrored_block, 1)) right->draw(dest, px + 16, py);
}

// The translucent overlay adds to what lies under it, the tile or, where the
// tile is transparent, the background; blocks do not overlap, so the pixels
// of a block drawn over the background depend on the tile, its flip and the
// background only. Null when no picture can be made.
BITMAP* CTileLayer::composed_block(const CBlock& block, uint32_t background) {
    if (background != composed_background) {
        for (BITMAP*& b : composed) {
            destroy_bitmap(b);
            b = nullptr;
        }
        composed_background = background;
    }
    BITMAP*& b = composed[size_t(block.ntile) * 4 + size_t(block.vhflip & 3)];
    if (!b) {
        b = create_bitmap_ex(32, 32, 32);
        if (!b) return nullptr;
        clear_to_color(b, int(background));
        draw_block(b, block, 0, 0);
    }
    return b;
}

void CTileLayer::Draw(int x, int y, BITMAP* dest, uint32_t background) {
    if (!dest || !blockmap || !tileset) return;
    const CBlockMap& map = *blockmap;
    const int count = map.count();
    if (count == 0) return;

    // Keep the view inside the level; a level smaller than the view is drawn from
    // 0.
    if (x > map.w - 256) x = map.w - 256;
    if (y > map.h - 224) y = map.h - 224;
    if (x < 0) x = 0;
    if (y < 0) y = 0;

    const int stx = x / 32, sty = y / 32;
    const int spx = -(x % 32), spy = -(y % 32);

    for (int yy = 0; yy < 8; ++yy) {
        const int row = sty + yy;
        // Cells below the level show the background.
        if (row >= map.th) break;
        for (int xx = 0; xx < 9; ++xx) {
            const int column = stx + xx;
            // So do cells right of it: a column is th blocks long, and a row
            // past its end would be the next column's top.
            if (column >= map.tw) break;
            const CBlock& block = map.blocks[column * map.th + row];
            // A tile number the set does not have draws nothing.
            if (block.ntile >= tileset->numtiles) continue;
            tileset->need(block.ntile);
            const int px = xx * 32 + spx, py = yy * 32 + spy;
            const bool mirrored_block = (block.vhflip & 1) != 0;
            // The composed pictures hold both layers; one layer alone is drawn as it
            // is.
            if (show_tiles && show_physics && block.ntile < numoverlays &&
                (overlay(block.ntile, mirrored_block, 0) || overlay(block.ntile, mirrored_block, 1)))
                if (BITMAP* b = composed_block(block, background)) {
                    blit(b, dest, 0, 0, px, py, 32, 32);
                    continue;
                }
            draw_block(dest, block, px, py);
        }
    }
}
