// Tile kinds, themes and the painting of a theme's tiles.
#include "demo_internal.h"
#include "demo_sources.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace {

constexpr int T = 32;  // tile size
// A physics shape covers half a tile: 16 columns at the tile's full height.
constexpr int PW = 16, PH = 32;

// Packs a physics word into one value: the image number in the low seven bits and 0x80 for
// mirrored, so "5" gives 5 and "m5" gives 0x85. An image without a mask is refused here, because
// PhysicsShapes::drawn() would silently show it as nothing.
int physics_value(const DemoSource& src, int line, const std::string& w, const PhysicsShapes& shapes) {
    const bool mirrored = !w.empty() && w[0] == 'm';
    const int image = src.number(line, mirrored ? w.substr(1) : w, 0, 127);
    if (!shapes.masks.count(image)) src.fail(line, "physics image " + std::to_string(image) + " has no shape the tiles can draw");
    return image | (mirrored ? 0x80 : 0);
}

// Turns the mirror bit over: 5 becomes 0x85 and 0x85 becomes 5. 0 is kept, since the tile code
// tests for 0 to mean no physics.
int mirrored_physics(int value) { return value == 0 ? 0 : value ^ 0x80; }

struct Picture {
    int width = 8, height = 8, palette = 0;
    std::vector<uint8_t> px;
    // There is no bounds check; callers wrap or limit x and y first.
    int at(int x, int y) const { return px[static_cast<size_t>(y * width + x)]; }
};

struct Theme {
    DemoTheme info;
    // Column 0 stays 0, because palette lines fill columns 1 to 15 only.
    uint16_t colours[8][16] = {};
    int cap_depth = 4, edge_width = 3, under_depth = 4;
    std::map<std::string, Picture> materials, details;
    Picture backdrop;  // the scenery behind the ground, one sub-palette
};


// read_theme() insists on each of these names, so paint_tile() can fetch them with at() without a
// test of its own.
const char* const MATERIALS[] = {
    "fill", "fill2", "fill3", "fill4", "cap", "edge", "under", "rock", "plank", "plank_edge", "water", "wave", "horizon",
};

