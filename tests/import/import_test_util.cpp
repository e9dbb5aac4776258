/*
 * Computes from the fixture's content the bytes and pixels an import has to produce, without
 * calling the converters under test. The level and banana group files are built bit by bit with
 * BitWriter, while tiles and sprites share one character decoder and one colour conversion. One
 * ROM stream and its reader are kept for the whole process: open the stream first, let the reader
 * be made on first use, and close both together. The rest reads PNG files back and runs code in a
 * child process with fewer rights.
 */
#include "import_test_util.h"

#include "rom/rom_reader.h"

#include <algorithm>
#include <memory>

#include "base/variables.h"

#include <allegro.h>
#include <loadpng.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace vantor_fixture;

// Takes the low `bits` bits and drops anything above them: put(5, 3) appends 1, 0, 1.
void BitWriter::put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) bits_.push_back((value >> i) & 1u);
}

// The closing zero byte is written for an empty string too, which therefore takes eight bits.
// Nothing is aligned, so a string may start in the middle of a byte.
void BitWriter::put_str(const std::string& s) {
    for (unsigned char ch : s) put(ch, 8);
    put(0, 8);
}

// Pads a copy, so more can be put after the call. The three bits 101 give 0xBF, and a length that
// is already a multiple of eight gains nothing.
std::vector<unsigned char> BitWriter::bytes() const {
    std::vector<bool> b = bits_;
    while (b.size() % 8) b.push_back(true);
    std::vector<unsigned char> out(b.size() / 8, 0);
    for (size_t i = 0; i < b.size(); ++i)
        if (b[i]) out[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
    return out;
}

namespace {
std::unique_ptr<RomReader> g_reader;
}

FILE*& fixture_rom_stream() {
    static FILE* stream = nullptr;
    return stream;
}

// The reader is bound to the stream open at the first call and reused until close_rom_stream(), so
// an image must be opened before this is called.
RomReader& fixture_rom() {
    if (!g_reader) g_reader.reset(new RomReader(fixture_rom_stream()));
    return *g_reader;
}

void open_fixture_rom(const std::vector<uint8_t>& image) {
    // Drops the old reader along with its stream; otherwise fixture_rom() would go on returning a
    // reader of the previous image. If writing the new file fails, the stream stays null.
    close_rom_stream();
    if (!write_fixture_rom("rom.smc", image)) return;
    fixture_rom_stream() = fopen("rom.smc", "r+b");
}

void close_rom_stream() {
    // The reader goes first because it was built on the stream closed next.
    g_reader.reset();
    if (fixture_rom_stream()) fclose(fixture_rom_stream());
    fixture_rom_stream() = nullptr;
}

uint32_t rgba_of_stored(unsigned c) {
    // Five bits each, red lowest, scaled by 8, so the brightest value is 248 and not 255. 0x001F
    // becomes 0xF80000FF; bit 15 is ignored.
    const uint32_t r = (c & 31) * 8, g = ((c >> 5) & 31) * 8, b = ((c >> 10) & 31) * 8;
    return (r << 24) | (g << 16) | (b << 8) | 0xFF;
}

Png load_png_rgba(const std::string& path) {
    Png png;
    _png_screen_gamma = 0.0;
    BITMAP* bmp = load_png(path.c_str(), nullptr);
    // A failed load returns the empty Png, whose ok() is false because its width is 0.
    if (!bmp) return png;
    png.w = bmp->w;
    png.h = bmp->h;
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const int p = getpixel(bmp, x, y);
            png.px.push_back((uint32_t(getr32(p)) << 24) | (uint32_t(getg32(p)) << 16) | (uint32_t(getb32(p)) << 8) |
                             uint32_t(geta32(p)));
        }
    destroy_bitmap(bmp);
    return png;
}

bool png_is_rgba8(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A PNG begins with an 8-byte signature, 8 bytes of chunk header, then width and height, which
    // puts the depth at 24 and the colour type at 25. A file shorter than 26 bytes fails the read
    // and gives false.
    unsigned char head[26] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return in && head[1] == 'P' && head[2] == 'N' && head[3] == 'G' && head[24] == 8 && head[25] == 6;
}

namespace {

// Colour index of pixel (i, j) of a planar 4-bit character: plane p of row j
// lives in byte 2j (+1 for odd planes) of the first or second half.
unsigned char_pixel(const std::vector<uint8_t>& g, size_t base, int i, int j) {
    unsigned v = 0;
    for (int plane = 0; plane < 4; ++plane) {
        // Row 3 of plane 2 is at base + 16 + 6, and of plane 3 one byte further. Bit 7 is the
        // leftmost pixel.
        const size_t byte = base + (plane >= 2 ? 16 : 0) + 2 * j + (plane & 1);
        v |= ((g[byte] >> (7 - i)) & 1u) << plane;
    }
    return v;
}

}  // namespace

