// Writes the seed corpus of every fuzz target from the test fixtures:
//   make_fuzz_seeds OUT_DIR HOSTILE_INPUTS_DIR
// makes OUT_DIR/<target>/ with a few valid inputs each (and damaged ones
// from the hostile inputs of the test suite).
#include "fuzz_support.h"
#include "rom_spans.h"

#include "level_fixture.h"
#include "rom_fixture.h"
#include "spc_fixture.h"

#include "base/pngfile.h"
#include "base/resources.h"
#include "bfar/BFAR.h"
#include "rom/rom_identity.h"

#include <allegro.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string out_dir;

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::string dir = out_dir + "/" + target;
    mkdir(dir.c_str(), 0777);
    fuzz_write_file(dir + "/" + name, bytes);
}

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Script bytes of the record reader's target (see fuzz_bfar.cpp).
char int_op(int bits) { return char(bits - 1); }
const char BOOL_OP = char(0x60);
const char STR8_OP = char(0x80);
const char STR6_OP = char(0x81);

// The fields of a level file's header and size, as the loader reads them.
std::string level_script() {
    std::string s = {STR8_OP, int_op(16), int_op(4), STR8_OP, STR8_OP, int_op(8), int_op(7), int_op(7),
                     STR8_OP, STR8_OP, STR8_OP, STR8_OP, int_op(2), int_op(7), int_op(16), int_op(16),
                     int_op(12), int_op(12), int_op(4), int_op(2), int_op(10), BOOL_OP, STR6_OP, char(0xE3)};
    return char(s.size()) + s;
}

FixtureLevel sample_level(int variant) {
    FixtureLevel l;
    l.width = 10;
    l.height = 8;
    for (int x = 0; x < l.width; ++x)
        for (int y = 0; y < l.height; ++y) block_at(l, x, y) = {(x + y + variant) % 4, (x * 3 + y) % 8};
    if (variant > 0) {
        l.bananas = {{false, 1, 2, 3}, {false, 2, 30, 20}};
        l.start_x = 16;
        l.start_y = 8;
    }
    if (variant > 1) l.bananas.push_back({false, 3, 38, 30});  // reaches past the level's end
    return l;
}

void level_and_record_seeds(const std::string& hostile_dir) {
    std::map<int, FixtureGroup> groups = {{1, {2, 2, {1, 0, 1, 1}}}, {2, {3, 1, {1, 1, 1}}},
                                          {3, {4, 4, std::vector<int>(16, 1)}}};
    write_level_resources(8, {{1, {3, 5}}, {2, {7, 9}}}, groups);
    const std::string physmap = fuzz_read_file("Resources/Physmaps/00.APM");
    const std::string group_set = fuzz_read_file("Resources/Banana Group Sets/DKC1.BGS");
    for (int v = 0; v < 3; ++v) {
        write_level_file("level.CDL", sample_level(v));
        const std::string level = fuzz_read_file("level.CDL");
        seed("level", "level" + std::to_string(v), fuzz_part(level) + fuzz_part(physmap) + group_set);
        seed("bfar", "level" + std::to_string(v), level_script() + level);
        seed("summary", "level" + std::to_string(v), level);
    }
    // A level that once raised a box per placement-mode-1 bit.
    const std::string mode1 = fuzz_read_file(hostile_dir + "/banana_mode1_48boxes.CDL");
    if (!mode1.empty()) seed("level", "mode1", fuzz_part(mode1) + fuzz_part(physmap) + group_set);
    seed("bfar", "physmap", std::string(1, char(8)) + std::string(8, int_op(8)) + physmap);
    seed("bfar", "groups", std::string{4, int_op(8), int_op(8), BOOL_OP, BOOL_OP} + group_set);
}

void gfx_seeds() {
    const vantor_fixture::FixtureContent content = vantor_fixture::make_fixture_content();
    for (int a : {0, 5, 11}) {
        const vantor_fixture::FixtureArchetype& arch = content.archetypes[a];
        std::vector<uint8_t> map(arch.tilemap.begin(), arch.tilemap.begin() + std::min<size_t>(16 * 32, arch.tilemap.size()));
        // The characters those tiles use come first in the fixture's graphics.
        std::vector<uint8_t> gfx(arch.gfx.begin(), arch.gfx.begin() + std::min<size_t>(64 * 32, arch.gfx.size()));
        seed("gfx", "archetype" + std::to_string(a),
             std::string(1, char(a)) + fuzz_part(str(map)) + str(vantor_fixture::encode_gfx(gfx)));
    }
}

void rom_seeds() {
    const std::vector<uint8_t> image =
        vantor_fixture::build_fixture_rom(vantor_fixture::make_fixture_content());
    // One input per reader, holding the image's own bytes: the reader then
    // reads the valid fixture, and mutations start from real data.
    for (int r = 0; r < rom_reader_count(); ++r) {
        std::string input(1, char(r));
        for (const RomSpan& s : rom_reader_spans(image, r))
            for (long i = 0; i < s.len; ++i)
                input.push_back(s.at + i >= 0 && size_t(s.at + i) < image.size() ? char(image[size_t(s.at + i)]) : '\0');
        seed("rom", "reader" + std::to_string(r), input);
    }
}

void spc_seeds() {
    ToneSpc plain;
    seed("spc", "tone", str(make_tone_spc(plain)));
    ToneSpc chord;
    chord.voices = 4;
    chord.pitch = 0x0C00;
    chord.seconds = 2;
    seed("spc", "chord", str(make_tone_spc(chord)));
}

