// vantor-render: draws a level to a PNG file with the engine's own drawing
// code, in a working folder that holds Resources/; or lists the levels.
//
//   vantor-render LEVEL.CDL OUT.png [--at X Y] [--whole] [--layers LIST] [--scale N] [--thumbnail T.png]
//   vantor-render LEVEL.CDL OUT.tmx [--layers LIST]
//   vantor-render --json LEVEL.CDL
//   vantor-render --all DIR [--tmx] [--layers LIST] [--scale N]
//   vantor-render --list
//
// Without --whole the picture is the 256 x 224 view the camera shows at
// (X, Y) (by default the level's camera start), held inside the level as the
// camera holds it. With --whole it is the whole level: tiles with their
// physics overlay, the bananas and the character's figure. --layers LIST
// draws only the layers named (comma-separated: tiles, physics, bananas,
// character; all by default); the physics overlay shows only where the
// level's physics is known. --scale N enlarges the picture N times.
// An OUT ending in .tmx is a Tiled map with its tile sets in the folder OUT
// without .tmx (level/tiled_map.h), of the layers chosen; --json prints the
// level's data as one JSON object; --all writes every level of the table
// (render_all.h).
// A picture that cannot be drawn as asked (a file missing or damaged, every
// problem reported on the error stream) is not written, and the exit status
// is 1. The installed data files it needs come from the working folder, the
// installation or the build's run folder, in that order.
#include "base/file_checks.h"
#include "base/functions.h"
#include "base/install_paths.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "base/variables.h"
#include "base/version.h"
#include "level/classes.h"
#include "level/level_directory.h"
#include "level/level_image.h"
#include "level/level_loader.h"
#include "level/tiled_map.h"
#include "level_json.h"
#include "render_all.h"
#include "platform/allegro_linux.h"
#include "platform/console_window.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const int MAX_SCALE = 16;

struct Options {
    std::string level, out, thumbnail, all_dir;
    bool at = false, whole = false, list = false, help = false, version = false, json = false, tmx = false;
    bool thumbnails = false;
    bool layers_given = false;
    std::string layers_list;  // as given, for the renders of --all
    int x = 0, y = 0, scale = 1;
    unsigned layers = LAYER_ALL;
    bool map() const { return out.size() > 4 && out.compare(out.size() - 4, 4, ".tmx") == 0; }
};

// The --layers names and their bits.
struct LayerName {
    const char* name;
    unsigned bit;
};
constexpr LayerName LAYER_NAMES[] = {
    {"tiles", LAYER_TILES}, {"physics", LAYER_PHYSICS}, {"bananas", LAYER_BANANAS}, {"character", LAYER_CHARACTER}};

