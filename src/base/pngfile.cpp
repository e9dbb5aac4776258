#include "base/pngfile.h"

#include "base/regular_file.h"

#include <allegro.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

// libpng reports errors by longjmp to the setjmp of the function that drives
// it. Each of those functions below (read_png, write_png) keeps no object
// with a destructor in its own frame: whatever it fills belongs to its
// caller, which releases the libpng structures and the file on every path.

namespace {

// No picture of the program comes near this; a larger one is refused
// rather than allocated.
constexpr png_uint_32 MAX_SIDE = 4096;

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// loadpng loads a palette picture as an 8-bit bitmap with a 6-bit palette
// and then widens it; the widening repeats the top bits.
constexpr unsigned char widen6(unsigned v) { return static_cast<unsigned char>(v << 2 | v >> 4); }

// The display gamma loadpng corrects for: SCREEN_GAMMA, else 2.2.
double screen_gamma() {
    if (const char* env = std::getenv("SCREEN_GAMMA")) {
        const double g = std::atof(env);
        if (g > 0) return g;
    }
    return 2.2;
}

// A file read through one buffer with read(2): a small picture takes one
// call, and libpng's many small reads cost a copy each instead of a locked
// stdio call each.
struct Source {
    int fd;
    unsigned char* buf;
    size_t size, len, at;
};

void read_source(png_structp png, png_bytep out, size_t n) {
    Source& s = *static_cast<Source*>(png_get_io_ptr(png));
    while (n > 0) {
        if (s.at == s.len) {
            ssize_t got;
            do got = ::read(s.fd, s.buf, s.size);
            while (got < 0 && errno == EINTR);
            if (got <= 0) png_error(png, got == 0 ? "file ends early" : "read error");
            s.len = size_t(got);
            s.at = 0;
        }
        const size_t k = std::min(n, s.len - s.at);
        std::memcpy(out, s.buf + s.at, k);
        s.at += k;
        out += k;
        n -= k;
    }
}

struct ReadJob {
    Source* source;
    PngPixels* out;
    uint32_t* const* rows;                // the caller's rows, or null for out->px
    std::vector<unsigned char>* indexes;  // palette pictures: one byte per pixel
    int only_w, only_h;                   // the one size taken, or 0
};

bool read_png(png_structp png, png_infop info, ReadJob& job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, job.source, read_source);
    png_set_user_limits(png, MAX_SIDE, MAX_SIDE);
    // Every chunk's CRC is checked, the compressed picture's too; zlib's own
    // sum over the inflated bytes would check the same data a second time.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    if (job.only_w > 0 && (w != png_uint_32(job.only_w) || h != png_uint_32(job.only_h))) return false;

    // The same transformations as loadpng: transparency becomes an alpha
    // channel, 16-bit samples lose their low byte, grey becomes RGB, and the
    // picture is corrected for the display's gamma.
    bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        alpha = true;
    }
    const bool paletted = type == PNG_COLOR_TYPE_PALETTE && !alpha;
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (depth < 8) png_set_packing(png);
    int intent = 0;
    double file_gamma = 0.45455;
    if (!png_get_sRGB(png, info, &intent) && !png_get_gAMA(png, info, &file_gamma)) file_gamma = 0.45455;
    png_set_gamma(png, screen_gamma(), file_gamma);
    if (!paletted) {
        // In memory B, G, R, A: the engine's 0xAARRGGBB pixels. A picture
        // without transparency gets alpha 0, as loadpng's conversion gives.
        png_set_bgr(png);
        if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    uint32_t palette[256] = {};
    if (paletted) {
        png_colorp pal = nullptr;
        int n = 0;
        if (png_get_PLTE(png, info, &pal, &n))
            for (int i = 0; i < n && i < 256; ++i)
                palette[i] = uint32_t(widen6(pal[i].red >> 2)) << 16 | uint32_t(widen6(pal[i].green >> 2)) << 8 |
                             widen6(pal[i].blue >> 2);
        if (png_get_rowbytes(png, info) != w) png_error(png, "unexpected row size");
    } else if (png_get_rowbytes(png, info) != size_t(w) * 4) {
        png_error(png, "unexpected row size");
    }

    PngPixels& out = *job.out;
    if (!job.rows) out.px.assign(size_t(w) * h, 0);
    auto dest = [&](png_uint_32 y) { return job.rows ? job.rows[y] : out.px.data() + size_t(y) * w; };
    if (paletted) job.indexes->assign(size_t(w) * h, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y) {
            png_bytep row = paletted ? job.indexes->data() + size_t(y) * w : reinterpret_cast<png_bytep>(dest(y));
            png_read_row(png, row, nullptr);
        }
    png_read_end(png, nullptr);
    if (paletted)
        for (png_uint_32 y = 0; y < h; ++y) {
            const unsigned char* index = job.indexes->data() + size_t(y) * w;
            uint32_t* row = dest(y);
            for (png_uint_32 x = 0; x < w; ++x) row[x] = palette[index[x]];
        }
    out.w = static_cast<int>(w);
    out.h = static_cast<int>(h);
    return true;
}

// The file's bytes as libpng gives them, kept in memory and handed to the
// file system in one write at the end: no stdio buffer, and no locked stdio
// call for each of libpng's many small pieces (a chunk's length, its name,
// its data, its CRC).
struct Sink {
    std::vector<unsigned char>* bytes;
};

void write_sink(png_structp png, png_bytep data, size_t n) {
    Sink& s = *static_cast<Sink*>(png_get_io_ptr(png));
    try {
        s.bytes->insert(s.bytes->end(), data, data + n);
        return;
    } catch (const std::bad_alloc&) {
    }
    png_error(png, "out of memory");
}
void flush_sink(png_structp) {}

