// Writes the engine's installed data files from the readable sources in
// assets/: the four fonts (Allegro bitmap-font grids), the cursor, the start
// screen, the physics picture and the frame-missed sound; and the program's
// icon for the desktop.
//
//   vantor-assetgen ASSET-DIR RESOURCES-DIR [ICON-DIR]
#include "base/pngfile.h"
#include "base/resources.h"
#include "level/level_physics.h"
#include "platform/allegro_linux.h"

#include <allegro.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Set by main before any step runs. File names are appended with a "/", so the folders need no
// trailing one.
std::string g_assets, g_out;

// Stops at the first problem; files written before it stay in place. Being noreturn, it lets
// callers go on without a fallback value, as read_font does with code.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vantor-assetgen: %s\n", what.c_str());
    std::exit(1);
}

// Lines of a source file without comments ("# " or a lone "#") and blank
// lines; pixel rows such as "#.#" are data.
std::vector<std::string> source_lines(const std::string& name) {
    std::ifstream in(g_assets + "/" + name);
    if (!in) fail("cannot read " + name);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // Sources with CRLF line ends give the same rows; otherwise the carriage return would
        // count as a pixel and break the width checks.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // This filter sees picture rows too, so a row may not be a lone "#" or begin with "# ".
        // Empty pixels are therefore best written as '.', not as spaces.
        if (line.empty() || line == "#" || line.rfind("# ", 0) == 0) continue;
        out.push_back(line);
    }
    return out;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};
int opaque(const Rgb& c) { return makeacol32(c.r, c.g, c.b, 255); }

// --- the micro font -----------------------------------------------------------

constexpr int GW = 3, GH = 5;
using Glyph = std::array<std::string, GH>;
// Glyphs by character code, filled by read_font and read through glyph_pixel.
std::map<int, Glyph> g_font;

// Reads glyphs of six lines each: a header and GH rows of GW characters. The header is "char X"
// with exactly one character after the space, or "code N" with the decimal number of the
// character. A code given twice keeps its last glyph.
void read_font() {
    const auto lines = source_lines("micro_font.txt");
    for (size_t i = 0; i < lines.size();) {
        const std::string& head = lines[i];
        int code;
        if (head.rfind("char ", 0) == 0 && head.size() == 6)
            code = static_cast<unsigned char>(head[5]);
        else if (head.rfind("code ", 0) == 0)
            code = std::atoi(head.c_str() + 5);
        else
            fail("micro_font.txt: expected a glyph header, got '" + head + "'");
        // The last row of the glyph is line i + GH, so that index must exist: with i = 0, six
        // lines pass and five fail.
        if (i + GH >= lines.size()) fail("micro_font.txt: short glyph");
        Glyph g;
        for (int r = 0; r < GH; ++r) {
            g[size_t(r)] = lines[i + 1 + size_t(r)];
            if (g[size_t(r)].size() != GW) fail("micro_font.txt: bad row for glyph " + std::to_string(code));
        }
        g_font[code] = g;
        i += 1 + GH;
    }
    // From here on the printable characters 32 to 126 are known to be present, so the drawing code
    // does not check for gaps.
    for (int c = 32; c < 127; ++c)
        if (!g_font.count(c)) fail("micro_font.txt: no glyph for " + std::to_string(c));
}

// Coordinates outside the glyph and unknown characters count as unset. The outline in write_fonts
// relies on this when it probes one pixel beyond each side.
bool glyph_pixel(int c, int x, int y) {
    auto it = g_font.find(c);
    if (it == g_font.end() || x < 0 || y < 0 || x >= GW || y >= GH) return false;
    return it->second[size_t(y)][size_t(x)] == '#';
}

