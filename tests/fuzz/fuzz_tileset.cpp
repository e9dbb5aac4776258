// A tile set that is not one the import wrote: its folder holds any mix of
// tile images, gaps, folders, links, FIFOs and damaged pictures under the tile
// names, and the physmap is any bytes. The set must be counted as the run of
// plain files from tile 0 on, and a level of its archetype loaded whole
// with that many tiles, reading the physmap for them; then the set's
// pictures are read as the level player reads them.
//
// Input: the folder as one part, a byte per tile name from 0 on (its kind,
// see KINDS), then the physmap.
#include "fuzz_support.h"

#include "base/pngfile.h"
#include "base/resources.h"
#include "level/level_data.h"
#include "level/tile_images.h"
#include "level_fixture.h"

#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const LEVEL_FILE = "Resources/Levels/16.CDL";
const size_t MAX_NAMES = 600;
enum Kind { TILE, GAP, FOLDER, FILE_LINK, DANGLING_LINK, DAMAGED, WRONG_SIZE, KINDS };

std::string tile_png, wide_png;

void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    make_resource_folders();
    write_level_resources(1);
    tile_png = fuzz_read_file(tile_image_path(0, 0));
    std::vector<uint32_t> px(64 * 32, 0xFF00FF00u);
    if (!pngfile_encode("wide.png", px.data(), 64, 32, 64, true)) std::abort();
    wide_png = fuzz_read_file("wide.png");
    if (tile_png.empty() || wide_png.empty()) std::abort();
    FixtureLevel level;
    write_level_file(LEVEL_FILE, level);
}

void clear_folder(size_t names) {
    for (size_t i = 0; i < names; ++i) {
        const std::string path = tile_image_path(0, int(i));
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
}

bool plain_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    set_up_once();
    static size_t last_names = MAX_NAMES + 1;
    clear_folder(last_names);
    FuzzParts parts(data, size);
    std::string kinds = parts.next();
    if (kinds.size() > MAX_NAMES) kinds.resize(MAX_NAMES);
    last_names = kinds.size();
    fuzz_write_file(physmap_file_path(0), parts.rest());
    for (size_t i = 0; i < kinds.size(); ++i) {
        const std::string path = tile_image_path(0, int(i));
        switch (static_cast<unsigned char>(kinds[i]) % KINDS) {
            case TILE: fuzz_write_file(path, tile_png); break;
            case GAP: break;
            case FOLDER: mkdir(path.c_str(), 0755); break;
            case FILE_LINK: symlink("../../Physmaps/00.APM", path.c_str()); break;
            case DANGLING_LINK: symlink("nowhere.png", path.c_str()); break;
            case DAMAGED: fuzz_write_file(path, tile_png.substr(0, tile_png.size() / 2)); break;
            case WRONG_SIZE: fuzz_write_file(path, wide_png); break;
        }
    }
    int expected = 0;
    while (plain_file(tile_image_path(0, expected))) ++expected;
    if (count_tile_images(0) != expected) std::abort();

    LevelData level;
    LevelLoadError error;
    if (load_level_data(LEVEL_FILE, &level, &error) && level.tile_count != expected) std::abort();

    std::vector<std::string> paths;
    std::vector<BITMAP*> bitmaps;
    for (int i = 0; i < expected; ++i) {
        paths.push_back(tile_image_path(0, i));
        bitmaps.push_back(create_bitmap_ex(32, 32, 32));
    }
    load_tile_images(paths, bitmaps);
    for (BITMAP* b : bitmaps) destroy_bitmap(b);
    fuzz_take_box_count();
    return 0;
}
