// Tiles and tile sets: one archetype's tile images, their physics values and
// the 128 physics images of the overlay.
#include "level/classes.h"

#include "base/functions.h"
#include "base/install_paths.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "bfar/BFAR.h"
#include "level/picture_cache.h"
#include "level/tile_images.h"

#include <allegro.h>
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <unordered_set>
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

// What the library's exists() says of these names, at less than half its
// cost.
bool is_plain_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The number of tile images of archetype `tileset`: the set is numbered
// without gaps, and the first name that is not a plain file ends it. One
// listing of the folder answers for every name; an entry the listing does
// not type (or a link) is asked about on its own.
int count_tile_images(int tileset) {
    DIR* dir = opendir(tileset_folder_path(tileset).c_str());
    if (!dir) {
        // A folder that may be searched but not listed.
        int n = 0;
        while (is_plain_file(tile_image_path(tileset, n))) ++n;
        return n;
    }
    std::unordered_set<std::string> plain, other;
    while (const dirent* e = readdir(dir)) {
        if (e->d_type == DT_REG)
            plain.insert(e->d_name);
        else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
            other.insert(e->d_name);
    }
    closedir(dir);
    const size_t folder_length = tileset_folder_path(tileset).size();
    int n = 0;
    for (;; ++n) {
        const std::string path = tile_image_path(tileset, n);
        const std::string name = path.substr(folder_length);
        if (plain.count(name)) continue;
        if (other.count(name) && is_plain_file(path)) continue;
        break;
    }
    return n;
}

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

// Reads the physics pairs of tiles 1 .. numtiles-1 from the physmap file.
// A missing file is noted once, with the open's error; the values then stay 0.
void load_physmap(CTile* tiles, int numtiles, int archetype, Notices* notes) {
    const std::string path = physmap_file_path(archetype);
    const BfarOpenResult physmap = BFAR_open(path.c_str(), BFAR_SLOT_PHYSMAP, BFAR_READ);
    const bool opened = physmap.opened;
    if (!opened) notes->push_back(physmap.error);
    if (opened) {
        BFAR_switch(BFAR_SLOT_PHYSMAP);
        for (int t = 1; t < numtiles; ++t) {
            tiles[t].phys[0] = uint16_t(BFAR_get_int(8));
            tiles[t].phys[1] = uint16_t(BFAR_get_int(8));
        }
    }
    BFAR_switch(BFAR_SLOT_LEVEL);
    if (opened) BFAR_close(BFAR_SLOT_PHYSMAP);
}

}  // namespace

CTileSet::CTileSet(int tileset, TileLoading loading) : physbmps{}, tiles(nullptr), numtiles(0), images(nullptr) {
    numtiles = count_tile_images(tileset);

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
    load_physmap(tiles, numtiles, tileset, &notes);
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