// Draws text with the micro font glyphs at a whole-number scale.
void draw_text(BITMAP* bmp, int x, int y, int scale, int colour, const std::string& s) {
    // Characters advance by GW + 1 columns, one of them the gap. rectfill includes both corners,
    // hence the - 1: at scale 2 the first column of the second character covers x + 8 and x + 9.
    for (size_t i = 0; i < s.size(); ++i) {
        // Through unsigned char, so that a byte above 127 becomes a positive code like those
        // read_font stores, not a negative number.
        const int c = static_cast<unsigned char>(s[i]);
        for (int gy = 0; gy < GH; ++gy)
            for (int gx = 0; gx < GW; ++gx)
                if (glyph_pixel(c, gx, gy))
                    rectfill(bmp, x + (int(i) * (GW + 1) + gx) * scale, y + gy * scale,
                             x + (int(i) * (GW + 1) + gx + 1) * scale - 1, y + (gy + 1) * scale - 1,
                             colour);
    }
}
// The gap after the last character is not counted: five characters at scale 2 take (5 * 4 - 1) * 2
// = 38 pixels.
int text_width(const std::string& s, int scale) { return (int(s.size()) * (GW + 1) - 1) * scale; }

// Allegro's bitmap-font grid: glyph cells of at most iw x ih separated by
// one-pixel border lines, 16 glyphs a row, characters 32 to 126 (to 127 with
// `with_del`). Allegro takes each glyph's width from its cell, so `width(c)`
// makes a font proportional: the rest of a narrower cell is border.
template <class Width, class Cell>
BITMAP* font_grid(int depth, int iw, int ih, int border, int background, bool with_del, Width width, Cell cell) {
    // The row count is rounded up: 95 and 96 characters both need six rows, and with 95 the last
    // place stays border. Cells of 4 x 6 give a bitmap of 81 x 43, the extra pixel being the
    // closing border line.
    const int per_row = 16, count = with_del ? 96 : 95, rows = (count + per_row - 1) / per_row;
    BITMAP* bmp = create_bitmap_ex(depth, per_row * (iw + 1) + 1, rows * (ih + 1) + 1);
    clear_to_color(bmp, border);
    for (int i = 0; i < count; ++i) {
        // The + 1 steps over the leading border line. In 4 x 6 cells 'A' (65) is i = 33, so column
        // 1 and row 2, which puts it at x0 = 6, y0 = 15.
        const int x0 = (i % per_row) * (iw + 1) + 1, y0 = (i / per_row) * (ih + 1) + 1;
        // Must lie between 1 and iw; a wider cell would paint over the border that separates it
        // from its neighbour.
        const int w = width(32 + i);
        rectfill(bmp, x0, y0, x0 + w - 1, y0 + ih - 1, background);
        cell(bmp, x0, y0, 32 + i, w);
    }
    return bmp;
}

// Takes over the bitmap and destroys it, so callers must not use it afterwards. save_bmp returns 0
// on success, the reverse of pngfile_save below.
void save_bmp_or_fail(const std::string& name, BITMAP* bmp, const RGB* pal) {
    if (save_bmp((g_out + "/" + name).c_str(), bmp, pal) != 0) fail("cannot write " + name);
    destroy_bitmap(bmp);
}
void save_png_or_fail(const std::string& name, BITMAP* bmp) {
    if (!pngfile_save(g_out + "/" + name, bmp)) fail("cannot write " + name);
    destroy_bitmap(bmp);
}

