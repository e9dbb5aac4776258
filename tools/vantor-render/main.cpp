// vantor-render: draws a level to a PNG file with the engine's own drawing
// code, in a working folder that holds Resources/.
//
//   vantor-render LEVEL.CDL OUT.png [--at X Y] [--whole] [--scale N]
//
// Without --whole the picture is the 256 x 224 view the camera shows at
// (X, Y) (by default the level's camera start), held inside the level as the
// camera holds it. With --whole it is the whole level: tiles with their
// physics overlay and the bananas. --scale N enlarges the picture N times.
#include "base/file_checks.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "base/variables.h"
#include "level/classes.h"
#include "level/level_image.h"
#include "level/level_loader.h"
#include "platform/allegro_linux.h"
#include "platform/console_window.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const int MAX_SCALE = 16;

struct Options {
    std::string level, out;
    bool at = false, whole = false;
    int x = 0, y = 0, scale = 1;
};

void usage() {
    std::fprintf(stdout,
                 "usage: vantor-render LEVEL.CDL OUT.png [--at X Y] [--whole] [--scale N]\n"
                 "  --at X Y    the view whose top-left corner is level pixel (X, Y)\n"
                 "  --whole     the whole level (tiles, physics overlay, bananas)\n"
                 "  --scale N   enlarge the picture N times (1 to %d)\n"
                 "Run it in the folder that holds Resources/.\n",
                 MAX_SCALE);
}

bool parse_int(const char* s, int lo, int hi, int* out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

bool parse(int argc, char** argv, Options* o) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--at")) {
            if (i + 2 >= argc || !parse_int(argv[i + 1], 0, 65535, &o->x) ||
                !parse_int(argv[i + 2], 0, 65535, &o->y)) {
                std::fprintf(stderr, "vantor-render: --at needs two pixel positions from 0 to 65535\n");
                return false;
            }
            o->at = true;
            i += 2;
        } else if (!std::strcmp(a, "--whole")) {
            o->whole = true;
        } else if (!std::strcmp(a, "--scale")) {
            if (i + 1 >= argc || !parse_int(argv[i + 1], 1, MAX_SCALE, &o->scale)) {
                std::fprintf(stderr, "vantor-render: --scale needs a whole number from 1 to %d\n", MAX_SCALE);
                return false;
            }
            ++i;
        } else if (a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "vantor-render: unknown option %s\n", a);
            return false;
        } else if (positional == 0) {
            o->level = a;
            ++positional;
        } else if (positional == 1) {
            o->out = a;
            ++positional;
        } else {
            std::fprintf(stderr, "vantor-render: too many arguments\n");
            return false;
        }
    }
    if (positional != 2) return false;
    if (o->at && o->whole) {
        std::fprintf(stderr, "vantor-render: --at and --whole exclude each other\n");
        return false;
    }
    return true;
}

// A missing or truncated font (which would crash the font grabber) is left out.
FONT* load_font_if_present(const char* path) {
    return image_file_is_complete(path) ? load_font(path, nullptr, nullptr) : nullptr;
}

// The installed fonts, for the overlays of a view; text is left out where a
// font is missing.
struct Fonts {
    Fonts() {
        MicroFont = load_font_if_present(MICRO_FONT_FILE);
        MicroCounterFontRed = load_font_if_present(MICRO_COUNTER_FONT_RED_FILE);
        MicroCounterFontGreen = load_font_if_present(MICRO_COUNTER_FONT_GREEN_FILE);
        MicroCounterFontBlue = load_font_if_present(MICRO_COUNTER_FONT_BLUE_FILE);
    }
    ~Fonts() {
        for (FONT** f : {&MicroFont, &MicroCounterFontRed, &MicroCounterFontGreen, &MicroCounterFontBlue}) {
            if (*f) destroy_font(*f);
            *f = nullptr;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        usage();
        return 0;
    }
    Options opt;
    if (!parse(argc, argv, &opt)) {
        std::fprintf(stderr, "usage: vantor-render LEVEL.CDL OUT.png [--at X Y] [--whole] [--scale N] (--help)\n");
        return 2;
    }
    set_window_system(new ConsoleWindowSystem("vantor-render", ConsoleWindowSystem::Questions::AnswerNo));
    platform_allegro_set_message_caption(PROGRAM_TITLE);
    if (!platform_allegro_init()) {
        std::fprintf(stderr, "vantor-render: the graphics library could not be started\n");
        return 1;
    }
    const Fonts fonts;
    set_add_blender(255, 255, 255, 255);

    std::unique_ptr<CCamera> camera(load_level(opt.level, nullptr));
    if (!camera) return 1;
    if (const CBananaMap* bananas = camera->Banana_MAP)
        if (bananas->groups_cut > 0)
            std::fprintf(stderr,
                         "vantor-render: warning: %s: %d banana group%s reach%s past the end of the level, the "
                         "first placed at cell (%d, %d); the bananas outside the level are left out\n",
                         opt.level.c_str(), bananas->groups_cut, bananas->groups_cut == 1 ? "" : "s",
                         bananas->groups_cut == 1 ? "es" : "", bananas->first_cut_x, bananas->first_cut_y);

    BITMAP* picture = nullptr;
    if (opt.whole) {
        std::string error;
        picture = draw_whole_level(*camera, &error);
        if (!picture) {
            std::fprintf(stderr, "vantor-render: %s\n", error.c_str());
            return 1;
        }
    } else {
        if (opt.at) {
            camera->x = opt.x * 256;
            camera->y = opt.y * 256;
        }
        camera->Clamp();
        picture = draw_camera_view(*camera);
    }
    camera.reset();
    if (!picture) {
        std::fprintf(stderr, "vantor-render: not enough memory for the picture\n");
        return 1;
    }

    if (opt.scale > 1) {
        const long w = long(picture->w) * opt.scale, h = long(picture->h) * opt.scale;
        BITMAP* big = w * h <= 4 * MAX_WHOLE_LEVEL_PIXELS ? create_bitmap_ex(32, int(w), int(h)) : nullptr;
        if (!big) {
            std::fprintf(stderr, "vantor-render: a picture of %ld x %ld pixels is too large\n", w, h);
            destroy_bitmap(picture);
            return 1;
        }
        stretch_blit(picture, big, 0, 0, picture->w, picture->h, 0, 0, int(w), int(h));
        destroy_bitmap(picture);
        picture = big;
    }
    make_opaque(picture);
    const int w = picture->w, h = picture->h;
    const bool saved = pngfile_save(opt.out, picture);
    destroy_bitmap(picture);
    if (!saved) {
        std::fprintf(stderr, "vantor-render: could not write %s\n", opt.out.c_str());
        return 1;
    }
    std::printf("Wrote %s (%d x %d)\n", opt.out.c_str(), w, h);
    return 0;
}
