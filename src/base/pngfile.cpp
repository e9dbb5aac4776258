#include "base/pngfile.h"

#include "base/regular_file.h"

#include <allegro.h>
#include <png.h>
#include <zlib.h>

#include <emmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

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

// Bytes of a file already in memory, read by libpng through read_memory.
struct MemorySource {
    const unsigned char* at;
    size_t left;
};

void read_memory(png_structp png, png_bytep out, size_t n) {
    auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (n > src->left) png_error(png, "read past the end");
    std::memcpy(out, src->at, n);
    src->at += n;
    src->left -= n;
}

struct ReadJob {
    FILE* file;           // the file, or null when it is in `memory`
    MemorySource memory;
    PngPixels* out;
    std::vector<unsigned char>* indexes;  // palette pictures: one byte per pixel
    int only_w, only_h;                   // the one size taken, or 0
};

bool read_png(png_structp png, png_infop info, ReadJob& job) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (job.file)
        png_init_io(png, job.file);
    else
        png_set_read_fn(png, &job.memory, read_memory);
    png_set_user_limits(png, MAX_SIDE, MAX_SIDE);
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
    out.px.assign(size_t(w) * h, 0);
    if (paletted) job.indexes->assign(size_t(w) * h, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y) {
            png_bytep row = paletted ? job.indexes->data() + size_t(y) * w
                                     : reinterpret_cast<png_bytep>(out.px.data() + size_t(y) * w);
            png_read_row(png, row, nullptr);
        }
    png_read_end(png, nullptr);
    if (paletted)
        for (size_t i = 0; i < out.px.size(); ++i) out.px[i] = palette[(*job.indexes)[i]];
    out.w = static_cast<int>(w);
    out.h = static_cast<int>(h);
    return true;
}

// PNG's Paeth predictor of a byte from the ones left (a), above (b) and
// above left (c).
inline unsigned char paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

struct WriteJob {
    std::vector<unsigned char>* bytes;  // the file's bytes, written to it at the end
    const uint32_t* px;
    int w, h, stride;
    bool alpha;
    int level;
};

void write_memory(png_structp png, png_bytep data, size_t n) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + n);
}
void flush_memory(png_structp) {}

// Memory for libpng and zlib while writing: every picture asks for the same
// blocks (zlib's window and tables are some 200 KiB), so the blocks freed by
// one are kept for the thread's next instead of going back to the allocator,
// which hands large ones back to the system and faults them in again.
class BlockCache {
public:
    ~BlockCache() {
        for (void* p : blocks_) std::free(p);
    }
    void* take(size_t n) {
        for (size_t i = 0; i < blocks_.size(); ++i)
            if (size_of(blocks_[i]) == n) {
                void* p = blocks_[i];
                blocks_[i] = blocks_.back();
                blocks_.pop_back();
                return static_cast<unsigned char*>(p) + HEADER;
            }
        if (n > SIZE_MAX - HEADER) return nullptr;
        void* p = std::malloc(n + HEADER);
        if (!p) return nullptr;
        *static_cast<size_t*>(p) = n;
        return static_cast<unsigned char*>(p) + HEADER;
    }
    void give(void* q) {
        if (!q) return;
        void* p = static_cast<unsigned char*>(q) - HEADER;
        if (blocks_.size() < KEPT && size_of(p) >= MIN_KEPT)
            blocks_.push_back(p);
        else
            std::free(p);
    }

private:
    static constexpr size_t HEADER = 16;  // keeps the blocks as aligned as malloc's
    static constexpr size_t KEPT = 16;
    static constexpr size_t MIN_KEPT = 1024;
    static size_t size_of(void* p) { return *static_cast<size_t*>(p); }
    std::vector<void*> blocks_;
};

BlockCache& block_cache() {
    thread_local BlockCache cache;
    return cache;
}
png_voidp cached_malloc(png_structp, png_alloc_size_t n) { return block_cache().take(n); }
void cached_free(png_structp, png_voidp p) { block_cache().give(p); }

// The cost of a filtered row in libpng's adaptive choice: each byte counted
// as its distance from 0, modulo 256.
inline unsigned cost(unsigned char v) { return v < 128 ? v : 256u - v; }