void write_fonts() {
    // MicroFont: 8-bit, so Allegro loads it as a mono font drawn in the
    // caller's colour. Index 255 is the grid, 0 the background, 1 the glyphs.
    PALETTE pal;
    // Allegro palette entries run from 0 to 63, not to 255, so this is white.
    for (int i = 0; i < 256; ++i) pal[i] = {63, 63, 63, 0};
    pal[1] = {0, 0, 0, 0};
    pal[255] = {63, 63, 0, 0};
    // Character 127 is a blank cell one pixel wide: the overlay of the
    // camera's coordinates uses two of them as a narrow joint between its
    // pieces ("0003B0" and ".00"); without a glyph Allegro would draw '^'.
    BITMAP* mono = font_grid(
        8, GW + 1, GH + 1, 255, 0, true, [](int c) { return c == 127 ? 1 : GW + 1; },
        [](BITMAP* b, int x0, int y0, int c, int) {
            // The glyph fills the top left 3 x 5 of its 4 x 6 cell; the column and row left over
            // are the spacing between characters and lines.
            for (int y = 0; y < GH; ++y)
                for (int x = 0; x < GW; ++x)
                    if (glyph_pixel(c, x, y)) putpixel(b, x0 + x, y0 + y, 1);
        });
    save_bmp_or_fail("MicroFont.bmp", mono, pal);

    // The counter fonts: true colour, so they keep their own colours: the
    // glyph in its colour inside a dark outline, the rest mask colour. They
    // are proportional, so that the player character's twelve values fit in
    // the 256-pixel picture: letters, digits and the space take four columns
    // (the glyph and the outline on its right; the one on its left is the
    // neighbour's), ':' and '.' three (the dot in the middle), and '!', the
    // spacer the overlay writes where a narrow sign stands in another of its
    // texts, three blank columns, so it never covers those signs.
    struct Counter {
        const char* name;
        Rgb fill;
    };
    const Counter counters[] = {
        {"MicroCounterFontRed.bmp", {255, 72, 56}},
        {"MicroCounterFontGreen.bmp", {72, 232, 72}},
        {"MicroCounterFontBlue.bmp", {88, 160, 255}},
    };
    for (const Counter& ct : counters) {
        const int fill = makecol24(ct.fill.r, ct.fill.g, ct.fill.b);
        const int edge = makecol24(16, 16, 24);
        // In true colour bitmaps Allegro treats this colour as transparent, so what the cell
        // function leaves alone does not show.
        const int mask = makecol24(255, 0, 255);
        // The cell is two rows taller than the glyph, for the outline above and below it. y
        // therefore runs from -1 to GH and is drawn at y0 + 1 + y, which covers cell rows 0 to 6.
        BITMAP* b = font_grid(24, GW + 1, GH + 2, makecol24(255, 255, 0), mask, false,
                              [](int c) { return c == ':' || c == '.' || c == '!' ? 3 : GW + 1; },
                              [&](BITMAP* bmp, int x0, int y0, int c, int w) {
                                  if (c == '!') return;
                                  for (int y = -1; y <= GH; ++y)
                                      for (int x = 0; x < w; ++x) {
                                          if (glyph_pixel(c, x, y)) {
                                              putpixel(bmp, x0 + x, y0 + 1 + y, fill);
                                              continue;
                                          }
                                          // An unset pixel becomes outline when one of its eight
                                          // neighbours is set, so diagonal corners are closed as
                                          // well.
                                          bool near = false;
                                          for (int dy = -1; dy <= 1; ++dy)
                                              for (int dx = -1; dx <= 1; ++dx)
                                                  near = near || glyph_pixel(c, x + dx, y + dy);
                                          if (near) putpixel(bmp, x0 + x, y0 + 1 + y, edge);
                                      }
                              });
        save_bmp_or_fail(ct.name, b, nullptr);
    }
}

// --- cursor -------------------------------------------------------------------

