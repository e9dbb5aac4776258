// The PNG module against loadpng, the library the program used before: the
// same pixels for every kind of file, the same bytes written, and damaged or
// unwritable files refused cleanly (the sanitized build checks for leaks).
#include "base/pngfile.h"
#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>
#include <png.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Allegro has to be started before a test creates its first bitmap. The tests use bare file names,
// which land in the temporary folder.
class PngFile : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        install_headless();
    }
    ScopedTempDir dir;
};

// One row of the decoding table: the PNG colour type, the bits per channel or palette index, and
// the optional chunks to write.
struct Kind {
    const char* name;
    int type, depth;
    // With a palette this adds four alpha values; with grey or RGB it adds a single key colour
    // instead.
    bool trns;
    int interlace;
    double gamma;  // 0: no gAMA chunk
    bool srgb;
};

// A 37 x 23 picture of the kind, written with libpng itself.
void write_kind(const Kind& k) {
    FILE* f = fopen(k.name, "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    const int w = 37, h = 23;
    png_set_IHDR(png, info, w, h, k.depth, k.type, k.interlace, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (k.type == PNG_COLOR_TYPE_PALETTE) {
        png_color pal[256];
        for (int i = 0; i < 256; ++i) pal[i] = {png_byte(i * 37), png_byte(255 - i), png_byte(i * 3 + 1)};
        // The palette may not be longer than the depth can index, so a 4-bit picture gets 1 << 4 =
        // 16 of the 256 entries.
        png_set_PLTE(png, info, pal, 1 << k.depth);
        // Only the first four entries get an alpha value; by the PNG standard the others count as
        // opaque.
        png_byte alpha[4] = {0, 128, 255, 7};
        if (k.trns) png_set_tRNS(png, info, alpha, 4, nullptr);
    } else if (k.trns) {
        png_color_16 key{};
        // libpng takes red, green and blue for an RGB picture and gray for a grey one, so one key
        // serves both. In the 2-bit grey picture 3 is the highest value.
        key.red = 5, key.green = 6, key.blue = 7, key.gray = 3;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (k.gamma > 0) png_set_gAMA(png, info, k.gamma);
    if (k.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // This writes the chunks that stand before the pixels, so the palette, transparency, gamma and
    // sRGB settings have to be made before it.
    png_write_info(png, info);
    const int channels = k.type == PNG_COLOR_TYPE_RGB ? 3 : k.type == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : k.type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // Bits are rounded up to whole bytes: 37 pixels of 1-bit grey need (37 + 7) / 8 = 5 bytes, and
    // of 4-bit palette (148 + 7) / 8 = 19.
    std::vector<png_byte> row(size_t((w * channels * k.depth + 7) / 8));
    const int passes = png_set_interlace_handling(png);
    // An Adam7 file takes seven passes and any other one. Each pass must be given all the full
    // rows again, and libpng picks the pixels it needs, so a row's bytes depend on y and not on
    // the pass.
    for (int p = 0; p < passes; ++p)
        for (int y = 0; y < h; ++y) {
            for (size_t i = 0; i < row.size(); ++i) row[i] = png_byte(i * 13 + y * 7 + (i * y) % 11);
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

TEST_F(PngFile, DecodesEveryKindOfFileAsLoadpng) {
    const Kind kinds[] = {
        {"rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, 0, false},
        {"rgb.png", PNG_COLOR_TYPE_RGB, 8, false, 0, 0, false},
        {"rgb_key.png", PNG_COLOR_TYPE_RGB, 8, true, 0, 0, false},
        {"palette.png", PNG_COLOR_TYPE_PALETTE, 8, false, 0, 0, false},
        {"palette4.png", PNG_COLOR_TYPE_PALETTE, 4, false, 0, 0, false},
        {"palette_alpha.png", PNG_COLOR_TYPE_PALETTE, 8, true, 0, 0, false},
        {"grey1.png", PNG_COLOR_TYPE_GRAY, 1, false, 0, 0, false},
        {"grey2_key.png", PNG_COLOR_TYPE_GRAY, 2, true, 0, 0, false},
        {"grey_alpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0, 0, false},
        {"rgba16.png", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 0, 0, false},
        {"grey16.png", PNG_COLOR_TYPE_GRAY, 16, false, 0, 0, false},
        {"interlaced.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, PNG_INTERLACE_ADAM7, 0, false},
        {"interlaced_palette.png", PNG_COLOR_TYPE_PALETTE, 8, false, PNG_INTERLACE_ADAM7, 0, false},
        {"gamma1.png", PNG_COLOR_TYPE_RGB, 8, false, 0, 1.0, false},
        {"gamma07.png", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 0, 0.7, false},
        {"srgb.png", PNG_COLOR_TYPE_RGB, 8, false, 0, 0, true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        write_kind(k);
        BITMAP* want = load_png(k.name, nullptr);
        BITMAP* got = pngfile_load(k.name);
        ASSERT_NE(want, nullptr);
        ASSERT_NE(got, nullptr);
        // The decoder gives 32 bits per pixel whatever the file holds, be it 1-bit grey or 16-bit
        // colour.
        EXPECT_EQ(bitmap_color_depth(got), 32);
        ASSERT_EQ(got->w, want->w);
        ASSERT_EQ(got->h, want->h);
        // Differences are counted first, so that a wrong decoder gives one failure for a picture
        // and not up to 37 * 23 = 851.
        int differing = 0;
        for (int y = 0; y < want->h; ++y)
            for (int x = 0; x < want->w; ++x) differing += getpixel(got, x, y) != getpixel(want, x, y);
        EXPECT_EQ(differing, 0);
        destroy_bitmap(want);
        destroy_bitmap(got);
    }
}

// A picture with every alpha value and the mask colour, as the import draws.
BITMAP* picture(int depth, int w, int h) {
    BITMAP* b = create_bitmap_ex(depth, w, h);
    // Pixels whose x + y is a multiple of 7 are magenta with alpha 0. The others vary by position:
    // (1, 0) gets red 5, green 0, blue 1 and alpha 9. At 24 bits the alpha is dropped.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            putpixel(b, x, y, (x + y) % 7 == 0 ? makeacol_depth(depth, 255, 0, 255, 0)
                                               : makeacol_depth(depth, x * 5, y * 3, (x ^ y) & 255, (x * 9 + y) & 255));
    return b;
}

TEST_F(PngFile, WritesTheBytesOfSavePng) {
    const struct { int depth, w, h, level; } cases[] = {
        {32, 32, 32, PNGFILE_FASTEST}, {32, 256, 256, PNGFILE_FASTEST}, {32, 77, 40, PNGFILE_SMALLEST},
        {24, 64, 30, PNGFILE_SMALLEST}, {24, 32, 32, PNGFILE_FASTEST},
    };
    // The level is a global of loadpng, so it is put back after the loop for whatever runs later
    // in this process.
    const int saved_level = _png_compression_level;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, " + std::to_string(c.w) + " px, level " +
                     std::to_string(c.level));
        BITMAP* b = picture(c.depth, c.w, c.h);
        _png_compression_level = c.level;
        ASSERT_EQ(save_png("theirs.png", b, nullptr), 0);
        ASSERT_TRUE(pngfile_save("ours.png", b, c.level));
        EXPECT_EQ(read_file("ours.png"), read_file("theirs.png"));
        // A sub-bitmap's rows are not one after another.
        BITMAP* part = create_sub_bitmap(b, 3, 2, c.w - 5, c.h - 4);
        ASSERT_EQ(save_png("theirs.png", part, nullptr), 0);
        ASSERT_TRUE(pngfile_save("ours.png", part, c.level));
        EXPECT_EQ(read_file("ours.png"), read_file("theirs.png"));
        // The sub-bitmap shares the pixels of its parent and so has to go first.
        destroy_bitmap(part);
        destroy_bitmap(b);
    }
    _png_compression_level = saved_level;

    // What is written reads back as it was drawn, alpha included.
    BITMAP* b = picture(32, 40, 20);
    ASSERT_TRUE(pngfile_save("round.png", b));
    PngPixels p;
    ASSERT_TRUE(pngfile_decode("round.png", p));
    ASSERT_EQ(p.w, 40);
    ASSERT_EQ(p.h, 20);
    // The decoded pixels lie row by row without gaps, so (x, y) is at y * 40 + x, in the same
    // 32-bit layout that getpixel returns.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(p.px[size_t(y * 40 + x)], uint32_t(getpixel(b, x, y))) << x << "," << y;
    destroy_bitmap(b);
}

TEST_F(PngFile, RefusesDamagedFiles) {
    BITMAP* b = picture(32, 32, 32);
    ASSERT_TRUE(pngfile_save("good.png", b));
    destroy_bitmap(b);
    const std::vector<unsigned char> good = read_file("good.png");

    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    // The cuts fall at the structure of a PNG: nothing at all, the 8-byte signature alone, and the
    // signature with the 25-byte header chunk (33). The closing chunk is 12 bytes long, so the
    // last cut also takes one byte of the chunk before it.
    for (size_t cut : {size_t(0), size_t(8), size_t(33), size_t(100), good.size() / 2, good.size() - 13})
        files.push_back({"cut" + std::to_string(cut) + ".png", {good.begin(), good.begin() + long(cut)}});
    // The tile that made loadpng leak: a sound header over a damaged stream.
    files.push_back({"corrupt_tile.png", read_file(VANTOR_HOSTILE_DIR "/loadpng_leak_tile.PNG")});
    // An empty fixture would be refused too, and the case would pass without testing the damaged
    // stream.
    ASSERT_FALSE(files.back().second.empty());
    std::vector<unsigned char> flipped = good;
    // Starting at byte 60 keeps the signature and header whole, and stopping 20 bytes early keeps
    // the closing chunk, so the damage lies between them.
    for (size_t i = 60; i < flipped.size() - 20; i += 17) flipped[i] ^= 0x5A;
    files.push_back({"flipped.png", flipped});
    files.push_back({"text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}});
    // A header that asks for 5000 x 5000 pixels is refused before any is allocated.
    std::vector<unsigned char> huge = good;
    // Width is stored in bytes 16 to 19 and height in 20 to 23, high byte first: 0x13 * 256 + 0x88
    // = 5000.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x13, huge[19] = 0x88;
    huge[20] = 0, huge[21] = 0, huge[22] = 0x13, huge[23] = 0x88;
    files.push_back({"huge.png", huge});
    // The files are written before the last two names join the list; otherwise the missing one
    // would be created here.
    for (const auto& f : files) write_file(f.first, f.second);
    mkdir("folder.png", 0777);
    files.push_back({"folder.png", {}});
    files.push_back({"missing.png", {}});

    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        PngPixels p;
        // A value left from earlier use shows that a refusal resets the result and does not just
        // leave it alone.
        p.w = 5;
        EXPECT_FALSE(pngfile_decode(f.first, p));
        EXPECT_EQ(p.w, 0);
        EXPECT_TRUE(p.px.empty());
        EXPECT_EQ(pngfile_load(f.first), nullptr);
    }

    // The largest side is 4096 pixels, as the header says.
    for (const int side : {4096, 4097}) {
        // The limit belongs to the decoder: saving succeeds at 4097 pixels too, and only reading
        // that file back is refused.
        BITMAP* wide = picture(32, side, 1);
        ASSERT_TRUE(pngfile_save("wide.png", wide));
        destroy_bitmap(wide);
        PngPixels p;
        EXPECT_EQ(pngfile_decode("wide.png", p), side <= 4096) << side;
        EXPECT_EQ(p.w, side <= 4096 ? side : 0);
    }
}

// Runs `fn` in a child whose files may not grow past `limit` bytes; its
// result, or -1.
int with_file_size_limit(rlim_t limit, bool (*fn)()) {
    const pid_t pid = fork();
    if (pid == 0) {
        // By default this signal would kill the child at the limit. Ignored, it lets the write
        // fail with an error that the code under test has to handle.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        // _exit skips destructors, so the child does not clean up the temporary folder its parent
        // still uses.
        _exit(fn() ? 1 : 0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(PngFile, AFileThatCannotBeWrittenWholeIsRemoved) {
    // 256 x 256 pixels of noise make a file of far more than 4 KiB.
    EXPECT_EQ(with_file_size_limit(4096, [] {
                  BITMAP* b = create_bitmap_ex(32, 256, 256);
                  // The multiplications scatter the bits so that compression gains little on the
                  // 256 * 256 * 4 = 262144 bytes of pixels.
                  for (int y = 0; y < 256; ++y)
                      for (int x = 0; x < 256; ++x) putpixel(b, x, y, int(uint32_t(x * 2654435761u ^ y * 40503u)));
                  return pngfile_save("big.png", b);
              }),
              0);
    // The child worked in the same folder, so a partial file it left behind would show here.
    EXPECT_FALSE(file_exists("big.png"));
    // A small one fits under the same limit.
    EXPECT_EQ(with_file_size_limit(4096, [] {
                  BITMAP* b = create_bitmap_ex(32, 8, 8);
                  clear_to_color(b, makeacol32(1, 2, 3, 255));
                  return pngfile_save("small.png", b);
              }),
              1);
    EXPECT_TRUE(file_exists("small.png"));

    BITMAP* b = picture(32, 8, 8);
    EXPECT_FALSE(pngfile_save("no/such/folder.png", b));
    mkdir("taken.png", 0777);
    EXPECT_FALSE(pngfile_save("taken.png", b));
    struct stat st;
    EXPECT_EQ(stat("taken.png", &st), 0);  // a folder in the way is left alone
    destroy_bitmap(b);
}

}  // namespace
