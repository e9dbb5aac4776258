// Builds SPC files for tests: a complete SPC700 snapshot whose program sets
// up the DSP and keys on looping BRR square waves, with an ID666 text tag.
#pragma once

#include <string>
#include <vector>

struct ToneSpc {
    // Pitch register of voice 0: 0x1000 plays the 32-sample square wave at
    // 1000 Hz; the tone is 1000 * pitch / 4096 Hz.
    int pitch = 0x1000;
    int voices = 1;  // 1 to 8; voice v plays pitch + v * 0x100
    std::string song = "Fixture Tone";
    std::string game = "VANTOR Test Suite";
    std::string artist = "Test Composer";
    std::string dumper = "Fixture";
    std::string comment = "A looping square wave";
    int seconds = 180;   // tag's play length
    int fade_ms = 10000;
};

double tone_frequency(const ToneSpc& spc);
std::vector<unsigned char> make_tone_spc(const ToneSpc& spc = ToneSpc());