void write_cursor() {
    // Rows may differ in length. The longest sets the width, and the missing ends keep the mask
    // colour, as do characters other than '#' and 'o'.
    const auto rows = source_lines("cursor.txt");
    size_t w = 0;
    for (const auto& r : rows) w = r.size() > w ? r.size() : w;
    BITMAP* b = create_bitmap_ex(32, int(w), int(rows.size()));
    clear_to_color(b, int(mask_colour()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            if (c == '#') putpixel(b, int(x), int(y), makeacol32(0, 0, 0, 255));
            if (c == 'o') putpixel(b, int(x), int(y), makeacol32(255, 255, 255, 255));
        }
    save_png_or_fail("Cursor.PNG", b);
}

// A number that is missing or unreadable leaves its component 0; nothing is reported.
Rgb read_rgb(std::istringstream& in) {
    Rgb c;
    in >> c.r >> c.g >> c.b;
    return c;
}

// --- program icon -------------------------------------------------------------

// The icon in the sizes of the desktop's icon theme, each a whole-pixel
// enlargement of the 32 x 32 source: ICON-DIR/hicolor/NxN/apps/vantor.png.
void write_icon(const std::string& icon_dir) {
    // Colours and picture rows are collected first and drawn afterwards, so the "colour X r g b"
    // lines may stand anywhere in the file.
    std::map<char, Rgb> colours;
    std::vector<std::string> rows;
    for (const std::string& line : source_lines("icon.txt")) {
        if (line.rfind("colour ", 0) == 0) {
            std::istringstream in(line.substr(7));
            char c = 0;
            in >> c;
            colours[c] = read_rgb(in);
        } else {
            rows.push_back(line);
        }
    }
    const int n = int(rows.size());
    // Each row must be as long as there are rows, which also keeps the indexing of rows[y][x]
    // below within bounds.
    for (const auto& r : rows)
        if (int(r.size()) != n) fail("icon.txt: the picture must be square");
    for (int scale : {1, 2, 4, 8}) {
        const int size = n * scale;
        BITMAP* b = create_bitmap_ex(32, size, size);
        // Alpha 0 makes the background transparent; '.' leaves it so, and a character without a
        // colour line stops the program.
        clear_to_color(b, makeacol32(0, 0, 0, 0));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const char c = rows[size_t(y)][size_t(x)];
                if (c == '.') continue;
                const auto it = colours.find(c);
                if (it == colours.end()) fail(std::string("icon.txt: no colour for '") + c + "'");
                rectfill(b, x * scale, y * scale, x * scale + scale - 1, y * scale + scale - 1,
                         opaque(it->second));
            }
        const std::string dims = std::to_string(size) + "x" + std::to_string(size);
        const std::string path = icon_dir + "/hicolor/" + dims + "/apps/vantor.png";
        if (!pngfile_save(path, b)) fail("cannot write " + path);
        destroy_bitmap(b);
    }
}

// --- start screen -------------------------------------------------------------