// The costs of the five filtered versions of row bytes [i, end), i >= bpp,
// added to `sums` (None, Sub, Up, Average, Paeth), byte by byte.
void add_costs(const unsigned char* row, const unsigned char* prev, size_t i, size_t end, size_t bpp,
               uint64_t* sums) {
    for (; i < end; ++i) {
        const int x = row[i], b = prev[i];
        const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? prev[i - bpp] : 0;
        sums[0] += cost(static_cast<unsigned char>(x));
        sums[1] += cost(static_cast<unsigned char>(x - a));
        sums[2] += cost(static_cast<unsigned char>(x - b));
        sums[3] += cost(static_cast<unsigned char>(x - ((a + b) >> 1)));
        sums[4] += cost(static_cast<unsigned char>(x - paeth(a, b, c)));
    }
}

// The same sixteen bytes at a time: the cost of each byte as the smaller of
// v and -v modulo 256, summed by _mm_sad_epu8.
inline __m128i cost16(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }
inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictor of eight bytes widened to 16 bits.
inline __m128i paeth8(__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    // a where pa <= pb and pa <= pc, else b where pb <= pc, else c.
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i not_b = _mm_cmpgt_epi16(pb, pc);
    const __m128i b_or_c = _mm_or_si128(_mm_andnot_si128(not_b, b), _mm_and_si128(not_b, c));
    return _mm_or_si128(_mm_andnot_si128(not_a, a), _mm_and_si128(not_a, b_or_c));
}

// The filter libpng's adaptive choice takes for a row of `n` bytes whose
// pixels are `bpp` bytes, above `prev`: the one whose filtered row costs the
// least, the first of None, Sub, Up, Average and Paeth among equals. The
// five are summed in one pass instead of libpng's five.
int choose_filter(const unsigned char* row, const unsigned char* prev, size_t n, size_t bpp) {
    uint64_t sums[5] = {};
    size_t i = std::min(bpp, n);
    add_costs(row, prev, 0, i, bpp, sums);
    const __m128i zero = _mm_setzero_si128();
    __m128i none = zero, sub = zero, up = zero, avg = zero, pae = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - bpp));
        none = _mm_add_epi64(none, _mm_sad_epu8(cost16(x), zero));
        sub = _mm_add_epi64(sub, _mm_sad_epu8(cost16(_mm_sub_epi8(x, a)), zero));
        up = _mm_add_epi64(up, _mm_sad_epu8(cost16(_mm_sub_epi8(x, b)), zero));
        // (a + b) >> 1: the rounded-up mean less the bit it rounded up.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
        avg = _mm_add_epi64(avg, _mm_sad_epu8(cost16(_mm_sub_epi8(x, mean)), zero));
        const __m128i lo = paeth8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i hi = paeth8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        pae = _mm_add_epi64(pae, _mm_sad_epu8(cost16(_mm_sub_epi8(x, _mm_packus_epi16(lo, hi))), zero));
    }
    const __m128i lanes[5] = {none, sub, up, avg, pae};
    for (int k = 0; k < 5; ++k)
        sums[k] += uint64_t(_mm_cvtsi128_si64(lanes[k])) +
                   uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes[k], lanes[k])));
    add_costs(row, prev, i, n, bpp, sums);
    static const int FILTERS[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    int best = 0;
    for (int k = 1; k < 5; ++k)
        if (sums[k] < sums[best]) best = k;
    return FILTERS[best];
}

// Row y of the picture as the bytes libpng filters: R, G, B (and A).
void file_row(const WriteJob& job, int y, unsigned char* out) {
    const uint32_t* px = job.px + size_t(y) * size_t(job.stride);
    for (int x = 0; x < job.w; ++x) {
        const uint32_t c = px[x];
        *out++ = static_cast<unsigned char>(c >> 16);
        *out++ = static_cast<unsigned char>(c >> 8);
        *out++ = static_cast<unsigned char>(c);
        if (job.alpha) *out++ = static_cast<unsigned char>(c >> 24);
    }
}

