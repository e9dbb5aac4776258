// The level loader: a level file, the physmap of its archetype and the
// banana group set file, all three from the input, loaded as the level
// player loads them and drawn through one frame after two ticks. The tile
// images, the physics picture and the banana sprites are fixed, valid files.
//
// Input: the level file, the physmap file and the group set file as three
// parts (see FuzzParts).
#include "fuzz_support.h"

#include "base/functions.h"
#include "base/resources.h"
#include "base/variables.h"
#include "frame/controls.h"
#include "level/classes.h"
#include "level_fixture.h"
#include "level/level_loader.h"

#include <allegro.h>
#include <unistd.h>

#include <string>

namespace {

const char* const LEVEL_FILE = "Resources/Levels/16.CDL";
const char* const PHYSMAP = "Resources/Physmaps/00.APM";

BITMAP* page = nullptr;

void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    make_resource_folders();
    write_level_resources(8);
    // Every archetype shares archetype 0's tiles and physmap, so any archetype
    // number a level names reaches the same files.
    for (int a = 1; a < 14; ++a) {
        const std::string hex = int2hexstr(a, 2);
        if (symlink("00", ("Resources/Tilesets/" + hex).c_str()) != 0 ||
            symlink("00.APM", ("Resources/Physmaps/" + hex + ".APM").c_str()) != 0)
            std::abort();
    }
    page = create_bitmap_ex(32, 256, 224);
    MicroFont = MicroCounterFontRed = MicroCounterFontGreen = MicroCounterFontBlue = font;
    DISPLAY_CAMERA_COORDINATES = true;
    DISPLAY_FPS_COUNTER = true;
    WIN_SCREEN_MODE = 0;
    display_area_w = 256;
    display_area_h = 224;
    displayoffset_x = displayoffset_y = 0;
    set_add_blender(255, 255, 255, 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    set_up_once();
    FuzzParts parts(data, size);
    fuzz_write_file(LEVEL_FILE, parts.next());
    fuzz_write_file(PHYSMAP, parts.next());
    fuzz_write_file(BANANA_GROUP_SET_FILE, parts.rest());

    LevelHeader header;
    Notices notes;
    CCamera* camera = load_level(LEVEL_FILE, &header, &notes);
    if (camera) {
        key[KEY_RIGHT] = key[KEY_DOWN] = 1;
        read_controls();
        camera->Calculate();
        camera->Calculate();
        key[KEY_RIGHT] = key[KEY_DOWN] = 0;
        read_controls();
        camera->Draw(page);
        delete camera;
    }
    fuzz_take_box_count();
    return 0;
}
