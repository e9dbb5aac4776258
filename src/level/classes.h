// The run-time level: tile sets, block maps, the tile layer, the banana map
// and the camera that owns them. Everything here is built once when a level
// is entered, from its data (level/level_data.h), and released when it is
// left; drawing and ticking allocate nothing once the tile images are
// in place (the level player has them read in the background: a tile drawn
// before its image was read is read then).
#pragma once

#include "base/notice.h"
#include "level/level_data.h"
#include "level/tile_loading.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct BITMAP;
struct RLE_SPRITE;
class CDonkeyKong;
class LevelPhysics;
class ObjectList;
class TileImageLoader;

// ---------------------------------------------------------------------------
// Tiles and tile sets

class CTile {
public:
    CTile();
    ~CTile();
    CTile(const CTile&) = delete;
    CTile& operator=(const CTile&) = delete;

    BITMAP* bmp;      // 32x32 tile image
    // Two 32x32 masks of the tile that no operation reads or writes: not
    // allocated (null), which saves two bitmaps a tile on every level entry.
    BITMAP* p0mask;
    BITMAP* p1mask;
    uint16_t phys[2];  // physics values of the left and right half
};

constexpr int NUM_PHYS_IMAGES = 128;

class CTileSet {
public:
    // Builds the tile set of the level's archetype from its tile PNGs, the
    // physics picture and the level's physics values. Read in the
    // background, the tile images that cannot be loaded are noted by
    // report_when_loaded(); otherwise before this returns.
    explicit CTileSet(const LevelData& level, TileLoading loading = TileLoading::WHOLE);
    ~CTileSet();
    CTileSet(const CTileSet&) = delete;
    CTileSet& operator=(const CTileSet&) = delete;

    // Tile t's image is in its bitmap when this returns.
    void need(int t) {
        if (images) need_image(t);
    }
    // Once every image of a set read in the background is in place: adds
    // the one note for those that could not be loaded to `notes` and ends
    // the reading. True from then on, and always for a set read whole.
    bool report_when_loaded();
    // Waits until every image is in place, then notes as above.
    void finish_loading();

    BITMAP* physbmps[NUM_PHYS_IMAGES];  // 16x32 physics images
    CTile* tiles;
    int numtiles;
    // What went wrong while it was built or read, in the order the boxes are
    // shown; the owner takes them (take_notices).
    Notices notes;

private:
    void need_image(int t);
    TileImageLoader* images;  // while images are read in the background
};

// ---------------------------------------------------------------------------
// Blocks and the tile layer

class CBlock {
public:
    uint16_t ntile = 0;
    int vhflip = 0;  // 0 plain, 1 left-right, 2 top-bottom, 3 both
};

class CBlockMap {
public:
    explicit CBlockMap(const LevelData& level);
    ~CBlockMap();
    CBlockMap(const CBlockMap&) = delete;
    CBlockMap& operator=(const CBlockMap&) = delete;

    int count() const { return int(tw) * int(th); }

    CBlock* blocks;  // column order: blocks[x * th + y]
    uint16_t w, h;   // pixels
    uint16_t tw, th; // blocks
};

class CTileLayer {
public:
    // Builds the tile set and then the block map.
    explicit CTileLayer(const LevelData& level, TileLoading loading = TileLoading::WHOLE);
    ~CTileLayer();
    CTileLayer(const CTileLayer&) = delete;
    CTileLayer& operator=(const CTileLayer&) = delete;

    // Draws the view whose top-left corner is level pixel (x, y) on
    // `dest_bitmap`, which holds the colour `background` where the view's
    // blocks go.
    void Draw(int x, int y, BITMAP* dest_bitmap, uint32_t background);

    BITMAP* bmp;
    // What went wrong while it was built, in the order the boxes are shown;
    // the owner takes them (take_notices).
    Notices notes;
    BITMAP* work1;
    BITMAP* work2;
    int drawdigitsmax;
    CTileSet* tileset;
    CBlockMap* blockmap;

    // One half of a block's physics overlay: a physics image, plain or
    // mirrored, over the mask colour, drawn translucently. Kept run-length
    // encoded, so that drawing passes over its transparent runs; as a bitmap
    // where it holds mask-coloured pixels with alpha, which the encoding
    // would drop but the translucent drawing of a bitmap adds.
    struct OverlayImage {
        RLE_SPRITE* rle = nullptr;
        BITMAP* bitmap = nullptr;
        void draw(BITMAP* dest, int x, int y) const;
    };

    // The physics overlay of tile t (t < numoverlays): overlay(t, mirrored,
    // half) is the image drawn over the left (0) or right (1) half of a
    // block, for blocks drawn plain or mirrored left to right; null where
    // nothing is drawn. Which image is worked out when the layer is built;
    // the image itself is made the first time it is asked for, so that a
    // level entered costs only the images its views show.
    const OverlayImage* overlay(int t, bool mirrored, int half) const {
        const int i = (t * 2 + mirrored) * 2 + half;
        if (!overlays[i] && overlay_values[i] >= 0) {
            overlays[i] = physics_image(overlay_values[i]);
            if (!overlays[i]) overlay_values[i] = NO_OVERLAY;
        }
        return overlays[i];
    }
    int numoverlays;  // tiles with an overlay

