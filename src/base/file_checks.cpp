/*
 * Decides whether picture, shared-library and font files are whole before the code that would use
 * them gets them. A file is read into memory under a size limit, then its headers are followed and
 * every extent they claim is tested against the byte count, so a truncated file fails without
 * being decoded or loaded. Fonts go further: the picture must pass that test, is then loaded as a
 * bitmap, and is searched for glyph boxes before the library may cut a font from it. Failure is
 * reported as false, zero or null, with no reason given.
 */
#include "base/file_checks.h"

#include "base/regular_file.h"

#include <allegro.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Installed images and plug-ins are far smaller; anything larger is refused
// without reading it all.
const size_t MAX_IMAGE_BYTES = 64u << 20;
const size_t MAX_LIBRARY_BYTES = 256u << 20;

bool read_file_bytes(const std::string& path, size_t limit, std::vector<unsigned char>* out) {
    // A file over the limit and one that cannot be read both come back as false.
    return read_regular_file(path, limit, out) == ReadResult::Read;
}

// Bytes are widened to 32 bits before shifting, so a top byte of 0x80 or more never shifts into a
// sign bit.
uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// [offset, offset + length) inside a file of `size` bytes, without overflow.
bool inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

bool bmp_is_complete(const unsigned char* d, uint64_t n) {
    // 26 bytes cover the file header and the smallest info header, so the fixed offsets read up to
    // the 12-byte case need no further test.
    if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M') return false;
    const uint64_t pixels_at = le32(d + 10);
    const uint32_t info = le32(d + 14);
    int64_t w, h;
    uint32_t planes, bpp, compression = 0, image_size = 0;
    if (info == 12) {  // OS/2 core header
        w = le16(d + 18);
        h = int16_t(le16(d + 20));
        planes = le16(d + 22);
        bpp = le16(d + 24);
    } else if (info == 40 || info == 52 || info == 56 || info == 108 || info == 124) {
        // Must come before the fields below are read: they reach byte 37, beyond the 26 bytes
        // known so far.
        if (!inside(14, info, n)) return false;
        w = int32_t(le32(d + 18));
        h = int32_t(le32(d + 22));
        planes = le16(d + 26);
        bpp = le16(d + 28);
        compression = le32(d + 30);
        image_size = le32(d + 34);
    } else {
        return false;
    }
    // A negative height marks rows stored top-down, which the library's BMP
    // reader does not know: it asks for a bitmap of negative size.
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768 || planes != 1) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // The colour masks of a 40-byte header follow it.
    const uint64_t headers = 14 + uint64_t(info) + (info == 40 && compression == 3 ? 12 : 0);
    // With a 40-byte header and compression 3 the pixels may start at byte 66 (14 + 40 + 12) at
    // the earliest.
    if (pixels_at < headers || pixels_at > n) return false;
    uint64_t data;
    switch (compression) {
        case 0:  // rows padded to four bytes
        case 3:
            if (compression == 3 && bpp != 16 && bpp != 32) return false;
            // A row is rounded up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 +
            // 31) / 32 = 3 words, 12 bytes. The 64-bit arithmetic cannot overflow with both sides
            // capped at 32768.
            data = (uint64_t(w) * bpp + 31) / 32 * 4 * uint64_t(h);
            break;
        case 1:  // run-length coded: the header gives the size
        case 2:
            if (image_size == 0 || bpp != (compression == 1 ? 8u : 4u)) return false;
            data = image_size;
            break;
        default:
            return false;
    }
    return inside(pixels_at, data, n);
}

// Walks the chunks from the signature to IEND. CRCs are not computed and bytes after IEND are
// ignored; each pass advances at least 12 bytes, so the loop ends.
bool png_is_complete(const unsigned char* d, uint64_t n) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n < 8 || std::memcmp(d, signature, 8) != 0) return false;
    uint64_t at = 8;
    bool first = true, idat = false;
    while (true) {
        if (!inside(at, 8, n)) return false;
        const uint32_t length = be32(d + at);
        const unsigned char* type = d + at + 4;
        // Length, type, data and CRC.
        if (length > 0x7FFFFFFFu || !inside(at, 12 + uint64_t(length), n)) return false;
        // The first chunk must be a 13-byte IHDR; its extent was tested just above, so width and
        // height can be read.
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return false;
            const uint32_t w = be32(d + at + 8), h = be32(d + at + 12);
            if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
            first = false;
        }
        idat = idat || std::memcmp(type, "IDAT", 4) == 0;
        // The 13-byte IHDR at offset 8 puts the next chunk at 8 + 12 + 13 = 33. `type` still
        // points into the chunk just passed, which the IEND test relies on.
        at += 12 + uint64_t(length);
        if (std::memcmp(type, "IEND", 4) == 0) return idat;
    }
}

#if defined(__x86_64__)
const int ELF_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
const int ELF_MACHINE = EM_AARCH64;
#elif defined(__i386__)
const int ELF_MACHINE = EM_386;
#elif defined(__arm__)
const int ELF_MACHINE = EM_ARM;
#elif defined(__riscv)
const int ELF_MACHINE = EM_RISCV;
#elif defined(__powerpc64__)
const int ELF_MACHINE = EM_PPC64;
#elif defined(__s390x__)
const int ELF_MACHINE = EM_S390;
#else
#error "the ELF machine of this platform is not known here"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const int ELF_BYTE_ORDER = ELFDATA2LSB;
#else
const int ELF_BYTE_ORDER = ELFDATA2MSB;
#endif

