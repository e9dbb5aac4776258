// Bounded, buffered random access to the prepared ROM image. Every importer
// reads through this: a position outside the image reads as zero bytes, so a
// wrong image can give wrong data but never a read outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// File offset of a 24-bit game address (HiROM: bank $C0 is offset 0).
inline long rom_offset_of_long_pointer(uint32_t pointer) {
    return static_cast<long>(((pointer & 0xFFFFFFu) - 0xC00000u) & 0xFFFFFFu);
}

class RomReader {
public:
    // Reads from `file`, which stays open while the reader is used (the
    // caller closes it); its size is taken once. A null file reads as an
    // empty image.
    explicit RomReader(FILE* file);

    long size() const { return size_; }
    bool inside(long offset, long count = 1) const {
        return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
    }

    // Copies `count` bytes at `offset` into `out`; bytes outside the image
    // become 0. Returns how many bytes came from inside the image.
    size_t read(long offset, unsigned char* out, size_t count);
    // Appends `count` bytes at `offset` to `out` (zeros outside the image).
    void append(long offset, size_t count, std::vector<unsigned char>& out);

    unsigned u8(long offset);
    unsigned u16(long offset);  // little-endian
    uint32_t u24(long offset);
    uint32_t u32(long offset);

private:
    bool load_window(long offset);

    FILE* file_;
    long size_ = 0;
    std::vector<unsigned char> window_;
    long window_start_ = -1;
    long window_len_ = 0;
};
