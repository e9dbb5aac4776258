/*
 * Serves small reads at scattered offsets from one 64 KiB window of the file, to save a seek and a
 * read for each. The other readers all go through read(), which clears the output and then copies
 * from the window, with load_window() moving it as needed. The window and the file position are
 * shared state without a lock, so a reader must not be used by two threads at once.
 */
#include "rom/rom_reader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr long WINDOW_BYTES = 64 * 1024;
}

RomReader::RomReader(FILE* file) : file_(file) {
    if (!file_) return;
    // If the size cannot be found it stays 0, and every read gives zeros.
    if (fseek(file_, 0, SEEK_END) == 0) {
        const long end = ftell(file_);
        size_ = end > 0 ? end : 0;
    }
}

bool RomReader::load_window(long offset) {
    if (!file_ || !inside(offset)) return false;
    if (window_start_ >= 0 && offset >= window_start_ && offset < window_start_ + window_len_) return true;
    window_.resize(static_cast<size_t>(WINDOW_BYTES));
    // A quarter of the window lies before the wanted byte, so readers that
    // step a little back and forth (headers before their data) stay inside.
    window_start_ = std::max(0L, offset - WINDOW_BYTES / 4);
    // Emptied before the seek, so that after a failure the old bytes cannot be taken for those at
    // the new start.
    window_len_ = 0;
    if (fseek(file_, window_start_, SEEK_SET) != 0) return false;
    const long want = std::min(WINDOW_BYTES, size_ - window_start_);
    window_len_ = static_cast<long>(fread(window_.data(), 1, static_cast<size_t>(want), file_));
    return window_len_ > 0;
}

size_t RomReader::read(long offset, unsigned char* out, size_t count) {
    // Cleared first, so each early end below leaves zeros in the rest.
    std::memset(out, 0, count);
    size_t got = 0;
    long pos = offset;
    size_t done = 0;
    // Skip the part before the image (only a negative offset can have one).
    if (pos < 0) {
        // Offset -3 with count 8 leaves three zeros, then reads five bytes from offset 0.
        const long skip = std::min<long>(-pos, static_cast<long>(count));
        pos += skip;
        done += static_cast<size_t>(skip);
    }
    // A read past the window's end takes another pass with a new window.
    while (done < count && inside(pos)) {
        if (!load_window(pos)) break;
        const long avail = window_start_ + window_len_ - pos;
        const size_t n = std::min(count - done, static_cast<size_t>(avail));
        std::memcpy(out + done, window_.data() + (pos - window_start_), n);
        done += n;
        got += n;
        pos += static_cast<long>(n);
    }
    return got;
}

void RomReader::append(long offset, size_t count, std::vector<unsigned char>& out) {
    const size_t base = out.size();
    out.resize(base + count);
    read(offset, out.data() + base, count);
}

unsigned RomReader::u8(long offset) {
    unsigned char b = 0;
    read(offset, &b, 1);
    return b;
}

unsigned RomReader::u16(long offset) {
    unsigned char b[2];
    read(offset, b, 2);
    return b[0] | (unsigned(b[1]) << 8);
}

uint32_t RomReader::u24(long offset) {
    unsigned char b[3];
    read(offset, b, 3);
    return b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16);
}

uint32_t RomReader::u32(long offset) {
    unsigned char b[4];
    read(offset, b, 4);
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
    // a signed int.
    return b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