// Keyword lines may come in any order, so completeness is checked only after the last one. The
// references l and w stay valid while picture() moves on through the source, because the stored
// lines do not change after construction.
Theme read_theme(const std::string& path) {
    DemoSource src(path);
    Theme th;
    std::set<std::string> palettes_seen;
    while (!src.done()) {
        const SourceLine& l = src.next();
        const auto& w = l.words;
        // n counts the keyword too: need(3) asks for two values.
        auto need = [&](size_t n) {
            if (w.size() < n) src.fail(l.number, "\"" + w[0] + "\" needs " + std::to_string(n - 1) + " values");
        };
        if (w[0] == "theme") {
            need(2);
            th.info.name = w[1];
        } else if (w[0] == "archetypes") {
            need(2);
            for (size_t i = 1; i < w.size(); ++i) th.info.archetypes.push_back(src.number(l.number, w[i], 0, 13));
        } else if (w[0] == "palette") {
            need(3);
            const int p = src.number(l.number, w[1], 0, 7);
            // 17 words are the keyword, the sub-palette number and 15 colours. The word at index 2
            // becomes colour 1.
            if (w.size() > 17) src.fail(l.number, "a sub-palette has 15 colours");
            for (size_t i = 2; i < w.size(); ++i) {
                bool ok = false;
                th.colours[p][i - 1] = snes_colour(w[i], &ok);
                if (!ok) src.fail(l.number, "\"" + w[i] + "\" is not a colour rrggbb");
            }
        } else if (w[0] == "cap" || w[0] == "edge" || w[0] == "under") {
            need(2);
            // The limit of 8 keeps paint_tile() within the eight rows or columns of the smaller
            // material size; the under layer computes row 7 - b, which would turn negative with a
            // greater depth.
            const int v = src.number(l.number, w[1], 1, 8);
            (w[0] == "cap" ? th.cap_depth : w[0] == "edge" ? th.edge_width : th.under_depth) = v;
        } else if (w[0] == "material") {
            // material NAME PALETTE [SIZE]: an 8 x 8 picture repeated over
            // the tile, or one of 32 x 32 that covers it once.
            need(3);
            if (std::find(std::begin(MATERIALS), std::end(MATERIALS), w[1]) == std::end(MATERIALS))
                src.fail(l.number, "\"" + w[1] + "\" is not a material");
            Picture p;
            p.palette = src.number(l.number, w[2], 0, 7);
            if (w.size() > 3) {
                p.width = p.height = src.number(l.number, w[3], 8, 32);
                if (p.width != 8 && p.width != 32) src.fail(l.number, "a material is 8 or 32 pixels square");
            }
            // Clear pixels are refused, so each pixel of solid ground gets a colour from 1 to 15
            // and cannot be mistaken for an empty one.
            p.px = src.picture(p.width, p.height, false);
            th.materials[w[1]] = p;
        } else if (w[0] == "backdrop") {
            // backdrop PALETTE FILE: the picture in its own file beside the theme.
            need(3);
            th.backdrop.palette = src.number(l.number, w[1], 0, 7);
            th.backdrop.width = 32 * BACKDROP_COLUMNS;
            th.backdrop.height = 32 * BACKDROP_ROWS;
            // Keeps the theme's directory with its slash. Without a slash rfind gives npos, and
            // npos + 1 wraps to 0, which leaves the bare file name.
            const std::string file = path.substr(0, path.rfind('/') + 1) + w[2];
            DemoSource picture(file);
            th.backdrop.px = picture.picture(th.backdrop.width, th.backdrop.height, false);
        } else if (w[0] == "detail") {
            need(5);
            Picture p;
            p.palette = src.number(l.number, w[2], 0, 7);
            p.width = src.number(l.number, w[3], 1, 32);
            p.height = src.number(l.number, w[4], 1, 32);
            p.px = src.picture(p.width, p.height, true);
            th.details[w[1]] = p;
        } else {
            src.fail(l.number, "\"" + w[0] + "\" is not a theme line");
        }
    }
    if (th.info.name.empty()) src.fail(0, "the theme has no name");
    for (const char* m : MATERIALS)
        if (!th.materials.count(m)) src.fail(0, std::string("the theme has no material ") + m);
    if (th.backdrop.px.empty()) src.fail(0, "the theme has no backdrop");
    return th;
}

