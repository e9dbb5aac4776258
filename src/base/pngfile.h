// PNG files: every picture the program reads or writes goes through here,
// over libpng. Decoding gives the pixels Allegro's loadpng gives (32-bit,
// 0xAARRGGBB; a picture without transparency has alpha 0), encoding gives
// the bytes its save_png writes. A damaged file is refused without a leak;
// a file that cannot be written completely is removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BITMAP;

// zlib levels for pngfile_save and pngfile_encode.
constexpr int PNGFILE_SMALLEST = 9;
constexpr int PNGFILE_FASTEST = 1;

// Decoded pixels, row by row, each 0xAARRGGBB as the engine's 32-bit bitmaps
// hold them.
struct PngPixels {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

// Decodes any PNG file of at most 4096 x 4096 pixels; with `only_w` and
// `only_h`, only a picture of exactly that size, refused from its header
// before anything else is read. Safe on any thread. False (and `out` empty)
// when the file is missing, damaged, too large or of another size.
bool pngfile_decode(const std::string& path, PngPixels& out, int only_w = 0, int only_h = 0);

// The same for a file that a folder listing has just shown to be regular
// (open_listed_file), holding a picture of exactly `w` x `h` pixels, decoded
// straight into the caller's `h` rows of `w` pixels each (a 32-bit bitmap's
// lines). False when the file cannot be decoded (whatever is there by now is
// refused, without waiting, unless it is such a PNG picture), and then the
// rows may hold part of it.
bool pngfile_decode_listed_rows(const std::string& path, int w, int h, uint32_t* const* rows);

// Writes `h` rows of `w` pixels (0xAARRGGBB, `stride` pixels apart) as 8-bit
// RGBA, or as 8-bit RGB without the alpha byte when `alpha` is false. Safe
// on any thread. True only when every byte was written and the file closed;
// otherwise the file is removed.
bool pngfile_encode(const std::string& path, const uint32_t* px, int w, int h, int stride, bool alpha,
                    int level = PNGFILE_SMALLEST);

// pngfile_encode in two steps, for one picture written to several files:
// the file's bytes into `out` (false, and `out` empty, when libpng fails),
// then those bytes as the whole file at `path`, removed when they cannot all
// be written (errno says why).
bool pngfile_encode_bytes(std::vector<unsigned char>& out, const uint32_t* px, int w, int h, int stride, bool alpha,
                          int level = PNGFILE_SMALLEST);
bool pngfile_write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);

// A new 32-bit bitmap of the file's picture, or nullptr (no message).
BITMAP* pngfile_load(const std::string& path);

// Writes a 32-bit bitmap as RGBA with its alpha bytes as stored, a bitmap of
// another depth as RGB. As pngfile_encode: true only for a complete file.
bool pngfile_save(const std::string& path, BITMAP* bmp, int level = PNGFILE_SMALLEST);