// "tiles,bananas" -> the bits; false for an empty list or an unknown name,
// which goes to `bad`.
bool parse_layers(const std::string& list, unsigned* layers, std::string* bad) {
    *layers = 0;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        unsigned bit = 0;
        for (const LayerName& l : LAYER_NAMES)
            if (name == l.name) bit = l.bit;
        if (!bit) {
            *bad = name;
            return false;
        }
        *layers |= bit;
        start = comma + 1;
    }
    return true;
}

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: vantor-render LEVEL.CDL OUT.png [--at X Y] [--whole] [--layers LIST] [--scale N]\n"
                 "                     [--thumbnail T.png]\n"
                 "       vantor-render LEVEL.CDL OUT.tmx [--layers LIST]\n"
                 "       vantor-render --json LEVEL.CDL\n"
                 "       vantor-render --all DIR [--tmx] [--layers LIST] [--scale N]\n"
                 "       vantor-render --list\n"
                 "       vantor-render --help | --version\n"
                 "Draws a level to a PNG picture with the engine's own drawing code.\n"
                 "  --at X Y    the view whose top-left corner is level pixel (X, Y)\n"
                 "              (by default the level's camera start)\n"
                 "  --whole     the whole level (tiles, physics overlay, bananas, character)\n"
                 "  --layers LIST\n"
                 "              draw only these layers, comma-separated: tiles, physics,\n"
                 "              bananas, character (all by default); the physics overlay\n"
                 "              shows only where the level's physics is known\n"
                 "  --scale N   enlarge the picture N times (1 to %d)\n"
                 "  --thumbnail T.png\n"
                 "              also write the opening view at half size to T.png\n"
                 "  OUT.tmx     write a Tiled map, its tile sets in the folder OUT\n"
                 "  --json      print the level's data as one JSON object\n"
                 "  --all DIR   every level of the table: DIR/NN Name.png (the whole level)\n"
                 "              or, with --tmx, DIR/NN Name.tmx; thumbnails and index.html\n"
                 "  --thumbnails\n"
                 "              make the level chooser's thumbnails that are missing or older\n"
                 "              than their level file (%s)\n"
                 "  --list      list the levels: number, name, archetype, size in blocks\n"
                 "              and the music file each one plays\n"
                 "Run it in the folder that holds the imported Resources/.\n",
                 MAX_SCALE, LEVEL_THUMBNAIL_FOLDER);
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
        } else if (!std::strcmp(a, "--json")) {
            o->json = true;
        } else if (!std::strcmp(a, "--tmx")) {
            o->tmx = true;
        } else if (!std::strcmp(a, "--thumbnails")) {
            o->thumbnails = true;
        } else if (!std::strcmp(a, "--all") || !std::strcmp(a, "--thumbnail")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                std::fprintf(stderr, "vantor-render: %s needs a %s\n", a, a[2] == 'a' ? "folder" : "file name");
                return false;
            }
            (a[2] == 'a' ? o->all_dir : o->thumbnail) = argv[++i];
        } else if (!std::strcmp(a, "--layers")) {
            std::string bad;
            if (i + 1 >= argc || !parse_layers(argv[i + 1], &o->layers, &bad)) {
                std::fprintf(stderr,
                             "vantor-render: --layers needs a comma-separated list of tiles, physics, bananas and "
                             "character%s\n",
                             i + 1 < argc ? (", not \"" + bad + "\"").c_str() : "");
                return false;
            }
            o->layers_given = true;
            o->layers_list = argv[++i];
        } else if (!std::strcmp(a, "--list")) {
            o->list = true;
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            o->help = true;
        } else if (!std::strcmp(a, "--version")) {
            o->version = true;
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
    if (o->help || o->version) return true;
    const bool view_options = o->at || o->whole || o->scale != 1 || !o->thumbnail.empty();
    if (o->thumbnails) {
        if (argc == 2) return true;
        std::fprintf(stderr, "vantor-render: --thumbnails takes nothing else\n");
        return false;
    }
    if (o->list) {
        if (positional == 0 && !view_options && !o->layers_given && !o->json && !o->tmx && o->all_dir.empty())
            return true;
        std::fprintf(stderr, "vantor-render: --list takes nothing else\n");
        return false;
    }
    if (o->json) {
        if (positional == 1 && !view_options && !o->tmx && o->all_dir.empty()) return true;
        std::fprintf(stderr, "vantor-render: --json takes one level file and nothing else\n");
        return false;
    }
    if (!o->all_dir.empty()) {
        if (positional == 0 && !o->at && !o->whole && o->thumbnail.empty()) return true;
        std::fprintf(stderr, "vantor-render: --all takes --tmx, --layers and --scale and nothing else\n");
        return false;
    }
    if (o->tmx) {
        std::fprintf(stderr, "vantor-render: --tmx goes with --all; name the map OUT.tmx to write one\n");
        return false;
    }
    if (positional != 2) {
        std::fprintf(stderr, "vantor-render: a level file and a picture file are needed\n");
        return false;
    }
    if (o->at && o->whole) {
        std::fprintf(stderr, "vantor-render: --at and --whole exclude each other\n");
        return false;
    }
    if (o->map() && (o->at || o->scale != 1)) {
        std::fprintf(stderr, "vantor-render: a Tiled map is the whole level at its own size: no --at, no --scale\n");
        return false;
    }
    return true;
}

// A missing or damaged font (which could crash the font grabber) is left out
// and named.
FONT* load_font_if_present(const char* name, std::string* missing) {
    const std::string path = find_data_file(name);
    FONT* f = load_checked_font(path);
    if (!f) *missing += std::string(missing->empty() ? "" : ", ") + name;
    return f;
}