// The 32 x 32 picture of one tile kind: sub-palette << 4 | colour, 0 clear.
std::vector<uint8_t> paint_tile(const Theme& th, const TileKind& k, const PhysicsShapes& shapes,
                                const std::string& path) {
    std::vector<uint8_t> px(T * T, 0);
    // The test of y lets the search for the underside below step to row 32 and stop there.
    auto drawn = [&](int x, int y) { return y >= 0 && y < T && shapes.drawn(k.left, k.right, x, y); };
    // The sub-palette goes in the high four bits: sub-palette 3 with colour 10 gives 0x3A. The
    // remainders repeat an 8 x 8 picture four times each way and leave a 32 x 32 one as it is.
    auto colour = [](const Picture& p, int x, int y) {
        return static_cast<uint8_t>(p.palette << 4 | p.at(x % p.width, y % p.height));
    };
    // A scenery tile is a plain cut from the backdrop: column 2, row 1 starts at pixel 64, 32. It
    // has no material, so it must return before the ground is painted.
    if (k.backdrop_column >= 0) {
        for (int y = 0; y < T; ++y)
            for (int x = 0; x < T; ++x)
                px[y * T + x] = colour(th.backdrop, 32 * k.backdrop_column + x, 32 * k.backdrop_row + y);
        return px;
    }
    const bool any = k.left || k.right;
    if (any && k.material.empty()) throw DemoSourceError(path + ": tile " + k.name + " has physics but no material");
    for (int x = 0; x < T; ++x) {
        // The first solid row of this column, or 32 if it has none. Waves and a cap without a
        // surface line are measured from it.
        int top = 0;
        while (top < T && !drawn(x, top)) ++top;
        for (int y = 0; y < T; ++y) {
            if (!drawn(x, y)) {
                if (k.behind) px[y * T + x] = colour(th.materials.at("horizon"), x, y);
                continue;
            }
            const Picture& mat = th.materials.at(k.material);
            // The layers go on in a fixed order and the later one wins: material, wave, edge,
            // under, cap.
            uint8_t c = colour(mat, x, y);
            // Counting rows from top instead of y makes the wave follow the water line, wherever
            // it lies in the tile.
            if (k.material == "water" && y - top < 8) c = colour(th.materials.at("wave"), x, y - top);
            // Only the left side gets an edge; a right edge comes from a mirror tile.
            if (k.edge && x < th.edge_width)
                c = colour(th.materials.at(k.material == "plank" ? "plank_edge" : "edge"), x, y);
            if (k.under) {
                // Finds the last solid row of the run that holds y, so the under layer follows a
                // sloping underside too. The lowest pixel has b = 0 and takes row 7 of the
                // picture, the one above it row 6, and so on upwards.
                int bottom = y;
                while (drawn(x, bottom + 1)) ++bottom;
                const int b = bottom - y;
                if (b < th.under_depth) c = colour(th.materials.at("under"), x, 7 - b);
            }
            if (k.cap) {
                // With a surface line the cap follows a slope from surface_a at the left side to
                // surface_b at the right, taken at the pixel's centre. From 0 to 16, column 15
                // gives 16 * 15.5 / 32 = 7.75, so row 8.
                const int s = k.surface ? static_cast<int>(std::lround(k.surface_a + (k.surface_b - k.surface_a) *
                                                                                       (x + 0.5) / T))
                                        : top;
                // The line may lie above the tile, which lets a cap run on from the tile over it.
                // With s = -2 and a depth of 4, rows 0 and 1 show cap rows 2 and 3.
                const int d = y - s;
                if (d >= 0 && d < th.cap_depth) c = colour(th.materials.at("cap"), x, d);
            }
            px[y * T + x] = c;
        }
    }
    // Details come last but skip solid pixels, so they appear only in the open part of the tile.
    for (const auto& d : k.details) {
        auto it = th.details.find(d.picture);
        if (it == th.details.end())
            throw DemoSourceError(path + ": tile " + k.name + " needs the detail picture " + d.picture);
        const Picture& p = it->second;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int v = p.at(d.mirrored ? p.width - 1 - x : x, y);
                const int tx = d.x + x, ty = d.y + y;
                // What sticks out on the right or below is cut off: a picture 8 wide at x = 28
                // keeps four columns. The other two sides need no test, as read_tile_kinds()
                // admits no negative position.
                if (!v || tx >= T || ty >= T || drawn(tx, ty)) continue;
                // Over the horizon a detail keeps the character's sub-palette.
                if (k.behind && p.palette != th.materials.at("horizon").palette)
                    throw DemoSourceError(path + ": detail " + d.picture + " is drawn over the horizon in another sub-palette");
                px[ty * T + tx] = static_cast<uint8_t>(p.palette << 4 | v);
            }
    }
    return px;
}

}  // namespace

// Columns 0 to 15 belong to the left value and 16 to 31 to the right one. Column 18 is column 2 of
// its half, or 13 when mirrored. An image without a mask counts as not drawn; y must be from 0 to
// 31, as it is used unchecked.
bool PhysicsShapes::drawn(int left, int right, int x, int y) const {
    const int value = x < PW ? left : right;
    int hx = x % PW;
    if (value & 0x80) hx = PW - 1 - hx;
    auto it = masks.find(value & 0x7F);
    return it != masks.end() && it->second[static_cast<size_t>(y * PW + hx)];
}