void write_start_screen() {
    BITMAP* b = create_bitmap_ex(32, 256, 224);
    clear_to_color(b, makeacol32(0, 0, 0, 255));
    // Commands are carried out in file order on one bitmap, so later lines cover earlier ones and
    // the background has to come first.
    for (const std::string& line : source_lines("start_screen.txt")) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "gradient") {
            int y0, y1;
            in >> y0 >> y1;
            // The two colours are read in separate declarators because these run left to right; as
            // arguments of one call their order would be unspecified.
            const Rgb a = read_rgb(in), z = read_rgb(in);
            for (int y = y0; y < y1; ++y) {
                // y1 is exclusive, and dividing by one less than the row count makes the last row
                // reach the end colour exactly: rows 0 to 4 get t = 0, 0.25, 0.5, 0.75 and 1. A
                // single row takes the start colour, which avoids a division by zero.
                const double t = y1 > y0 + 1 ? double(y - y0) / (y1 - y0 - 1) : 0.0;
                hline(b, 0, y, 255,
                      makeacol32(int(a.r + (z.r - a.r) * t), int(a.g + (z.g - a.g) * t),
                                 int(a.b + (z.b - a.b) * t), 255));
            }
        } else if (cmd == "rect") {
            int x, y, w, h;
            in >> x >> y >> w >> h;
            rectfill(b, x, y, x + w - 1, y + h - 1, opaque(read_rgb(in)));
        } else if (cmd == "checker") {
            // s is the side of one square in pixels and must not be 0, as it divides below.
            // Squares are counted from the rectangle's own corner, so the first one has the first
            // colour wherever it is placed.
            int x, y, w, h, s;
            in >> x >> y >> w >> h >> s;
            const int c1 = opaque(read_rgb(in)), c2 = opaque(read_rgb(in));
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx)
                    putpixel(b, x + xx, y + yy, ((xx / s + yy / s) % 2) ? c2 : c1);
        } else if (cmd == "hills") {
            int y, amp, period;
            in >> y >> amp >> period;
            const int c = opaque(read_rgb(in));
            for (int x = 0; x < 256; ++x) {
                // The second wave runs 2.35 times as fast as the first, so the outline does not
                // simply repeat each period. v stays within 1.5 either way. At x = period / 4 it
                // is 1 - 0.26 = 0.74, so amp 20 lifts the hill 14 rows above y; each column is
                // filled down to the last row, 223.
                const double v = std::sin(x * 2 * M_PI / period) + 0.5 * std::sin(x * 4.7 * M_PI / period);
                vline(b, x, y - int(amp * v), 223, c);
            }
        } else if (cmd == "text") {
            std::string xs;
            int y, scale;
            in >> xs >> y >> scale;
            const Rgb fg = read_rgb(in), shadow = read_rgb(in);
            std::string rest;
            std::getline(in, rest);
            // From the first quote to the last, so quotes inside the text are kept. A single quote
            // makes both positions equal and is refused; "" is accepted as empty text.
            const size_t q0 = rest.find('"'), q1 = rest.rfind('"');
            if (q0 == std::string::npos || q1 <= q0) fail("start_screen.txt: text needs quotes");
            const std::string s = rest.substr(q0 + 1, q1 - q0 - 1);
            // Five characters at scale 4 are 76 pixels wide, so centred text starts at (256 - 76)
            // / 2 = 90.
            const int x = xs == "center" ? (256 - text_width(s, scale)) / 2 : std::atoi(xs.c_str());
            const int off = scale >= 4 ? scale / 2 : 1;
            // The shadow goes first, so that the text covers it where the two overlap.
            draw_text(b, x + off, y + off, scale, opaque(shadow), s);
            draw_text(b, x, y, scale, opaque(fg), s);
        } else {
            fail("start_screen.txt: unknown command " + cmd);
        }
    }
    save_png_or_fail("StartScreen.PNG", b);
}

// --- physics picture --------------------------------------------------------

constexpr int PW = 16, PH = 32;

int opaque(uint32_t rgb) { return makeacol32(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF, 255); }