// The installed fonts, for the overlays of a view.
struct Fonts {
    Fonts() {
        MicroFont = load_font_if_present(MICRO_FONT_FILE, &missing);
        MicroCounterFontRed = load_font_if_present(MICRO_COUNTER_FONT_RED_FILE, &missing);
        MicroCounterFontGreen = load_font_if_present(MICRO_COUNTER_FONT_GREEN_FILE, &missing);
        MicroCounterFontBlue = load_font_if_present(MICRO_COUNTER_FONT_BLUE_FILE, &missing);
    }
    ~Fonts() {
        for (FONT** f : {&MicroFont, &MicroCounterFontRed, &MicroCounterFontGreen, &MicroCounterFontBlue}) {
            if (*f) destroy_font(*f);
            *f = nullptr;
        }
    }
    std::string missing;
};

std::string padded(const std::string& s, size_t width) { return s.size() < width ? s + std::string(width - s.size(), ' ') : s; }

// --list: every level of the table in its order, from the level files of the
// working folder. 1 when a level file is missing or unusable.
int list_levels() {
    std::vector<LevelData> levels(NUM_LEVELS);
    std::vector<LevelLoadError> errors(NUM_LEVELS);
    std::vector<bool> usable(NUM_LEVELS);
    size_t name_width = 4;
    for (int i = 0; i < NUM_LEVELS; ++i) {
        usable[size_t(i)] = load_level_data(level_file_path(level_id_numbers[i]), &levels[size_t(i)],
                                            &errors[size_t(i)], LevelParts::SUMMARY);
        LevelHeader& h = levels[size_t(i)].header;
        h.level_name = printable_level_name(h.level_name);
        if (usable[size_t(i)]) name_width = std::max(name_width, h.level_name.size());
    }
    std::printf(" #  Level  %s  Archetype  Size (blocks)  Music\n", padded("Name", name_width).c_str());
    int bad = 0;
    for (int i = 0; i < NUM_LEVELS; ++i) {
        const LevelData& l = levels[size_t(i)];
        const std::string number = int2hexstr(level_id_numbers[i], 2);
        if (!usable[size_t(i)]) {
            ++bad;
            std::printf("%2d  %s     (%s: %s)\n", i + 1, number.c_str(), level_file_path(level_id_numbers[i]).c_str(),
                        errors[size_t(i)].problem.c_str());
            continue;
        }
        const std::string size = std::to_string(l.width) + " x " + std::to_string(l.height);
        std::printf("%2d  %s     %s  %9d  %-13s  %s\n", i + 1, number.c_str(),
                    padded(l.header.level_name, name_width).c_str(), l.header.level_archetype, size.c_str(),
                    l.music_file().c_str());
    }
    if (bad) std::fprintf(stderr, "vantor-render: %d of the %d level files could not be read\n", bad, NUM_LEVELS);
    return bad ? 1 : 0;
}

// --json: the level's data, read without drawing anything. Every note goes to
// the error stream; an error among them (a file that could not be read)
// leaves the data short of what was asked, and nothing is printed.
int print_level_json(const std::string& path) {
    LevelData level;
    LevelLoadError error;
    if (!load_level_data(path, &level, &error)) {
        print_notice("vantor-render", error.notice);
        return 1;
    }
    bool incomplete = false;
    for (const LevelNote& n : level.notes) {
        print_notice("vantor-render", n.notice);
        incomplete = incomplete || n.notice.is_error();
    }
    if (incomplete) {
        std::fprintf(stderr, "vantor-render: the level's data could not be read completely\n");
        return 1;
    }
    std::printf("%s\n", level_json(level).dump().c_str());
    return 0;
}

