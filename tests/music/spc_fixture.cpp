#include "spc_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const size_t kRam = 0x100;
const size_t kDsp = 0x10100;
const size_t kSize = 0x10200;
const int kProgram = 0x0200;
const int kDirectory = 0x0300;
const int kSample = 0x0400;

void put_text(std::vector<unsigned char>& f, size_t at, size_t width, const std::string& s) {
    memcpy(&f[at], s.data(), std::min(width, s.size()));
}

}  // namespace

double tone_frequency(const ToneSpc& spc) { return 1000.0 * spc.pitch / 4096.0; }

std::vector<unsigned char> make_tone_spc(const ToneSpc& spc) {
    std::vector<unsigned char> f(kSize, 0);
    put_text(f, 0, 33, "SNES-SPC700 Sound File Data v0.30");
    f[0x21] = 0x1A;
    f[0x22] = 0x1A;
    f[0x23] = 0x1A;  // has an ID666 tag
    f[0x24] = 30;
    // CPU registers: PC, A, X, Y, PSW, SP.
    f[0x25] = kProgram & 0xFF;
    f[0x26] = kProgram >> 8;
    f[0x2A] = 0x02;
    f[0x2B] = 0xEF;
    // ID666 in its text form.
    put_text(f, 0x2E, 32, spc.song);
    put_text(f, 0x4E, 32, spc.game);
    put_text(f, 0x6E, 16, spc.dumper);
    put_text(f, 0x7E, 32, spc.comment);
    put_text(f, 0x9E, 11, "12/18/2026");
    char num[8];
    snprintf(num, sizeof num, "%03d", spc.seconds % 1000);
    put_text(f, 0xA9, 3, num);
    snprintf(num, sizeof num, "%05d", spc.fade_ms % 100000);
    put_text(f, 0xAC, 5, num);
    put_text(f, 0xB1, 32, spc.artist);

    unsigned char* ram = &f[kRam];
    // Program: write the DSP registers through $F2/$F3, then loop forever.
    std::vector<unsigned char> code;
    auto dsp = [&](int reg, int value) {
        const unsigned char op[] = {0x8F, static_cast<unsigned char>(reg), 0xF2,
                                    0x8F, static_cast<unsigned char>(value), 0xF3};
        code.insert(code.end(), op, op + sizeof op);
    };
    int voices = std::clamp(spc.voices, 1, 8);
    dsp(0x6C, 0x20);  // FLG: no reset, not muted, echo writes off
    dsp(0x0C, 0x7F);  // master volume
    dsp(0x1C, 0x7F);
    dsp(0x2C, 0x00);  // echo volume
    dsp(0x3C, 0x00);
    dsp(0x4D, 0x00);  // no echo, noise or pitch modulation
    dsp(0x3D, 0x00);
    dsp(0x2D, 0x00);
    dsp(0x5D, kDirectory >> 8);
    for (int v = 0; v < voices; ++v) {
        int base = v << 4;
        int pitch = (spc.pitch + v * 0x100) & 0x3FFF;
        dsp(base + 0, 0x7F / voices);  // volume left, right
        dsp(base + 1, 0x7F / voices);
        dsp(base + 2, pitch & 0xFF);
        dsp(base + 3, pitch >> 8);
        dsp(base + 4, 0);     // sample 0
        dsp(base + 5, 0x00);  // envelope from GAIN
        dsp(base + 7, 0x7F);  // direct gain, full
    }
    dsp(0x5C, 0x00);                   // key off: none
    dsp(0x4C, (1 << voices) - 1);      // key on
    code.push_back(0x2F);              // BRA to itself
    code.push_back(0xFE);
    memcpy(ram + kProgram, code.data(), code.size());

    // Sample directory: sample 0 starts and loops at kSample.
    ram[kDirectory + 0] = kSample & 0xFF;
    ram[kDirectory + 1] = kSample >> 8;
    ram[kDirectory + 2] = kSample & 0xFF;
    ram[kDirectory + 3] = kSample >> 8;
    // Two BRR blocks of 16 samples: +7 then -7 at range 11, the second with
    // the loop and end flags.
    unsigned char* brr = ram + kSample;
    brr[0] = 0xB0;
    memset(brr + 1, 0x77, 8);
    brr[9] = 0xB3;
    memset(brr + 10, 0x99, 8);

    // I/O registers as after a reset: test register, control (timers and IPL
    // ROM off).
    ram[0xF0] = 0x0A;
    ram[0xF1] = 0x00;
    f[kDsp + 0x6C] = 0x20;  // FLG
    return f;
}
