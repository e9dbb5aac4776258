// Tiles and tile sets: one archetype's tile images, their physics values
// (from the level's data) and the 128 physics images of the overlay.
#include "level/classes.h"

#include "base/functions.h"
#include "base/install_paths.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "level/picture_cache.h"
#include "level/tile_images.h"

#include <allegro.h>

#include <string>
#include <vector>


CTile::CTile()
    : bmp(create_bitmap_ex(32, 32, 32)),
      p0mask(nullptr),
      p1mask(nullptr),
      phys{0, 0} {}

CTile::~CTile() {
    if (bmp) destroy_bitmap(bmp);
}

namespace {

// Top-left corner of physics image k (0..127) in the physics picture.
void phys_image_origin(int k, int* px, int* py) {
    const int panel_x = k < 64 ? 2 : 141;
    const int i = k % 64;
    *px = 17 * (i % 8) + panel_x;
    *py = 42 * (i / 8) + 10;
}

void load_physics_images(BITMAP* physbmps[NUM_PHYS_IMAGES], Notices* notes) {
    for (int k = 0; k < NUM_PHYS_IMAGES; ++k) {
        physbmps[k] = create_bitmap(16, 32);
        if (physbmps[k]) clear_bitmap(physbmps[k]);
    }
    // The same picture gives the same images for every level of the run.
    // Where the working folder lacks it (a tool run among imported files),
    // the installed copy is drawn.
    static PictureCache* cut_images = new PictureCache;
    const std::string picture = find_data_file(PHYSICS_PICTURE_FILE);
    const std::vector<std::string> files = {picture};
    if (cut_images->take(files, physbmps, NUM_PHYS_IMAGES)) return;
    BITMAP* pic = pngfile_load(picture);
    if (!pic) {
        // Without the picture the overlay adds black, which changes nothing.
        notes->push_back(error_notice(
            std::string(PHYSICS_PICTURE_FILE) + "\n\nThe physics overlay cannot be shown without this picture.",
            "Error loading a PNG image!"));
        return;
    }
    for (int k = 0; k < NUM_PHYS_IMAGES; ++k) {
        int px, py;
        phys_image_origin(k, &px, &py);
        if (physbmps[k]) blit(pic, physbmps[k], px, py, 0, 0, 16, 32);
    }
    destroy_bitmap(pic);
    cut_images->keep(files, physbmps, NUM_PHYS_IMAGES);
}

}  // namespace

CTileSet::CTileSet(const LevelData& level, TileLoading loading)
    : physbmps{}, tiles(nullptr), numtiles(level.tile_count), images(nullptr) {
    const int tileset = level.header.level_archetype;

    if (numtiles > 0) tiles = new CTile[numtiles];
    std::vector<std::string> paths(static_cast<size_t>(numtiles));
    std::vector<BITMAP*> bitmaps(static_cast<size_t>(numtiles));
    for (int t = 0; t < numtiles; ++t) {
        paths[size_t(t)] = tile_image_path(tileset, t);
        bitmaps[size_t(t)] = tiles[t].bmp;
    }
    // The workers decode while the physics images and pairs are read.
    images = new TileImageLoader(std::move(paths), std::move(bitmaps), loading == TileLoading::IN_BACKGROUND);
    if (loading == TileLoading::WHOLE) finish_loading();

    load_physics_images(physbmps, &notes);
    for (int t = 0; t < numtiles && size_t(t) < level.physics.size(); ++t) {
        tiles[t].phys[0] = level.physics[size_t(t)][0];
        tiles[t].phys[1] = level.physics[size_t(t)][1];
    }
}

void CTileSet::need_image(int t) {
    if (t >= 0) images->need(size_t(t));
}

bool CTileSet::report_when_loaded() {
    if (images && !images->finished()) return false;
    finish_loading();
    return true;
}

void CTileSet::finish_loading() {
    if (!images) return;
    images->finish();
    append_notices(&notes, images->report());
    delete images;
    images = nullptr;
}

CTileSet::~CTileSet() {
    // The workers stop before the bitmaps they write go.
    delete images;
    delete[] tiles;
    for (BITMAP* b : physbmps)
        if (b) destroy_bitmap(b);
}
