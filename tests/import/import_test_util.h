// Helpers of the import tests: expected files computed straight from what
// the fixture put in, PNG reading through loadpng, and running a step
// without root's power to write anywhere.
#pragma once

#include "rom_fixture.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A record-file bit stream as the engine writes it: most significant bit
// first, the last byte filled with one-bits.
class BitWriter {
public:
    void put(uint32_t value, int bits);
    void put_str(const std::string& s);
    std::vector<unsigned char> bytes() const;

private:
    std::vector<bool> bits_;
};

class RomReader;

// Writes `image` as "rom.smc" in the working directory and opens it; the
// importers read it through fixture_rom().
void open_fixture_rom(const std::vector<uint8_t>& image);
// The stream of the image opened last (null when none is), and a reader of it.
FILE*& fixture_rom_stream();
RomReader& fixture_rom();
void close_rom_stream();

// Colours as 0xRRGGBBAA.
constexpr uint32_t RGBA_MASK = 0xFF00FF00u;
uint32_t rgba_of_stored(unsigned stored);

struct Png {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xRRGGBBAA, row by row
    bool ok() const { return w > 0; }
};
// Loads through loadpng (no gamma correction).
Png load_png_rgba(const std::string& path);
// True when the file is a PNG of 8-bit RGBA (colour type 6, depth 8).
bool png_is_rgba8(const std::string& path);

// The 32x32 pixels tile `n` of `archetype` must have.
std::vector<uint32_t> expected_tile(const vantor_fixture::FixtureContent& c, int archetype, int n);
// The 256x256 pixels of a sprite image.
std::vector<uint32_t> expected_sprite(const vantor_fixture::FixtureContent& c, const vantor_fixture::FixtureSprite& s);
// The level file of a fixture level.
std::vector<unsigned char> expected_level_file(const vantor_fixture::FixtureLevel& l);
// DKC1.BGS of the fixture.
std::vector<unsigned char> expected_bgs(const vantor_fixture::FixtureContent& c);
// The physmap file of an archetype.
std::vector<unsigned char> expected_physmap(const vantor_fixture::FixtureContent& c, int archetype);

// Runs `fn` in a child process; as root the child first becomes "nobody", so
// file permissions apply to it. Returns fn's result, or -1 when the child
// failed otherwise.
int run_unprivileged(const std::function<int()>& fn);
// Lets an unprivileged child use the working directory tree.
void open_up_tree(const std::string& path);