// --thumbnails: the level chooser's thumbnail of every level of the table
// whose thumbnail is missing or older than its level file. Each is written
// under another name and then renamed, so that a reader sees a whole file or
// none. 1 when one could not be made.
int make_thumbnails() {
    CreateFolder("Resources/Cache");
    CreateFolder(LEVEL_THUMBNAIL_FOLDER);
    int failed = 0;
    for (int i = 0; i < NUM_LEVELS; ++i) {
        if (!level_thumbnail_stale(i)) continue;
        const std::string level = level_file_path(level_id_numbers[i]);
        const std::string thumbnail = level_thumbnail_path(i);
        Notices notes;
        std::unique_ptr<CCamera> camera(load_level(level, nullptr, &notes));
        BITMAP* picture = camera ? draw_level_thumbnail(*camera) : nullptr;
        bool saved = false;
        if (picture) {
            make_opaque(picture);
            const std::string part = thumbnail + ".part";
            saved = pngfile_save(part, picture) && std::rename(part.c_str(), thumbnail.c_str()) == 0;
            if (!saved) std::remove(part.c_str());
            destroy_bitmap(picture);
        }
        if (!saved && camera) {
            std::fprintf(stderr, "vantor-render: could not write %s\n", thumbnail.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, &opt)) {
        usage(stderr);
        return 2;
    }
    if (opt.help) {
        usage(stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("vantor-render (VANTOR) %s\n", VANTOR_VERSION);
        return 0;
    }
    auto* console = new ConsoleWindowSystem("vantor-render", ConsoleWindowSystem::Questions::AnswerNo);
    set_window_system(console);
    allow_installed_data_files();
    if (opt.list) return list_levels();
    if (opt.json) return print_level_json(opt.level);
    if (!opt.all_dir.empty()) {
        RenderAllOptions all;
        all.dir = opt.all_dir;
        all.tmx = opt.tmx;
        if (opt.scale != 1 && !opt.tmx) all.extra = {"--scale", std::to_string(opt.scale)};
        if (opt.layers_given) {
            all.extra.push_back("--layers");
            all.extra.push_back(opt.layers_list);
        }
        return render_all(all);
    }
    platform_allegro_set_message_caption(PROGRAM_TITLE);
    if (!platform_allegro_init()) {
        std::fprintf(stderr, "vantor-render: the graphics library could not be started\n");
        return 1;
    }
    const Fonts fonts;
    // The view's overlays are text; the whole-level map has none.
    if ((!opt.whole || !opt.thumbnail.empty()) && !opt.map() && !fonts.missing.empty()) {
        std::fprintf(stderr, "vantor-render: the view cannot be drawn without %s\n", fonts.missing.c_str());
        return 1;
    }
    set_add_blender(255, 255, 255, 255);
    if (opt.thumbnails) return make_thumbnails();

    Notices notes;
    std::unique_ptr<CCamera> camera(load_level(opt.level, nullptr, &notes));
    for (const Notice& n : notes) print_notice("vantor-render", n);
    if (!camera) return 1;
    // An error among the notes (a file that could not be read) leaves the
    // picture short of what was asked; warnings are about quirks dealt with.
    const bool incomplete = std::any_of(notes.begin(), notes.end(), [](const Notice& n) { return n.is_error(); });
    if (const CBananaMap* bananas = camera->Banana_MAP)
        if (bananas->groups_cut > 0)
            std::fprintf(stderr,
                         "vantor-render: warning: %s: %d banana group%s reach%s past the end of the level, the "
                         "first placed at cell (%d, %d); the bananas outside the level are left out\n",
                         opt.level.c_str(), bananas->groups_cut, bananas->groups_cut == 1 ? "" : "s",
                         bananas->groups_cut == 1 ? "es" : "", bananas->first_cut_x, bananas->first_cut_y);

    camera->layers = opt.layers;
    if (opt.map()) {
        TiledMapLayers tiled_layers;
        tiled_layers.tiles = (opt.layers & LAYER_TILES) != 0;
        tiled_layers.physics = (opt.layers & LAYER_PHYSICS) != 0;
        tiled_layers.bananas = (opt.layers & LAYER_BANANAS) != 0;
        if (incomplete) {
            std::fprintf(stderr, "vantor-render: %s was not written: the level could not be read completely\n",
                         opt.out.c_str());
            return 1;
        }
        std::string error;
        if (!write_tiled_map(*camera, opt.out, tiled_layers, &error)) {
            std::fprintf(stderr, "vantor-render: %s\n", error.c_str());
            return 1;
        }
        std::printf("Wrote %s and its tile sets in %s/\n", opt.out.c_str(), tiled_map_folder(opt.out).c_str());
        return 0;
    }
    BITMAP* thumbnail = nullptr;
    if (!opt.thumbnail.empty() && !incomplete) {
        thumbnail = draw_level_thumbnail(*camera);
        make_opaque(thumbnail);
        const bool saved = thumbnail && pngfile_save(opt.thumbnail, thumbnail);
        if (thumbnail) destroy_bitmap(thumbnail);
        if (!saved) {
            std::fprintf(stderr, "vantor-render: could not write %s\n", opt.thumbnail.c_str());
            return 1;
        }
    }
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
    if (incomplete) {
        std::fprintf(stderr, "vantor-render: %s was not written: the level could not be drawn completely\n",
                     opt.out.c_str());
        destroy_bitmap(picture);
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