struct WriteJob {
    Sink* sink;
    const uint32_t* px;
    int w, h, stride;
    bool alpha;
    int level;
};

// The settings of loadpng's save_png, so that the bytes are the same.
bool write_png(png_structp png, png_infop info, const WriteJob& job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, job.sink, write_sink, flush_sink);
    png_set_compression_level(png, job.level);
    png_set_IHDR(png, info, png_uint_32(job.w), png_uint_32(job.h), 8,
                 job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_bgr(png);
    if (!job.alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < job.h; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(job.px + size_t(y) * size_t(job.stride)));
    png_write_end(png, info);
    return true;
}

bool standard_layout() {
    return _rgb_r_shift_32 == 16 && _rgb_g_shift_32 == 8 && _rgb_b_shift_32 == 0 && _rgb_a_shift_32 == 24;
}

}  // namespace

namespace {

bool decode(const std::string& path, PngPixels& out, uint32_t* const* rows, int only_w, int only_h, bool listed) {
    // Only a plain file: a folder opens as a file that cannot be read, and a
    // FIFO would wait for a writer. A file of a listing has been seen as one.
    const int fd = listed ? open_listed_file(path) : open_regular_file(path, O_RDONLY);
    if (fd < 0) return false;
    unsigned char buf[16384];
    Source source{fd, buf, sizeof buf, 0, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    std::vector<unsigned char> indexes;
    ReadJob job{&source, &out, rows, &indexes, only_w, only_h};
    try {
        ok = png && info && read_png(png, info, job);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    close(fd);
    return ok;
}

}  // namespace

bool pngfile_decode(const std::string& path, PngPixels& out, int only_w, int only_h) {
    out = PngPixels{};
    const bool ok = decode(path, out, nullptr, only_w, only_h, false);
    if (!ok) out = PngPixels{};
    return ok;
}

bool pngfile_decode_listed_rows(const std::string& path, int w, int h, uint32_t* const* rows) {
    if (w <= 0 || h <= 0 || !rows) return false;
    PngPixels size;
    return decode(path, size, rows, w, h, true);
}

bool pngfile_encode_bytes(std::vector<unsigned char>& out, const uint32_t* px, int w, int h, int stride, bool alpha,
                         int level) {
    out.clear();
    if (!px || w <= 0 || h <= 0 || stride < w) return false;
    Sink sink{&out};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const WriteJob job{&sink, px, w, h, stride, alpha, level};
    const bool ok = png && info && write_png(png, info, job);
    png_destroy_write_struct(&png, &info);
    if (!ok) out.clear();
    return ok;
}

bool pngfile_write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    int error = write_descriptor(fd, bytes.data(), bytes.size()) ? 0 : errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return true;
    unlink(path.c_str());
    errno = error;
    return false;
}

bool pngfile_encode(const std::string& path, const uint32_t* px, int w, int h, int stride, bool alpha, int level) {
    // Each thread keeps its buffer for its next picture; one that a large
    // picture made large is given back.
    thread_local std::vector<unsigned char> bytes;
    constexpr size_t KEPT_BYTES = size_t(1) << 20;
    const bool ok = pngfile_encode_bytes(bytes, px, w, h, stride, alpha, level) && pngfile_write_bytes(path, bytes);
    if (bytes.capacity() > KEPT_BYTES) std::vector<unsigned char>().swap(bytes);
    return ok;
}

BITMAP* pngfile_load(const std::string& path) {
    PngPixels p;
    if (!pngfile_decode(path, p)) return nullptr;
    BITMAP* bmp = create_bitmap_ex(32, p.w, p.h);
    if (!bmp) return nullptr;
    const bool direct = standard_layout();
    for (int y = 0; y < p.h; ++y) {
        const uint32_t* src = p.px.data() + size_t(y) * size_t(p.w);
        if (direct) {
            std::memcpy(bmp->line[y], src, size_t(p.w) * 4);
            continue;
        }
        uint32_t* dst = reinterpret_cast<uint32_t*>(bmp->line[y]);
        for (int x = 0; x < p.w; ++x) {
            const uint32_t c = src[x];
            dst[x] = uint32_t(makeacol32(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255), int(c >> 24)));
        }
    }
    return bmp;
}

bool pngfile_save(const std::string& path, BITMAP* bmp, int level) {
    if (!bmp || bmp->w <= 0 || bmp->h <= 0) return false;
    const int depth = bitmap_color_depth(bmp);
    if (depth == 32 && standard_layout()) {
        // Rows of a memory bitmap lie one after another at a fixed distance.
        const uint32_t* first = reinterpret_cast<const uint32_t*>(bmp->line[0]);
        const ptrdiff_t pitch = bmp->h > 1 ? reinterpret_cast<const uint32_t*>(bmp->line[1]) - first : bmp->w;
        bool even = pitch >= bmp->w;
        for (int y = 2; even && y < bmp->h; ++y)
            even = reinterpret_cast<const uint32_t*>(bmp->line[y]) == first + pitch * y;
        if (even) return pngfile_encode(path, first, bmp->w, bmp->h, int(pitch), true, level);
    }
    std::vector<uint32_t> px(size_t(bmp->w) * size_t(bmp->h));
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const int c = getpixel(bmp, x, y);
            const uint32_t a = depth == 32 ? uint32_t(geta32(c)) : 0;
            px[size_t(y) * size_t(bmp->w) + size_t(x)] = a << 24 | uint32_t(getr_depth(depth, c)) << 16 |
                                                         uint32_t(getg_depth(depth, c)) << 8 |
                                                         uint32_t(getb_depth(depth, c));
        }
    return pngfile_encode(path, px.data(), bmp->w, bmp->h, bmp->w, depth == 32, level);
}