PhysicsShapes read_physics_shapes(const std::string& path) {
    DemoSource src(path);
    PhysicsShapes shapes;
    while (!src.done()) {
        const SourceLine& l = src.next();
        if (l.words.size() < 2) src.fail(l.number, "a physics line needs a number and a shape");
        const int image = src.number(l.number, l.words[0], 0, 127);
        const std::string& kind = l.words[1];
        std::vector<int> v;
        for (size_t i = 2; i < l.words.size(); ++i) v.push_back(src.number(l.number, l.words[i], 0, PH));
        // Brings the values to exactly two: none gives 0 and 0, a single one is used for both
        // ends, which makes the edge level.
        v.resize(2, v.empty() ? 0 : v[0]);
        if (l.words.size() == 3) v[1] = v[0];
        // For a slope from 16 to 0, column 0 gives 15.5 and so row 16, and column 15 gives 0.5 and
        // so row 1, because lround rounds halves away from zero.
        std::array<bool, PW * PH> m{};
        // The same rounding as the physics picture: each column's edge at its centre.
        auto edge = [&](int x) { return static_cast<int>(std::lround(v[0] + (v[1] - v[0]) * (x + 0.5) / PW)); };
        bool known = true;
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x) {
                // A floor at 8 fills rows 8 to 31 and a ceiling at 8 fills rows 0 to 7.
                bool on = false;
                if (kind == "empty") on = false;
                else if (kind == "solid") on = true;
                else if (kind == "floor" || kind == "slope" || kind == "water") on = y >= edge(x);
                else if (kind == "ceiling" || kind == "ceilslope") on = y < edge(x);
                else if (kind == "platform") on = y >= v[0] && y < v[0] + 8;  // the plank the bar stands for
                else known = false;
                m[static_cast<size_t>(y * PW + x)] = on;
            }
        // An unknown kind is no error here; its image just gets no mask, and physics_value() then
        // refuses a tile that names it. An "empty" image does get a mask, so tiles may use it.
        if (known) shapes.masks[image] = m;
    }
    return shapes;
}

// The order of the lines matters: a kind's index in the result is its tile number, and mirror_of
// refers to that index.
std::vector<TileKind> read_tile_kinds(const std::string& path, const PhysicsShapes& shapes) {
    DemoSource src(path);
    std::vector<TileKind> kinds;
    auto find = [&](const std::string& name) {
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i].name == name) return static_cast<int>(i);
        return -1;
    };
    while (!src.done()) {
        const SourceLine& l = src.next();
        const auto& w = l.words;
        if (w[0] == "backdrop") {
            // backdrop NAME: one scenery tile for each cell of the themes' backdrops.
            if (w.size() != 2) src.fail(l.number, "expected \"backdrop NAME\"");
            for (int r = 0; r < BACKDROP_ROWS; ++r)
                for (int c = 0; c < BACKDROP_COLUMNS; ++c) {
                    TileKind k;
                    // The column comes before the row in the name, though the tiles are added row
                    // by row.
                    k.name = w[1] + "_" + std::to_string(c) + "_" + std::to_string(r);
                    if (find(k.name) >= 0) src.fail(l.number, "tile " + k.name + " is named twice");
                    k.backdrop_column = c;
                    k.backdrop_row = r;
                    kinds.push_back(k);
                }
            continue;
        }
        if ((w[0] != "tile" && w[0] != "mirror") || w.size() < 3) src.fail(l.number, "expected \"tile NAME LEFT RIGHT ...\" or \"mirror NAME OF\"");
        if (find(w[1]) >= 0) src.fail(l.number, "tile " + w[1] + " is named twice");
        TileKind k;
        k.name = w[1];
        if (w[0] == "mirror") {
            const int of = find(w[2]);
            // The original must come earlier, because build_theme() flips its finished picture. A
            // mirror of a mirror is refused.
            if (of < 0 || kinds[of].mirror_of >= 0) src.fail(l.number, "\"" + w[2] + "\" is not a tile named before");
            k.mirror_of = of;
            // Mirroring swaps the halves and flips each: left 5 and right 0x83 become left 3 and
            // right 0x85.
            k.left = mirrored_physics(kinds[of].right);
            k.right = mirrored_physics(kinds[of].left);
            kinds.push_back(k);
            continue;
        }
        if (w.size() < 4) src.fail(l.number, "a tile needs its two physics values");
        k.left = physics_value(src, l.number, w[2], shapes);
        k.right = physics_value(src, l.number, w[3], shapes);
        // Options with values move i on past them. When too few words follow, the option's branch
        // is not taken and the word ends in the error at the bottom.
        for (size_t i = 4; i < w.size(); ++i) {
            const std::string& p = w[i];
            if (p == "fill" || p == "fill2" || p == "fill3" || p == "fill4" || p == "rock" || p == "plank" || p == "water")
                k.material = p;
            else if (p == "behind") k.behind = true;
            else if (p == "cap") k.cap = true;
            else if (p == "edge") k.edge = true;
            else if (p == "under") k.under = true;
            else if (p == "surface" && i + 2 < w.size()) {
                k.surface = true;
                k.surface_a = src.number(l.number, w[++i], -64, 64);
                k.surface_b = src.number(l.number, w[++i], -64, 64);
            } else if (p == "detail" && i + 3 < w.size()) {
                TileKind::Detail d;
                d.picture = w[++i];
                d.x = src.number(l.number, w[++i], 0, 31);
                d.y = src.number(l.number, w[++i], 0, 31);
                // The "h" is optional, so it is used up only when it is the very next word.
                if (i + 1 < w.size() && w[i + 1] == "h") d.mirrored = true, ++i;
                k.details.push_back(d);
            } else {
                src.fail(l.number, "\"" + p + "\" is not a way to paint a tile");
            }
        }
        kinds.push_back(k);
    }
    // The test for an empty list has to come first, since the others read kinds[0].
    if (kinds.empty() || kinds[0].left || kinds[0].right || !kinds[0].details.empty())
        src.fail(1, "tile 0 must be the empty tile (the level player draws it past a level's end)");
    if (kinds.size() > 122) src.fail(1, "more tile kinds than the smallest archetype holds (122)");
    return kinds;
}