// The overlay adds these colours to the art under them (level/level_physics.h
// names them; the level's play field classes the pixels by them). Lines (a
// ground's surface, a ceiling's underside, a wall's face, a platform's bar, a
// water line, spikes) are drawn at full strength; the body of a shape gets
// only a faint tint, so the art shows through. Each kind has its own hue:
// green ground, red ceilings, blue walls, yellow one-way platforms, cyan
// water, orange hazards. A solid image has no line: its edges are inside the
// ground, and lines there would draw a seam through every block.
void draw_physics_image(BITMAP* b, int x0, int y0, const std::string& shape) {
    std::istringstream in(shape);
    std::string kind;
    in >> kind;
    using namespace physics_colour;
    auto px = [&](int x, int y, uint32_t c) {
        if (x >= 0 && x < PW && y >= 0 && y < PH) putpixel(b, x0 + x, y0 + y, opaque(c));
    };
    // Height of a line from (0, a) to (16, z) at the centre of column x.
    auto height_at = [](int a, int z, int x) { return int(std::lround(a + (z - a) * (x + 0.5) / PW)); };
    if (kind == "empty") return;
    if (kind == "solid") {
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x) px(x, y, GROUND);
    } else if (kind == "floor" || kind == "slope") {
        int a, z;
        in >> a;
        z = a;
        if (kind == "slope") in >> z;
        for (int x = 0; x < PW; ++x) {
            const int top = height_at(a, z, x);
            // The line joins the next column's surface on a steep slope.
            const int next = x + 1 < PW ? height_at(a, z, x + 1) : top;
            const int line_end = std::max(top, next - 1);
            for (int y = top; y < PH; ++y) px(x, y, y <= line_end ? SURFACE : GROUND);
        }
    } else if (kind == "ceiling" || kind == "ceilslope") {
        int a, z;
        in >> a;
        z = a;
        if (kind == "ceilslope") in >> z;
        for (int x = 0; x < PW; ++x) {
            const int bottom = height_at(a, z, x);
            const int next = x + 1 < PW ? height_at(a, z, x + 1) : bottom;
            const int line_start = std::min(bottom - 1, next);
            for (int y = 0; y < bottom; ++y) px(x, y, y >= line_start ? CEILING_EDGE : CEILING);
        }
    } else if (kind == "wall_left" || kind == "wall_right") {
        int w;
        in >> w;
        for (int i = 0; i < w; ++i) {
            const int x = kind == "wall_left" ? i : PW - 1 - i;
            for (int y = 0; y < PH; ++y) px(x, y, i == w - 1 ? WALL_EDGE : WALL);
        }
    } else if (kind == "platform") {
        int t;
        in >> t;
        // The bar over a faint second row, and a small arrow under it:
        // passable from below.
        for (int x = 0; x < PW; ++x) {
            px(x, t, PLATFORM);
            px(x, t + 1, PLATFORM_TINT);
        }
        for (int y = t + 2; y < t + 4; ++y) {
            px(7, y, PLATFORM_ARROW);
            px(8, y, PLATFORM_ARROW);
        }
    } else if (kind == "hazard") {
        // Two spikes, outlined, faintly filled.
        for (int s = 0; s < 2; ++s)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < PW / 2; ++x) {
                    const int d = std::abs(2 * x + 1 - PW / 2);
                    if (d <= y) px(s * PW / 2 + x, PH - 8 + y, d >= y - 1 || y == 7 ? HAZARD : HAZARD_TINT);
                }
    } else if (kind == "water") {
        int t;
        in >> t;
        for (int y = t; y < PH; ++y)
            for (int x = 0; x < PW; ++x) px(x, y, y == t ? WATER_EDGE : WATER);
    } else if (kind == "unknown") {
        // A value with no known meaning: a faint grey checker.
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x) px(x, y, ((x / 4 + y / 4) % 2) ? UNKNOWN_LIGHT : UNKNOWN_DARK);
    } else {
        fail("physics.txt: unknown shape " + kind);
    }
}

void write_physics() {
    std::map<int, std::string> images;
    for (const std::string& line : source_lines("physics.txt")) {
        std::istringstream in(line);
        int k;
        in >> k;
        std::string rest;
        std::getline(in, rest);
        if (k < 0 || k > 127) fail("physics.txt: image number out of range");
        images[k] = rest;
    }
    // With the range check above, 128 different keys can only be 0 to 127, so images[k] below
    // always finds an entry. A number given twice keeps its last shape.
    if (images.size() != 128) fail("physics.txt: needs all 128 images");

    // Exactly large enough for the last cell: it starts at 260, 304 and ends with the 276 x 336
    // bitmap.
    BITMAP* b = create_bitmap_ex(32, 17 * 7 + 141 + PW, 42 * 7 + 10 + PH);
    clear_to_color(b, makeacol32(24, 24, 32, 255));
    for (int k = 0; k < 128; ++k) {
        // The pictures stand in two blocks of 8 x 8, numbers 0 to 63 on the left and the rest on
        // the right. Number 75 is i = 11, so column 3 and row 1 of the right block: x = 51 + 141 =
        // 192, y = 52.
        const int i = k % 64;
        const int x = 17 * (i % 8) + (k < 64 ? 2 : 141), y = 42 * (i / 8) + 10;
        // Each cell is reset to the mask colour, since several shapes draw only part of it and
        // "empty" draws nothing.
        rectfill(b, x, y, x + PW - 1, y + PH - 1, int(mask_colour()));
        draw_physics_image(b, x, y, images[k]);
        // Its number above it, in hex.
        char label[4];
        std::snprintf(label, sizeof label, "%02X", k);
        draw_text(b, x, y - 7, 1, makeacol32(200, 200, 210, 255), label);
    }
    save_png_or_fail("Physmaps/Phys.PNG", b);
}