// A tile is sixteen two-byte entries, each placing one 8x8 character in a 4x4 grid. The output
// starts as the mask colour, so a character that is skipped leaves its square masked.
std::vector<uint32_t> expected_tile(const FixtureContent& c, int a, int n) {
    static const uint16_t first_palette[14] = {0xA1DC, 0xA01C, 0xA2DC, 0xA3DC, 0xB0A3, 0x9C1C, 0xB3A3,
                                               0x9B1C, 0xC723, 0x9A14, 0xB2A3, 0xC623, 0xD363, 0xCE63};
    const std::vector<uint8_t>& pal = c.palette_blocks.at(first_palette[a]);
    std::vector<uint8_t> gfx = c.archetypes[a].gfx;
    if (a == 12) gfx.resize(0x84A0, 0);
    const std::vector<uint8_t>& map = c.archetypes[a].tilemap;
    std::vector<uint32_t> out(32 * 32, RGBA_MASK);
    for (int e = 0; e < 16; ++e) {
        const size_t at = 32 * static_cast<size_t>(n) + 2 * e;
        // An entry of 0x4C05 means character 5, palette row 3, flipped horizontally.
        const unsigned v = map[at] | (map[at + 1] << 8);
        long ch = v & 0x3FF;
        // Nonzero character numbers of archetype 6 are 277 too high for its graphics: 300 becomes
        // 23. Smaller ones turn negative, which is why ch is signed, and are skipped below.
        if (a == 6 && ch != 0) ch -= 277;
        if (a == 7 && ch >= 853) ch = 0;
        if (ch < 0 || static_cast<size_t>(32 * ch + 32) > gfx.size()) continue;
        const unsigned p = (v >> 10) & 7;
        const bool hf = v & 0x4000, vf = v & 0x8000;
        const int cx = 8 * (e % 4), cy = 8 * (e / 4);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const unsigned idx = char_pixel(gfx, 32 * static_cast<size_t>(ch), i, j);
                const int x = cx + (hf ? 7 - i : i), y = cy + (vf ? 7 - j : j);
                const unsigned colour = p * 16 + idx;
                // Index 0 is transparent in each palette row, so its stored colour is not used.
                // Row 3 with index 2 is colour 50, at bytes 100 and 101.
                out[32 * y + x] = idx == 0 ? RGBA_MASK : rgba_of_stored(pal[2 * colour] | (pal[2 * colour + 1] << 8));
            }
    }
    return out;
}

// Draws groups A, B and C in the order of the shared position list. Later pieces replace earlier
// ones completely, since draw() also writes the mask colour for index 0.
std::vector<uint32_t> expected_sprite(const FixtureContent& c, const FixtureSprite& s) {
    std::vector<uint32_t> out(256 * 256, RGBA_MASK);
    auto colour = [&](unsigned idx) {
        if (idx == 0) return RGBA_MASK;
        // The palette leaves out the transparent colour, so index 1 is at byte 0.
        const size_t at = 2 * (idx - 1);
        return rgba_of_stored(c.sprite_palette[at] | (c.sprite_palette[at + 1] << 8));
    };
    auto draw = [&](unsigned k, int x0, int y0) {
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const int x = x0 + i, y = y0 + j;
                if (x > 255 || y > 255) continue;
                unsigned idx = 0;
                if (32 * (k + 1) <= s.graphics.size()) idx = char_pixel(s.graphics, 32 * k, i, j);
                out[256 * y + x] = colour(idx);
            }
    };
    const int total = s.nA + s.nB + s.nC;
    for (int t = 0; t < total; ++t) {
        const int x = s.positions[2 * t], y = s.positions[2 * t + 1];
        if (t < s.nA) {
            // Rows of eight 16x16 tiles: 16 top halves, then 16 bottom halves;
            // the last row is packed with group B between its halves.
            const unsigned top = 32 * (t / 8) + 2 * (t % 8);
            // With nA = 10 and nB = 3, tile 3 has its top at 6 and its bottom at 22. Tile 9 is in
            // the short last row: top 34, distance 2 * 2 + 3 = 7, bottom 41.
            const unsigned d = (t / 8 < s.nA / 8) ? 16 : 2 * (s.nA % 8) + s.nB;
            draw(top, x, y);
            draw(top + 1, x + 8, y);
            draw(top + d, x, y + 8);
            draw(top + d + 1, x + 8, y + 8);
        } else if (t < s.nA + s.nB) {
            draw(s.startB + (t - s.nA), x, y);
        } else {
            draw(s.startC + (t - s.nA - s.nB), x, y);
        }
    }
    return out;
}