// Paints the kinds in order and cuts each picture into 16 characters of 8 x 8. A character is
// stored once and shared through its number, flip bits and sub-palette in the entries.
ThemeTiles build_theme(const std::string& path, const std::vector<TileKind>& kinds, const PhysicsShapes& shapes) {
    const Theme th = read_theme(path);
    ThemeTiles out;
    out.theme = th.info;
    // As the import converts them: five bits a component, times 8.
    for (int i = 1; i < 16; ++i) {
        const uint16_t c = th.colours[th.backdrop.palette][i];
        // Red sits in the lowest five bits of the stored colour but ends up in the highest byte
        // here. White, 0x7FFF, becomes 0xF8F8F8.
        out.theme.scenery_colours.push_back(uint32_t((c & 0x1F) * 8) << 16 | uint32_t((c >> 5 & 0x1F) * 8) << 8 |
                                            uint32_t((c >> 10 & 0x1F) * 8));
    }
    // 8 sub-palettes of 16 colours at two bytes each, low byte first.
    out.palette.assign(256, 0);
    for (int p = 0; p < 8; ++p)
        for (int i = 0; i < 16; ++i) {
            out.palette[2 * (16 * p + i)] = static_cast<uint8_t>(th.colours[p][i]);
            out.palette[2 * (16 * p + i) + 1] = static_cast<uint8_t>(th.colours[p][i] >> 8);
        }
    out.gfx.assign(32, 0);  // character 0: blank
    std::map<std::vector<uint8_t>, int> chars;
    // Must match the blank character just put into gfx, so that clear blocks find number 0.
    chars[std::vector<uint8_t>(64, 0)] = 0;
    std::vector<std::vector<uint8_t>> pictures;
    std::set<std::vector<uint8_t>> distinct;
    for (const TileKind& k : kinds) {
        std::vector<uint8_t> px;
        if (k.mirror_of >= 0) {
            // Already there, because a mirror can only name an earlier kind.
            const auto& o = pictures[static_cast<size_t>(k.mirror_of)];
            px.resize(T * T);
            for (int y = 0; y < T; ++y)
                for (int x = 0; x < T; ++x) px[y * T + x] = o[y * T + (T - 1 - x)];
        } else {
            px = paint_tile(th, k, shapes, path);
        }
        pictures.push_back(px);
        distinct.insert(px);
        // The entries follow row by row, 16 to a tile, so those of tile n start at 16 * n.
        for (int cy = 0; cy < 4; ++cy)
            for (int cx = 0; cx < 4; ++cx) {
                std::vector<uint8_t> block(64);
                int palette = -1;
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i) {
                        const uint8_t v = px[(8 * cy + j) * T + 8 * cx + i];
                        // Only the colour number is kept, so equal shapes in different
                        // sub-palettes share one character.
                        block[j * 8 + i] = v & 15;
                        if (!(v & 15)) continue;
                        // An entry has room for one sub-palette, so the coloured pixels of a block
                        // must agree. Clear ones are skipped above, and -1 means none was coloured
                        // yet.
                        if (palette >= 0 && palette != v >> 4)
                            throw DemoSourceError(path + ": tile " + k.name + " mixes sub-palettes in one 8x8 character");
                        palette = v >> 4;
                    }
                // The character as stored, or a mirrored form of one stored before.
                uint16_t entry = 0;
                bool found = false;
                // Bit 0 of flip mirrors left to right and bit 1 top to bottom; they land in bits
                // 14 and 15 of the entry. Flipping twice restores a block, so a stored character
                // that equals the flipped block shows the wanted one with the same flip. The
                // unflipped form is tried first.
                for (int flip = 0; flip < 4 && !found; ++flip) {
                    std::vector<uint8_t> f(64);
                    for (int j = 0; j < 8; ++j)
                        for (int i = 0; i < 8; ++i)
                            f[j * 8 + i] = block[(flip & 2 ? 7 - j : j) * 8 + (flip & 1 ? 7 - i : i)];
                    auto it = chars.find(f);
                    if (it != chars.end()) {
                        entry = static_cast<uint16_t>(it->second | flip << 14);
                        found = true;
                    }
                }
                if (!found) {
                    // The size is read before the insertion adds to it. The number must equal the
                    // character's place in gfx, which starts at byte 32 * n.
                    const int n = static_cast<int>(chars.size());
                    chars[block] = n;
                    const auto planar = planar_character(block.data(), 8);
                    out.gfx.insert(out.gfx.end(), planar.begin(), planar.end());
                    entry = static_cast<uint16_t>(n);
                }
                // The sub-palette goes to bits 10 to 12: 3 adds 0xC00. The blank character has no
                // colours to look up and keeps a plain entry.
                if ((entry & 0x3FF) != 0) entry = static_cast<uint16_t>(entry | std::max(palette, 0) << 10);
                out.entries.push_back(entry);
            }
    }
    // Character numbers have ten bits in an entry, and this limit keeps them well inside. Testing
    // after the loop is enough, as the throw discards the entries made so far.
    if (chars.size() > 700) throw DemoSourceError(path + ": more than 700 different 8x8 characters");
    out.theme.distinct_tiles = static_cast<int>(distinct.size());
    out.theme.characters = static_cast<int>(chars.size());
    return out;
}

