// The SPC snapshot layout the demo's music and the test fixtures write: the
// file header, the sound processor's registers and the ID666 tag in its text
// form, in front of the 64 KiB of sound RAM and the DSP registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t SPC_FILE_SIZE = 0x10200;
constexpr size_t SPC_RAM_AT = 0x100;     // the 64 KiB of sound RAM
constexpr size_t SPC_DSP_AT = 0x10100;   // the 128 DSP registers

// The text fields of the ID666 tag, cut to their widths.
struct SpcTag {
    std::string song, game, dumper, comment;
    std::string date = "12/18/2026";
    int seconds = 0;   // play length before the fade
    int fade_ms = 0;
    std::string artist;
};

// A file of SPC_FILE_SIZE bytes, zero but for the header, the registers (PC
// `pc`, A = X = Y = 0, PSW 0x02, SP 0xEF) and the tag.
std::vector<uint8_t> make_spc_file(int pc, const SpcTag& tag);