    // False for an archetype whose physics is not known (physics_known):
    // such a layer composes no overlay and never draws one.
    bool physics_known;
    // What Draw draws: the tile images, and the physics overlay over them.
    bool show_tiles;
    bool show_physics;

private:
    void compose_overlays();
    const OverlayImage* physics_image(int value) const;
    // A block at (px, py): its tile, flipped, and its overlay.
    void draw_block(BITMAP* dest, const CBlock& block, int px, int py) const;
    // The block with an overlay drawn over `background`, made when first
    // asked for; kept for each tile and flip (4 t + flip).
    BITMAP* composed_block(const CBlock& block, uint32_t background);
    std::vector<BITMAP*> composed;
    uint32_t composed_background = 0;
    // Made when first drawn (see overlay()).
    static constexpr int16_t NO_OVERLAY = -1;
    mutable const OverlayImage** overlays;
    mutable std::vector<int16_t> overlay_values;  // the physics value of each, or NO_OVERLAY
    // Physics image k plain (2k) and mirrored (2k + 1), shared by the layers
    // made from the same physics images.
    struct OverlaySet;
    std::shared_ptr<OverlaySet> images;
    static std::shared_ptr<OverlaySet> overlay_set_for(BITMAP* const* physbmps);
};

// ---------------------------------------------------------------------------
// Bananas

class CBananaSlot {
public:
    bool status = false;
};

constexpr int NUM_BANANA_FRAMES = 8;

class CBananaMap {
public:
    // The level's banana cells, drawn with the banana sprite frames.
    explicit CBananaMap(const LevelData& level);
    ~CBananaMap();
    CBananaMap(const CBananaMap&) = delete;
    CBananaMap& operator=(const CBananaMap&) = delete;

    void Draw(int x, int y, BITMAP* dest_bitmap);

    int columns() const { return w / 8; }
    int rows() const { return h / 8; }
    bool banana_at(int cx, int cy) const;

    BITMAP* bmp;
    BITMAP* banana_bmps[NUM_BANANA_FRAMES];
    CBananaSlot* slots;  // column order: slots[cx * (h / 8) + cy]
    int groupset;
    int w, h;
    int global_bimg_counter;

    // Placements of groups that reach past the last cell, which are cut
    // there, and the cell of the first of them.
    int groups_cut;
    int first_cut_x, first_cut_y;
    // What went wrong while it was built, in the order the boxes are shown;
    // the owner takes them (take_notices).
    Notices notes;

private:
    void load_frames();
};


// ---------------------------------------------------------------------------
// The camera

// The layers of the picture a camera composes, as bits of CCamera::layers.
enum LevelLayer : unsigned {
    LAYER_TILES = 1,
    LAYER_PHYSICS = 2,  // drawn only where the physics is known
    LAYER_BANANAS = 4,
    LAYER_CHARACTER = 8,
    LAYER_ALL = 15,
};

class CCamera {
public:
    // Builds the level from its data; bgc = background colour. The level's
    // notes join the parts' own where their boxes came when the parts read
    // the level file themselves.
    CCamera(LevelData data, unsigned long bgc, TileLoading loading = TileLoading::WHOLE);
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // One logic tick: clock, scrolling, banana animation, objects, clamp
    // (in Play Mode: the view follows the character, which collects bananas).
    void Calculate();
    // One frame: composes the picture and stretches it into the display
    // rectangle of `dest_bitmap`.
    void Draw(BITMAP* dest_bitmap);

    // Composes the 256x224 game picture in `bmp` (steps before the stretch).
    void Compose();
    // Called with the picture composed up to the banner (screenshots, clips).
    std::function<void(BITMAP*)> before_banner;
    // Keeps the view inside the level.
    void Clamp();
    int level_width() const;
    int level_height() const;

    // What went wrong while it was built, in the order the boxes are shown;
    // the owner takes them (take_notices).
    Notices notes;
    LevelData level;  // what the level was built from
    uint32_t BGColor;
    unsigned layers;  // LevelLayer bits: what Compose draws
    CTileLayer* Layer_MG0;
    CBananaMap* Banana_MAP;
    ObjectList* Object_MAP;
    BITMAP* bmp;  // 256x256 picture
    int32_t x, y; // view position in 1/256 pixel
    int frames, seconds, minutes, hours;
    int evt_frm[4];

    // Shows `text` near the top of the picture, from row BANNER_TOP down,
    // for `ticks` logic ticks (the level player names the level it enters
    // so).
    static constexpr int BANNER_TOP = 22;
    void ShowBanner(const std::string& text, int ticks);
    std::string banner;
    int banner_ticks;

    // Play Mode: the character walks the level's physics from the middle of
    // the view at the camera's start, the view follows it (the arrow keys
    // still move it, until the character next moves), and the bananas it
    // touches are collected and counted. Nothing changes where the level's
    // physics is not known.
    void enter_play_mode();
    bool play_mode() const { return physics != nullptr; }
    CDonkeyKong* player() const;
    LevelPhysics* physics;
    int bananas_collected;

    // The character's place in the view that the view keeps it in: its
    // origin between these columns and rows of the 256 x 224 picture.
    static constexpr int DEAD_ZONE_LEFT = 104, DEAD_ZONE_RIGHT = 152;
    static constexpr int DEAD_ZONE_TOP = 96, DEAD_ZONE_BOTTOM = 160;

private:
    void draw_coordinates();
    void draw_banner();
    void follow_player(bool scrolled);
    void collect_bananas(const CDonkeyKong& p);
    bool view_left_player = false;
    int32_t last_player_x = 0, last_player_y = 0;  // where the character was a tick ago
};