// The settings of loadpng's save_png, so that the bytes are the same: every
// filter, chosen row by row. libpng chooses for the first row, which also
// sets up its buffers for all the filters; for each further row the same
// choice is made here and handed to libpng as the only filter to use.
bool write_png(png_structp png, png_infop info, const WriteJob& job, std::vector<unsigned char>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, job.bytes, write_memory, flush_memory);
    png_set_compression_level(png, job.level);
    png_set_IHDR(png, info, png_uint_32(job.w), png_uint_32(job.h), 8,
                 job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const size_t bpp = job.alpha ? 4 : 3, n = size_t(job.w) * bpp;
    // A picture one pixel wide or high leaves libpng fewer filters to try.
    const bool choose_here = job.w > 1 && job.h > 1;
    unsigned char* prev = rows.data();
    unsigned char* row = prev + n;
    for (int y = 0; y < job.h; ++y) {
        file_row(job, y, row);
        if (choose_here && y > 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, choose_filter(row, prev, n, bpp));
        png_write_row(png, row);
        std::swap(row, prev);
    }
    png_write_end(png, info);
    return true;
}

// Writes `bytes` as the whole content of the file at `path`; true only when
// every byte was written and the file closed, otherwise the file is removed.
bool write_whole_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += size_t(r);
    }
    // A full disk can show only when the file is closed.
    const bool closed = close(fd) == 0;
    if (done == bytes.size() && closed) return true;
    unlink(path.c_str());
    return false;
}

// The pictures the program writes itself (8-bit RGB or RGBA, not
// interlaced, nothing but IHDR, IDAT and IEND chunks) are decoded here
// without libpng, from the file's bytes in memory: every chunk's CRC and the
// zlib stream with its checksum are checked as libpng checks them, the whole
// image is inflated in one call by an inflater kept for the thread, and the
// rows are unfiltered in place. Anything else, and any file this decoder does
// not take whole, goes to libpng, which then decides; so a damaged file is
// refused exactly as before, and the pixels are the ones libpng gives.

// Larger files are read by libpng from the stream.
constexpr size_t MAX_IN_MEMORY = size_t(16) << 20;

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