void png_seeds(const std::string& hostile_dir) {
    write_level_resources(2);
    const std::string tile = fuzz_read_file("Resources/Tilesets/00/0001.PNG");
    const std::string physics = fuzz_read_file("Resources/Physmaps/Phys.PNG");
    seed("png", "tile", tile);
    seed("png", "physics", physics);
    seed("png", "sprite", fuzz_read_file("Resources/Sprites/0@1928.PNG"));
    // Without alpha, and a damaged tile that once leaked.
    std::vector<uint32_t> px(20 * 12);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 0x010307);
    if (pngfile_encode("rgb.png", px.data(), 20, 12, 20, false)) seed("png", "rgb", fuzz_read_file("rgb.png"));
    const std::string damaged = fuzz_read_file(hostile_dir + "/loadpng_leak_tile.PNG");
    if (!damaged.empty()) seed("png", "damaged", damaged);
    seed("files", "picture", '\1' + tile);
}

// A font grid as the installed fonts are drawn: glyph boxes from the space
// on, in one row, framed by colour 255 of an 8-bit picture.
void font_seeds() {
    BITMAP* grid = create_bitmap_ex(8, 1 + 96 * 7, 10);
    clear_to_color(grid, 255);
    for (int g = 0; g < 96; ++g) {
        rectfill(grid, 1 + 7 * g, 1, 6 + 7 * g, 8, 0);
        putpixel(grid, 2 + 7 * g + g % 4, 2 + g % 6, 1);
    }
    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i].r = pal[i].g = pal[i].b = static_cast<unsigned char>(i % 64);
    if (save_bmp("grid8.bmp", grid, pal) == 0) seed("files", "font8", '\0' + fuzz_read_file("grid8.bmp"));
    BITMAP* colour = create_bitmap_ex(24, grid->w, grid->h);
    for (int y = 0; y < grid->h; ++y)
        for (int x = 0; x < grid->w; ++x)
            putpixel(colour, x, y, getpixel(grid, x, y) == 255 ? makecol24(255, 255, 0) : makecol24(200, 0, 0));
    if (save_bmp("grid24.bmp", colour, nullptr) == 0) seed("files", "font24", '\0' + fuzz_read_file("grid24.bmp"));
    destroy_bitmap(colour);
    destroy_bitmap(grid);
}

// A small shared library of the system: the structure the plug-in check reads.
void library_seeds() {
    for (const char* lib : {"/lib/x86_64-linux-gnu/libdl.so.2", "/usr/lib/x86_64-linux-gnu/libdl.so.2", "/bin/true"}) {
        const std::string bytes = fuzz_read_file(lib);
        if (!bytes.empty() && bytes.size() < 65536) {
            seed("files", "library", '\2' + bytes);
            return;
        }
    }
}

void config_seeds() {
    seed("config", "settings",
         "[settings]\nhasextracted = 402\ndispscale = 3\nfpscount = 1\nmiscvars = 0\nrunimmediate = 1\n"
         "apppriority = 2\n");
    seed("config", "crlf", "[settings]\r\nhasextracted = 402\r\ndispscale = 15\r\n# a comment\r\n");
    seed("config", "sections", "[sound]\ndigi_card = 0\n\n[settings]\nfpscount=1\n[settings]\nmiscvars = \n");
    seed("config", "empty", "");
    // The small readers take the same files, and one that switches sections.
    seed("inifiles", "settings", "[settings]\nhasextracted = 402\ndispscale = 3\n");
    seed("inifiles", "crlf", "[settings]\r\nhasextracted = 402\r\nrunimmediate = 0\r\n");
    seed("inifiles", "sections", "[sound]\nhasextracted = 402\n[settings]\nhasextracted=40\n[settings");
    seed("inifiles", "empty", "");
}

// ROM identification: the fixture's internal header and the demo's, from
// memory, as an image file, and as one with a copier header.
void identify_seeds() {
    const std::vector<uint8_t> image = vantor_fixture::build_fixture_rom(vantor_fixture::make_fixture_content(1));
    const std::string header(image.begin() + 0xFFC0, image.begin() + 0x10000);
    for (char which : {0, 1, 6, 6 + 8, 7}) seed("identify", "header" + std::to_string(int(which)), which + header);
    std::vector<uint8_t> demo(0x10000, 0);
    RomIdentity fields = rom_supported_identity();
    fields.title = ROM_TITLE_DEMO;
    write_rom_internal_header(demo, fields);
    seed("identify", "demo", '\1' + std::string(demo.begin() + 0xFFC0, demo.end()));
}

// Tile sets: the import's own (every name a tile), one with a gap, folders
// and links among the names, each with the fixture's physmap.
void tileset_seeds() {
    write_level_resources(8);
    const std::string physmap = fuzz_read_file(physmap_file_path(0));
    seed("tileset", "whole", fuzz_part(std::string(8, '\0')) + physmap);
    seed("tileset", "gap", fuzz_part(std::string{0, 0, 0, 1, 0, 0}) + physmap);
    seed("tileset", "mixed", fuzz_part(std::string{0, 0, 3, 0, 2, 4, 5, 6, 7}) + physmap);
    seed("tileset", "short physmap", fuzz_part(std::string(8, '\0')) + physmap.substr(0, 5));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR HOSTILE_INPUTS_DIR\n");
        return 2;
    }
    out_dir = argv[1];
    if (out_dir[0] != '/') {
        std::fprintf(stderr, "make_fuzz_seeds: OUT_DIR must be an absolute path\n");
        return 2;
    }
    mkdir(out_dir.c_str(), 0777);
    fuzz_start();  // works in a temporary folder
    level_and_record_seeds(argv[2]);
    gfx_seeds();
    rom_seeds();
    spc_seeds();
    png_seeds(argv[2]);
    font_seeds();
    library_seeds();
    config_seeds();
    identify_seeds();
    tileset_seeds();
    return 0;
}
