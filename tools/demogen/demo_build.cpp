// Puts the demo together: tile sets of the themes, levels, banana groups and
// sprite, the physics table, the internal header; and the tune.
#include "demo_internal.h"
#include "demo_sources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

namespace {

// Eight frames a turn put 45 degrees between one frame and the next.
constexpr int TURN_FRAMES = 8;

}  // namespace

// Appends the palette and the eight turning frames to the content passed in, clearing nothing
// first. The palette and the picture may come in either order, since the frames are made after the
// whole source is read; a second picture replaces the first.
void read_banana_sprite(const std::string& path, RomImageContent& c) {
    DemoSource src(path);
    std::vector<uint8_t> picture;
    while (!src.done()) {
        const SourceLine& l = src.next();
        if (l.words[0] == "palette") {
            // The keyword is word 0, so 15 colours make 16 words. Colour 0, which is transparent
            // in a SNES sprite, is not listed.
            if (l.words.size() != 16) src.fail(l.number, "the sprite palette has 15 colours");
            for (size_t i = 1; i < l.words.size(); ++i) {
                bool ok = false;
                const uint16_t v = snes_colour(l.words[i], &ok);
                if (!ok) src.fail(l.number, "\"" + l.words[i] + "\" is not a colour rrggbb");
                // Each colour is stored as two bytes, low byte first.
                c.sprite_palette.push_back(static_cast<uint8_t>(v));
                c.sprite_palette.push_back(static_cast<uint8_t>(v >> 8));
            }
        } else if (l.words[0] == "banana") {
            picture = src.picture(16, 16, true);
        } else {
            src.fail(l.number, "\"" + l.words[0] + "\" is not a sprite line");
        }
    }
    if (picture.empty() || c.sprite_palette.empty()) src.fail(0, "the sprite needs its palette and its picture");
    // One banana turning about its upright axis: each frame narrows the
    // picture by the cosine of the turn; its back (colours 1-7 seen from
    // behind) takes the darker colours 8-14.
    for (int k = 0; k < TURN_FRAMES; ++k) {
        const double turn = std::cos(2 * 3.14159265358979 * k / TURN_FRAMES);
        // The cosine is almost zero at frames 2 and 6, so the lower limit keeps the division below
        // usable and the banana visible: edge-on, columns 7 and 8 are still drawn.
        const double scale = std::max(std::fabs(turn), 0.18);
        std::vector<uint8_t> frame(256, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Works backwards from the target column to the source column, so a narrowed frame
                // has no holes. At frame 1 the scale is about 0.707: column 2 gives u = 0.22 and
                // takes source column 0, while column 1 gives -1.19 and stays transparent.
                double u = 8.0 + (x + 0.5 - 8.0) / scale;
                if (turn < 0) u = 16.0 - u;
                // A plain cast would round -0.33 to 0 and repeat the picture's edge column outside
                // the banana; floor gives -1, which is skipped.
                const int sx = static_cast<int>(std::floor(u));
                if (sx < 0 || sx > 15) continue;
                int v = picture[static_cast<size_t>(y * 16 + sx)];
                // Colour 1 becomes 8 and colour 7 becomes 14; 0 and 15 stay as they are.
                if (turn < 0 && v >= 1 && v <= 7) v += 7;
                frame[static_cast<size_t>(y * 16 + x)] = static_cast<uint8_t>(v);
            }
        RomSprite s;
        s.number = 0x1928 + 4 * k;
        s.nA = 1;  // one 16x16 sprite tile: characters 0, 1 above 2, 3
        s.startB = 2;
        s.startC = 4;
        s.positions = {120, 119};  // where the banana map cuts its frame
        for (int cy = 0; cy < 2; ++cy)
            for (int cx = 0; cx < 2; ++cx) {
                // Cuts one 8x8 quarter out of the frame, whose rows are 16 pixels apart: the lower
                // right one starts at pixel 136. The loops give the order upper left, upper right,
                // lower left, lower right.
                const auto ch = planar_character(&frame[static_cast<size_t>(cy * 8 * 16 + cx * 8)], 16);
                s.graphics.insert(s.graphics.end(), ch.begin(), ch.end());
            }
        s.collision = {0xF8, 0xFF, 0xF8, 0xFF, 16, 0, 16, 0};  // x -8, y -8, 16 x 16
        c.sprites.push_back(s);
    }
}