std::vector<unsigned char> expected_level_file(const FixtureLevel& l) {
    // Enough bits to hold each archetype's tile count as listed in expected_physmap: 586 needs 10,
    // 128 needs 8, 122 needs 7.
    static const int tile_bits[14] = {10, 9, 8, 9, 8, 10, 9, 9, 9, 8, 8, 9, 7, 7};
    const int a = fixture_archetype_of(l.id);
    const bool rows = a == 5 || a == 8;
    BitWriter w;
    w.put_str("ZEPHO");
    w.put(0, 16);
    w.put(4, 4);
    std::string name;
    // A byte from 0xE1 to 0xFA is the last letter with its high bit set, so 0xE1 ends the name
    // with 'a'. 0xD2 ends it with 'R' in the same way, and other bytes are copied.
    for (uint8_t b : l.name) {
        if (b == 0xD2) { name += 'R'; break; }
        if (b >= 0xE1 && b <= 0xFA) { name += static_cast<char>(b - 0x80); break; }
        name += static_cast<char>(b);
    }
    w.put_str(name);
    w.put_str("Rareware Ltd.");
    w.put(0xAA, 8);
    w.put(static_cast<uint32_t>(a), 7);
    w.put(0, 7);
    w.put_str("Resources\\Backgrounds\\Factory BG.PNG");
    w.put_str("");
    w.put_str("Resources\\Backgrounds\\Factory Foreground.PNG");
    w.put_str("");
    w.put(1, 2);
    w.put(l.id == 0x27 ? 9 : static_cast<uint32_t>(a), 7);
    w.put(static_cast<uint32_t>(l.cam_x) & 0xFFFF, 16);
    w.put(static_cast<uint32_t>(l.cam_y) & 0xFFFF, 16);
    // No more than the player shows in either direction.
    const int tw = std::min(2047, rows ? 64 : (l.size + 31) / 32);
    const int th = std::min(2047, rows ? l.size / 128 : 16);
    w.put(static_cast<uint32_t>(tw), 12);
    w.put(static_cast<uint32_t>(th), 12);
    const int N = tile_bits[a];
    w.put(static_cast<uint32_t>(N), 4);
    // Tiles are written column by column for both layouts; only the source index differs. Column
    // 3, row 2 is entry 131 in the row layout and 50 in the column layout. Entries past the end of
    // the blocks count as 0.
    for (int x = 0; x < tw; ++x)
        for (int y = 0; y < th; ++y) {
            const size_t i = rows ? static_cast<size_t>(64 * y + x) : static_cast<size_t>(16 * x + y);
            const uint16_t e = i < l.blocks.size() ? l.blocks[i] : 0;
            w.put(e >> 14, 2);
            w.put(e & 0x3FFF & ((1u << N) - 1), N);
        }
    // Counts the bits needed to hold v: a level 16 tiles wide gives 64 and so 7 bits.
    auto bits_for = [](int v) {
        int n = 0;
        while (n < 14 && v >= (1 << n)) ++n;
        return n;
    };
    // At least one bit each, even for an empty level.
    const int bx = std::max(1, bits_for(tw * 4)), by = std::max(1, bits_for(th * 4));
    w.put(1, 2);
    w.put(static_cast<uint32_t>(bx), 4);
    w.put(static_cast<uint32_t>(by), 4);
    for (const auto& r : l.bananas) {
        w.put(0, 1);
        w.put(r[0] >> 1, 7);
        // Position bytes 0x40 and 0x01 make 0x140, and 320 >> 5 stores 10. The mask keeps the
        // value within the field width written above.
        w.put(((r[3] << 8 | r[2]) >> 5) & ((1u << bx) - 1), bx);
        w.put((r[1] >> 2) & ((1u << by) - 1), by);
    }
    // A zero in the place of a record's first two fields ends the list.
    w.put(0, 1);
    w.put(0, 7);
    return w.bytes();
}

std::vector<unsigned char> expected_bgs(const FixtureContent& c) {
    BitWriter w;
    // Group 0 is not written. Cells are taken from the lowest bit of each byte upwards, and groups
    // follow one another without padding: a 3 by 5 group takes 16 + 15 = 31 bits.
    for (int g = 1; g <= 127; ++g) {
        const FixtureBananaGroup& grp = c.groups[g];
        w.put(grp.columns, 8);
        w.put(grp.rows, 8);
        for (int n = 0; n < grp.columns * grp.rows; ++n) w.put((grp.cells[n / 8] >> (n % 8)) & 1u, 1);
    }
    return w.bytes();
}

std::vector<unsigned char> expected_physmap(const FixtureContent& c, int a) {
    static const int tiles[14] = {586, 436, 254, 348, 213, 571, 291, 386, 393, 230, 128, 389, 124, 122};
    const std::vector<uint8_t>& src = a == 0 ? c.physics : c.low_bytes;
    // Two bytes per tile, without those of tile 0, so archetype 0 gives 2 * 586 - 2 = 1170 bytes.
    return std::vector<unsigned char>(src.begin() + 2, src.begin() + 2 * tiles[a]);
}

int run_unprivileged(const std::function<int()>& fn) {
    // Output still buffered at the fork would otherwise be written by both processes.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The group has to change first, because after setuid the child no longer has the right to
        // change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(250);
        const int r = fn();
        fflush(nullptr);
        // Leaves without running the parent's exit handlers. Only the low eight bits of the result
        // survive, so fn should return 0 to 255, and nothing else it changes in memory reaches the
        // parent.
        _exit(r);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void open_up_tree(const std::string& path) {
    // The capital X adds execute permission to folders but not to plain files. Modes set before
    // this call are widened by it, so tests restrict files afterwards.
    const std::string cmd = "chmod -R a+rwX '" + path + "'";
    if (std::system(cmd.c_str()) != 0) { /* the test then fails on its own checks */ }
}