struct Inflater {
    z_stream z{};
    bool ready = false;
    Inflater() { ready = inflateInit(&z) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

// What each decoding thread keeps between files.
struct Scratch {
    std::vector<unsigned char> file, idat, raw;
    Inflater inflater;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// Unfiltered rows of an 8-bit RGB (3 channels) or RGBA (4) picture.
struct RawRows {
    int w = 0, h = 0, channels = 0;
    const unsigned char* data = nullptr;  // row y's pixels at y * stride + 1
    size_t stride = 0;
};

// Undoes each row's filter in place; false for an unknown filter.
bool unfilter(unsigned char* data, size_t stride, int h, int bpp) {
    const size_t n = stride - 1;
    for (int y = 0; y < h; ++y) {
        unsigned char* row = data + size_t(y) * stride;
        unsigned char* p = row + 1;
        const unsigned char* up = y > 0 ? p - stride : nullptr;
        switch (row[0]) {
        case 0:
            break;
        case 1:
            for (size_t i = size_t(bpp); i < n; ++i) p[i] = static_cast<unsigned char>(p[i] + p[i - size_t(bpp)]);
            break;
        case 2:
            if (up)
                for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(p[i] + up[i]);
            break;
        case 3:
            for (size_t i = 0; i < n; ++i) {
                const int left = i >= size_t(bpp) ? p[i - size_t(bpp)] : 0;
                p[i] = static_cast<unsigned char>(p[i] + ((left + (up ? up[i] : 0)) >> 1));
            }
            break;
        case 4:
            for (size_t i = 0; i < n; ++i) {
                const bool first = i < size_t(bpp);
                const int a = first ? 0 : p[i - size_t(bpp)];
                const int b = up ? up[i] : 0;
                const int c = up && !first ? up[i - size_t(bpp)] : 0;
                p[i] = static_cast<unsigned char>(p[i] + paeth(a, b, c));
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

// libpng corrects a picture without gamma information for a display gamma
// of screen_gamma() against 0.45455; near 2.2 that correction changes no
// 8-bit sample (libpng skips it within 5%), so only then is it skipped here.
bool gamma_is_neutral() { return std::fabs(screen_gamma() * 0.45455 - 1.0) < 0.01; }

bool decode_simple(const unsigned char* f, size_t n, int only_w, int only_h, RawRows& out) {
    static const unsigned char SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (n < 8 || std::memcmp(f, SIGNATURE, 8) != 0) return false;
    size_t at = 8;
    // The next chunk, its CRC checked.
    uint32_t len = 0;
    const unsigned char* type = nullptr;
    auto next_chunk = [&] {
        if (n - at < 12) return false;
        len = be32(f + at);
        if (len > 0x7FFFFFFFu || n - at - 12 < len) return false;
        type = f + at + 4;
        if (crc32(crc32(0L, Z_NULL, 0), type, uInt(len) + 4) != be32(type + 4 + len)) return false;
        at += 12 + size_t(len);
        return true;
    };
    if (!next_chunk() || len != 13 || std::memcmp(type, "IHDR", 4) != 0) return false;
    const unsigned char* ihdr = type + 4;
    const uint32_t w = be32(ihdr), h = be32(ihdr + 4);
    if (w == 0 || h == 0 || w > MAX_SIDE || h > MAX_SIDE) return false;
    if (only_w > 0 && (w != uint32_t(only_w) || h != uint32_t(only_h))) return false;
    if (ihdr[8] != 8 || (ihdr[9] != PNG_COLOR_TYPE_RGB && ihdr[9] != PNG_COLOR_TYPE_RGB_ALPHA) || ihdr[10] != 0 ||
        ihdr[11] != 0 || ihdr[12] != 0)
        return false;
    const int channels = ihdr[9] == PNG_COLOR_TYPE_RGB ? 3 : 4;

    // The IDAT chunks, one after another, then IEND; any other chunk is
    // left to libpng.
    Scratch& s = scratch();
    const unsigned char* idat = nullptr;
    size_t idat_len = 0;
    int idat_chunks = 0;
    for (;;) {
        if (!next_chunk()) return false;
        if (std::memcmp(type, "IEND", 4) == 0 && len == 0) break;
        if (std::memcmp(type, "IDAT", 4) != 0) return false;
        if (++idat_chunks == 2) s.idat.assign(idat, idat + idat_len);
        if (idat_chunks >= 2) s.idat.insert(s.idat.end(), type + 4, type + 4 + len);
        else idat = type + 4;
        idat_len += len;
    }
    if (idat_chunks >= 2) idat = s.idat.data();
    if (idat_len < 2 || idat_len > 0x7FFFFFFFu) return false;

    const size_t stride = 1 + size_t(w) * size_t(channels);
    const size_t raw_size = stride * h;
    // libpng inflates row by row through the window the stream declares;
    // in one call, distances beyond that window would pass here, so only a
    // picture that fits in it is taken.
    const unsigned window_bits = (idat[0] >> 4) + 8u;
    if (window_bits > 15 || raw_size > (size_t(1) << window_bits)) return false;
    if (s.raw.size() < raw_size) s.raw.resize(raw_size);

    Inflater& inf = s.inflater;
    if (!inf.ready || inflateReset(&inf.z) != Z_OK) return false;
    inf.z.next_in = const_cast<unsigned char*>(idat);
    inf.z.avail_in = uInt(idat_len);
    inf.z.next_out = s.raw.data();
    inf.z.avail_out = uInt(raw_size);
    if (inflate(&inf.z, Z_FINISH) != Z_STREAM_END || inf.z.avail_in != 0 || inf.z.avail_out != 0) return false;
    if (!unfilter(s.raw.data(), stride, int(h), channels)) return false;
    out = RawRows{int(w), int(h), channels, s.raw.data(), stride};
    return true;
}

// Row y of `raw` as 0xAARRGGBB pixels; a picture without alpha gets alpha
// 0, as from libpng above.
void convert_row(const RawRows& raw, int y, uint32_t* dst) {
    const unsigned char* p = raw.data + size_t(y) * raw.stride + 1;
    if (raw.channels == 4)
        for (int x = 0; x < raw.w; ++x, p += 4)
            dst[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
    else
        for (int x = 0; x < raw.w; ++x, p += 3) dst[x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}

// libpng's decoding of a file: from its bytes when it was read whole,
// otherwise from the stream.
bool decode_libpng(FILE* file, const std::vector<unsigned char>* bytes, PngPixels& out, int only_w, int only_h) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    std::vector<unsigned char> indexes;
    ReadJob job{file, {bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0}, &out, &indexes, only_w, only_h};
    try {
        ok = png && info && read_png(png, info, job);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) out = PngPixels{};
    return ok;
}

// Reads the regular file at `path` whole into the thread's buffer when it
// is small enough (true); otherwise hands back its open descriptor in `fd`
// (or -1 when it cannot be opened) and returns false.
bool read_small_file(const std::string& path, int& fd) {
    // Only a plain file: a folder opens as a file that cannot be read, and a
    // FIFO would wait for a writer.
    fd = open_regular_file(path, O_RDONLY);
    if (fd < 0) return false;
    switch (read_descriptor(fd, MAX_IN_MEMORY, &scratch().file)) {
    case ReadResult::Read:
        close(fd);
        fd = -1;
        return true;
    case ReadResult::TooLarge:
        // libpng reads it as a stream, from the start.
        if (lseek(fd, 0, SEEK_SET) == 0) return false;
        [[fallthrough]];
    case ReadResult::Unreadable:
        break;
    }
    close(fd);
    fd = -1;
    return false;
}

// Decodes the file at `path`: the simple pictures here, straight through
// `rows` (called once the whole picture is known good, with its size), all
// others through libpng into `pixels`.
template <typename Rows>
bool decode_file(const std::string& path, PngPixels& pixels, int only_w, int only_h, Rows&& rows) {
    int fd = -1;
    if (read_small_file(path, fd)) {
        const std::vector<unsigned char>& bytes = scratch().file;
        RawRows raw;
        if (gamma_is_neutral() && decode_simple(bytes.data(), bytes.size(), only_w, only_h, raw)) {
            rows(raw);
            return true;
        }
        return decode_libpng(nullptr, &bytes, pixels, only_w, only_h);
    }
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return false;
    }
    const bool ok = decode_libpng(f, nullptr, pixels, only_w, only_h);
    std::fclose(f);
    return ok;
}

bool standard_layout() {
    return _rgb_r_shift_32 == 16 && _rgb_g_shift_32 == 8 && _rgb_b_shift_32 == 0 && _rgb_a_shift_32 == 24;
}

}  // namespace

bool pngfile_decode(const std::string& path, PngPixels& out, int only_w, int only_h) {
    out = PngPixels{};
    bool ok = false;
    try {
        ok = decode_file(path, out, only_w, only_h, [&](const RawRows& raw) {
            out.px.resize(size_t(raw.w) * size_t(raw.h));
            for (int y = 0; y < raw.h; ++y) convert_row(raw, y, out.px.data() + size_t(y) * size_t(raw.w));
            out.w = raw.w;
            out.h = raw.h;
        });
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) out = PngPixels{};
    return ok;
}

bool pngfile_decode_rows(const std::string& path, int w, int h, uint32_t* const* rows) {
    if (w <= 0 || h <= 0) return false;
    PngPixels p;
    bool ok = false;
    try {
        ok = decode_file(path, p, w, h, [&](const RawRows& raw) {
            for (int y = 0; y < h; ++y) convert_row(raw, y, rows[y]);
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!ok) return false;
    if (!p.px.empty())
        for (int y = 0; y < h; ++y) std::memcpy(rows[y], p.px.data() + size_t(y) * size_t(w), size_t(w) * 4);
    return true;
}

bool pngfile_encode(const std::string& path, const uint32_t* px, int w, int h, int stride, bool alpha, int level) {
    if (!px || w <= 0 || h <= 0 || stride < w) return false;
    std::vector<unsigned char> bytes, rows;
    bool ok = false;
    try {
        bytes.reserve(size_t(w) * size_t(h) + 1024);
        rows.resize(size_t(w) * 8);  // two rows of at most 4 bytes a pixel
        png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning, nullptr,
                                                    cached_malloc, cached_free);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        const WriteJob job{&bytes, px, w, h, stride, alpha, level};
        ok = png && info && write_png(png, info, job, rows);
        png_destroy_write_struct(&png, &info);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The file is written only now, so that nothing is left of it when the
    // picture could not be encoded.
    return ok && write_whole_file(path, bytes);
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