// Packs rrggbb into 15 bits by dropping the low three bits of each component, with red lowest:
// ff8000 gives 31, 16 and 0, so 0x21F. A failure returns 0, which is also black, so callers must
// look at ok.
uint16_t snes_colour(const std::string& hex, bool* ok) {
    // In a source line a leading "#" gets this far only inside quotes, since DemoSource takes it
    // for a comment otherwise.
    std::string h = !hex.empty() && hex[0] == '#' ? hex.substr(1) : hex;
    *ok = h.size() == 6 && h.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!*ok) return 0;
    const unsigned v = static_cast<unsigned>(std::stoul(h, nullptr, 16));
    const unsigned r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    return static_cast<uint16_t>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10);
}

// Splits 64 colour numbers into four bit planes: bytes 0 to 15 hold planes 0 and 1 in turn for
// each row, bytes 16 to 31 planes 2 and 3. The leftmost pixel is the top bit, so colour 10 at the
// top left sets 0x80 in bytes 1 and 17. stride is the distance between rows in px.
std::vector<uint8_t> planar_character(const uint8_t* px, int stride) {
    std::vector<uint8_t> c(32, 0);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const int v = px[j * stride + i];
            const uint8_t bit = static_cast<uint8_t>(0x80 >> i);
            if (v & 1) c[2 * j] |= bit;
            if (v & 2) c[2 * j + 1] |= bit;
            if (v & 4) c[16 + 2 * j] |= bit;
            if (v & 8) c[16 + 2 * j + 1] |= bit;
        }
    return c;
}