// A library can only be loaded into a process of the same word size, so this program's own pointer
// size decides.
const int ELF_CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

}  // namespace

bool image_bytes_are_complete(const unsigned char* data, size_t size) {
    if (!data) return false;
    return bmp_is_complete(data, size) || png_is_complete(data, size);
}

bool image_file_is_complete(const std::string& path) {
    std::vector<unsigned char> bytes;
    return read_file_bytes(path, MAX_IMAGE_BYTES, &bytes) && image_bytes_are_complete(bytes.data(), bytes.size());
}

bool elf_bytes_are_complete(const unsigned char* data, size_t size) {
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    using Shdr = ElfW(Shdr);
    if (!data || size < sizeof(Ehdr)) return false;
    Ehdr eh;
    // Copied out, as the byte buffer need not be aligned for the structure.
    std::memcpy(&eh, data, sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELF_CLASS ||
        eh.e_ident[EI_DATA] != ELF_BYTE_ORDER || eh.e_ident[EI_VERSION] != EV_CURRENT)
        return false;
    if (eh.e_type != ET_DYN || eh.e_machine != ELF_MACHINE || eh.e_version != EV_CURRENT) return false;

    // The entry size must match exactly, because the loop below steps through the table by
    // sizeof(Phdr).
    if (eh.e_phnum == 0 || eh.e_phentsize != sizeof(Phdr) ||
        !inside(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Phdr), size))
        return false;
    // A section table is optional, but one that is declared must lie inside the file.
    if (eh.e_shoff != 0 || eh.e_shnum != 0) {
        if (eh.e_shentsize != sizeof(Shdr) || !inside(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Shdr), size))
            return false;
    }
    bool loadable = false;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Phdr ph;
        std::memcpy(&ph, data + eh.e_phoff + uint64_t(i) * sizeof(Phdr), sizeof ph);
        // The size in the file counts, not the size in memory, which may be larger for zero-filled
        // data. Segments of every type are tested, not just loadable ones.
        if (!inside(ph.p_offset, ph.p_filesz, size)) return false;
        loadable = loadable || ph.p_type == PT_LOAD;
    }
    return loadable;
}

// Only the bytes are examined; the library is not opened, so none of its code runs here.
bool shared_library_is_complete(const std::string& path) {
    std::vector<unsigned char> bytes;
    return read_file_bytes(path, MAX_LIBRARY_BYTES, &bytes) && elf_bytes_are_complete(bytes.data(), bytes.size());
}

namespace {

// Whether (x, y) is the top-left corner of a glyph box: the border colour on
// it, right of it and below it, another colour inside.
bool glyph_corner(BITMAP* grid, int border, int x, int y) {
    // getpixel gives -1 outside the bitmap, which is no border colour, so the last column and row
    // never hold a corner.
    return getpixel(grid, x, y) == border && getpixel(grid, x + 1, y) == border &&
           getpixel(grid, x, y + 1) == border && getpixel(grid, x + 1, y + 1) != border;
}

// The grid as the font loader reads it: an 8-bit picture as it is, any other
// at the 32-bit depth of the engine.
BITMAP* load_font_grid(const std::string& path) {
    // The conversion mode is global to the library: it is saved here and put back before any
    // return, even when loading failed.
    const int conversion = get_color_conversion();
    set_color_conversion(COLORCONV_NONE);
    PALETTE palette;
    BITMAP* grid = load_bitmap(path.c_str(), palette);
    set_color_conversion(conversion);
    if (!grid || bitmap_color_depth(grid) == 8 || bitmap_color_depth(grid) == 32) return grid;
    // blit converts between the depths. The first bitmap is freed either way, so a failed
    // allocation returns null and leaks nothing.
    BITMAP* deep = create_bitmap_ex(32, grid->w, grid->h);
    if (deep) blit(grid, deep, 0, 0, 0, 0, grid->w, grid->h);
    destroy_bitmap(grid);
    return deep;
}

}  // namespace

int font_grid_glyph_count(BITMAP* grid) {
    if (!grid) return 0;
    // The grabber's border colour: 255 in an 8-bit grid, yellow in any other.
    const int depth = bitmap_color_depth(grid);
    const int border = depth == 8 ? 255 : makecol_depth(depth, 255, 255, 0);
    int count = 0;
    for (int y = 0; y < grid->h; ++y)
        for (int x = 0; x < grid->w; ++x)
            if (glyph_corner(grid, border, x, y)) ++count;
    return count;
}

FONT* load_checked_font(const std::string& path) {
    // Comes first so that the library's picture reader never meets a truncated file.
    if (!image_file_is_complete(path)) return nullptr;
    BITMAP* grid = load_font_grid(path);
    if (!grid) return nullptr;
    // A grid without a single glyph box never reaches the grabber. The bitmap is freed on both
    // paths, and the caller owns the returned font.
    FONT* f = font_grid_glyph_count(grid) > 0 ? grab_font_from_bitmap(grid) : nullptr;
    destroy_bitmap(grid);
    return f;
}