// Gathers all the content before building the image, then checks the music against the finished
// theme list. Each archetype must belong to exactly one theme; a breach throws DemoSourceError.
DemoBuild build_demo(const std::string& assets) {
    const std::string demo = assets + "/demo";
    const PhysicsShapes shapes = read_physics_shapes(assets + "/physics.txt");
    const std::vector<TileKind> kinds = read_tile_kinds(demo + "/tiles.txt", shapes);

    RomImageContent c;
    DemoBuild out;
    for (const auto& k : kinds) out.tile_names.push_back(k.name);

    std::vector<std::string> theme_files;
    for (const auto& e : std::filesystem::directory_iterator(demo + "/themes"))
        if (e.path().extension() == ".txt") theme_files.push_back(e.path().string());
    // A directory is listed in no fixed order; sorting keeps the theme numbers the same from one
    // build to the next.
    std::sort(theme_files.begin(), theme_files.end());
    std::vector<int> owner(NUM_ARCHETYPES, -1);
    for (const auto& file : theme_files) {
        const ThemeTiles t = build_theme(file, kinds, shapes);
        for (int a : t.theme.archetypes) {
            if (owner[a] >= 0) throw DemoSourceError(file + ": archetype " + std::to_string(a) + " has two themes");
            // The theme is appended only after this loop, so the present size is the index it will
            // get.
            owner[a] = static_cast<int>(out.themes.size());
            RomArchetype& arch = c.archetypes[a];
            arch.gfx = t.gfx;
            if (a == RAW_GFX_ARCHETYPE && arch.gfx.size() > RAW_GFX_SIZE)
                throw DemoSourceError(file + ": too many characters for archetype 12");
            // Each tile takes 32 bytes, 16 entries of two bytes. Tiles the theme has no entries
            // for stay zero.
            arch.tilemap.assign(static_cast<size_t>(tilenums[a]) * 32, 0);
            for (size_t i = 0; i < t.entries.size(); ++i) {
                uint16_t e = t.entries[i];
                // Archetype 6's character numbers are stored 277 higher.
                if (a == 6 && (e & 0x3FF)) e = static_cast<uint16_t>(e + 277);
                arch.tilemap[2 * i] = static_cast<uint8_t>(e);
                arch.tilemap[2 * i + 1] = static_cast<uint8_t>(e >> 8);
            }
            c.palette_blocks[palletes[a * 4]] = t.palette;
        }
        out.themes.push_back(t.theme);
    }
    for (int a = 0; a < NUM_ARCHETYPES; ++a)
        if (owner[a] < 0) throw DemoSourceError(demo + "/themes: archetype " + std::to_string(a) + " has no theme");

    // One physics table for every archetype: archetype 0's at its own place,
    // the others' at the start of the image.
    for (int t = 0; t < tilenums[0]; ++t) {
        const bool known = t < static_cast<int>(kinds.size());
        c.physics.push_back(static_cast<uint8_t>(known ? kinds[t].left : 0));
        c.physics.push_back(static_cast<uint8_t>(known ? kinds[t].right : 0));
    }
    // Archetype 0 is left out of the maximum because it reads its own table. The copy below takes
    // two bytes a tile from that table, so archetype 0 needs at least as many tiles as the largest
    // of the others.
    const int most = *std::max_element(tilenums + 1, tilenums + NUM_ARCHETYPES);
    c.low_bytes.assign(c.physics.begin(), c.physics.begin() + 2 * most);

    DemoLevels levels = read_levels(demo + "/levels.txt", demo + "/bananas.txt", kinds);
    c.levels = levels.levels;
    out.levels = levels.levels;
    for (int g = 0; g < 128; ++g) c.groups[g] = levels.groups[g];
    read_banana_sprite(demo + "/banana_sprite.txt", c);

    c.has_identity = true;
    c.identity = rom_demo_identity();
    try {
        out.image = build_rom_image(c);
    } catch (const std::logic_error& e) {
        throw DemoSourceError(std::string("the demo does not fit the image: ") + e.what());
    }

    // Every level plays its theme's tune: the import gives each level its
    // archetype's track, and level 0x27 track 9.
    std::set<int> tracks;
    // The set drops repeats, so each track is asked for once, in ascending order.
    for (const RomLevel& l : c.levels) tracks.insert(l.id == 0x27 ? 9 : rom_level_archetype(l.id));
    DemoMusic music = build_demo_music(demo + "/music", std::vector<int>(tracks.begin(), tracks.end()));
    for (const RomLevel& l : c.levels) {
        const int track = l.id == 0x27 ? 9 : rom_level_archetype(l.id);
        // The owner lookup cannot give -1 here, because an archetype without a theme has already
        // thrown above.
        const std::string& theme = out.themes[static_cast<size_t>(owner[rom_level_archetype(l.id)])].name;
        for (const DemoTuneInfo& t : music.tunes)
            if (std::find(t.tracks.begin(), t.tracks.end(), track) != t.tracks.end() && t.theme != theme) {
                char id[8];
                std::snprintf(id, sizeof id, "0x%02X", l.id);
                std::string name;
                for (uint8_t b : l.name) name += static_cast<char>(b & 0x7F);  // bit 7 marks the end
                throw DemoSourceError(t.file + ": level " + id + " \"" + name + "\" is a " + theme +
                                      " level, but its track " + std::to_string(track) + " plays \"" + t.title +
                                      "\", the " + t.theme + " tune");
            }
    }
    // Moved only now, since the check above still reads the tunes.
    out.music = std::move(music.files);
    out.tunes = std::move(music.tunes);
    return out;
}

bool write_demo(const DemoBuild& demo, const std::string& out) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error code is not looked at: if the folder is missing, opening the files in it fails
    // below and is reported there.
    fs::create_directories(out + "/Music/DKC", ec);
    auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        // A complete new file replaces the old one, or nothing changes.
        const std::string tmp = path + ".new";
        FILE* f = std::fopen(tmp.c_str(), "wb");
        bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // Buffered bytes may reach the disk only at fclose, so a full disk can show up here. The
        // call stands before ok so that the file is closed even after a short write.
        if (f) ok = std::fclose(f) == 0 && ok;
        ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
        if (!ok) {
            std::remove(tmp.c_str());
            std::fprintf(stderr, "vantor-demogen: cannot write \"%s\"\n", path.c_str());
        }
        return ok;
    };
    bool ok = write(out + "/" + DEMO_IMAGE_NAME, demo.image);
    // Calling write before testing ok means one failed file does not stop the rest, yet the result
    // stays false.
    for (const auto& m : demo.music) ok = write(out + "/Music/" + m.first, m.second) && ok;
    return ok;
}