// --- the frame-missed sound -------------------------------------------------

void put16(std::ofstream& o, int v) {
    o.put(char(v & 0xFF));
    o.put(char((v >> 8) & 0xFF));
}
void put32(std::ofstream& o, uint32_t v) {
    put16(o, int(v & 0xFFFF));
    put16(o, int(v >> 16));
}

void write_sound() {
    // Settings by name. A name that is absent reads as 0, so a missing rate or duration is caught
    // by the check below, before the buffer is allocated.
    std::map<std::string, double> p;
    for (const std::string& line : source_lines("frame_missed.txt")) {
        std::istringstream in(line);
        std::string k;
        double v;
        in >> k >> v;
        p[k] = v;
    }
    const int rate = int(p["rate"]);
    const int n = int(rate * p["duration_ms"] / 1000.0);
    if (rate <= 0 || n <= 0) fail("frame_missed.txt: bad rate or duration");
    std::vector<int16_t> s(static_cast<size_t>(n));
    // A fixed seed, so each run makes the same noise and the file does not change between builds.
    // The multiplication below wraps at 32 bits on purpose.
    uint32_t noise = 0x1234567;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // The envelope falls to about 37 percent after decay_ms.
        const double env = std::exp(-t * 1000.0 / p["decay_ms"]);
        noise = noise * 1664525u + 1013904223u;
        // The upper 16 bits, 0 to 65535, are mapped to -1 up to just below 1.
        const double attack = t * 1000.0 < p["attack_noise_ms"] ? (int(noise >> 16) / 32768.0 - 1.0) : 0.0;
        // The weights 0.7 and 0.3 add up to 1, so v stays within the amplitude. That must not
        // exceed 1, or the 16-bit conversion below would overflow.
        double v = p["amplitude"] * env * (0.7 * std::sin(2 * M_PI * p["frequency_hz"] * t) + 0.3 * attack);
        // A short fade-out so the click ends without a pop.
        const int tail = rate / 1000;
        // Scales the last millisecond down to 1 / tail at the final sample. Below 1000 Hz tail is
        // 0 and the condition never holds, so nothing is divided by it.
        if (n - i < tail) v *= double(n - i) / tail;
        s[size_t(i)] = int16_t(std::lround(v * 32767.0));
    }
    const std::string path = g_out + "/FrameMissed.wav";
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    if (!o) fail("cannot write FrameMissed.wav");
    o.write("RIFF", 4);
    // The size of what follows this field: the 44 header bytes less the first 8, plus two bytes a
    // sample. 441 samples give 918.
    put32(o, uint32_t(36 + 2 * n));
    o.write("WAVEfmt ", 8);
    // The length of the format block, which the six fields up to the sample size must fill: 2 + 2
    // + 4 + 4 + 2 + 2.
    put32(o, 16);
    put16(o, 1);  // PCM
    put16(o, 1);  // mono
    put32(o, uint32_t(rate));
    // Bytes per second, then bytes per sample frame and bits per sample; all three follow from
    // 16-bit mono and have to change together.
    put32(o, uint32_t(rate * 2));
    put16(o, 2);
    put16(o, 16);
    o.write("data", 4);
    put32(o, uint32_t(2 * n));
    for (int16_t v : s) put16(o, v);
    if (!o) fail("cannot write FrameMissed.wav");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: vantor-assetgen ASSET-DIR RESOURCES-DIR [ICON-DIR]\n");
        return 2;
    }
    g_assets = argv[1];
    g_out = argv[2];
    // Allegro has to be running before the first bitmap is made, and read_font must come before
    // the fonts, the start screen and the physics picture, which all draw its glyphs. Wrong usage
    // returns 2, a failed step exits with 1.
    if (!platform_allegro_init()) fail("cannot start Allegro");
    read_font();
    write_fonts();
    write_cursor();
    write_start_screen();
    write_physics();
    write_sound();
    if (argc == 4) write_icon(argv[3]);
    return 0;
}
