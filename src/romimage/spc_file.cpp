/*
 * Starts from a zeroed buffer and overwrites fixed offsets, so the sound RAM, the DSP registers
 * and unused tag bytes stay zero.
 */
#include "romimage/spc_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Copies at most `width` bytes and adds no terminator: a shorter string leaves the zeros behind
// it, a longer one is cut.
void put_text(std::vector<uint8_t>& f, size_t at, size_t width, const std::string& s) {
    std::memcpy(&f[at], s.data(), std::min(width, s.size()));
}

}  // namespace

std::vector<uint8_t> make_spc_file(int pc, const SpcTag& tag) {
    std::vector<uint8_t> f(SPC_FILE_SIZE, 0);
    put_text(f, 0, 33, "SNES-SPC700 Sound File Data v0.30");
    f[0x21] = f[0x22] = 0x1A;
    f[0x23] = 0x1A;  // has an ID666 tag
    f[0x24] = 30;
    // Registers: PC, A, X, Y, PSW, SP.
    f[0x25] = static_cast<uint8_t>(pc & 0xFF);
    f[0x26] = static_cast<uint8_t>((pc >> 8) & 0xFF);
    f[0x2A] = 0x02;
    f[0x2B] = 0xEF;
    put_text(f, 0x2E, 32, tag.song);
    put_text(f, 0x4E, 32, tag.game);
    put_text(f, 0x6E, 16, tag.dumper);
    put_text(f, 0x7E, 32, tag.comment);
    put_text(f, 0x9E, 11, tag.date);
    char num[16];
    // The remainder keeps the number to three digits: 1005 seconds become "005".
    std::snprintf(num, sizeof num, "%03d", tag.seconds % 1000);
    put_text(f, 0xA9, 3, num);
    std::snprintf(num, sizeof num, "%05d", tag.fade_ms % 100000);
    put_text(f, 0xAC, 5, num);
    put_text(f, 0xB1, 32, tag.artist);
    return f;
}
