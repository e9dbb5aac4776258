// What a header-less ROM image says about itself: the internal header of the
// HiROM layout at 0xFFC0 and the checksum over the whole image, and whether
// that makes it the image VANTOR reads, the VANTOR demo, or something else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Offsets in the header-less image.
constexpr size_t ROM_HEADER_AT = 0xFFC0;
constexpr size_t ROM_HEADER_TITLE_LEN = 21;
constexpr size_t ROM_HEADER_MAP_MODE = 0xFFD5;
constexpr size_t ROM_HEADER_ROM_SIZE = 0xFFD7;
constexpr size_t ROM_HEADER_REGION = 0xFFD9;
constexpr size_t ROM_HEADER_VERSION = 0xFFDB;
constexpr size_t ROM_HEADER_COMPLEMENT = 0xFFDC;
constexpr size_t ROM_HEADER_CHECKSUM = 0xFFDE;

// The titles that identify an image (without their space padding).
extern const char* const ROM_TITLE_SUPPORTED;  // "DONKEY KONG COUNTRY"
extern const char* const ROM_TITLE_DEMO;       // "VANTOR DEMO"
constexpr int ROM_REGION_NORTH_AMERICA = 1;

// What an internal header says of its image, as a writer chooses it; the
// checksum and its complement follow from the image.
struct RomIdentity {
    std::string title;  // up to 21 characters, padded with spaces
    uint8_t map_mode = 0x31;
    uint8_t rom_size = 0x0C;
    uint8_t region = ROM_REGION_NORTH_AMERICA;
    uint8_t version = 0;
};
// The image VANTOR reads, and the VANTOR demo.
RomIdentity rom_supported_identity();
RomIdentity rom_demo_identity();

// Writes `identity` into the internal header of `image` (header-less; made at
// least 0x10000 bytes long), then its correct checksum and complement. A
// title longer than 21 characters is cut.
void write_rom_internal_header(std::vector<uint8_t>& image, const RomIdentity& identity);

// The 16-bit sum of all bytes, the four checksum bytes counting as
// 00 00 FF FF.
uint16_t rom_computed_checksum(const uint8_t* image, size_t size);

enum class RomKind { Supported, Demo, Unknown };

// What the header and the checksum make of an image.
struct RomIdentification {
    RomKind kind = RomKind::Unknown;
    std::string title;  // the 21 title bytes as stored
    int map_mode = 0, rom_size = 0, region = 0, version = 0;
    unsigned stored_checksum = 0, stored_complement = 0, computed_checksum = 0;
    // Why the image is unknown, one phrase each; empty otherwise.
    std::vector<std::string> reasons;
};

// Identifies a header-less image; one too small to hold the header is
// unknown.
RomIdentification identify_rom_image(const uint8_t* image, size_t size);

// Identifies the image in a regular file: a file of exactly 0x400000 bytes
// as it is, one of 0x400200 (a copier header in front) from byte 0x200. False
// with `error` set when the file cannot be read or has any other size.
bool identify_rom_file(const std::string& path, RomIdentification* identity, std::string* error);

// The title as text: trailing spaces and NULs dropped, other bytes that are
// not printable ASCII shown as '?'; "(no title)" when nothing is left.
std::string rom_title_text(const RomIdentification& identity);
// One line naming the kind and what it was told by: title, region, version,
// the checksums stored and computed (the reasons for an unknown image are
// left to the question that follows it), e.g.
//   ROM image: supported: "DONKEY KONG COUNTRY", region 1 (North America), version 0 (1.0), checksum 0x1234 (computed 0x1234), complement 0xEDCB
std::string rom_identity_line(const RomIdentification& identity);
// The reasons of an unknown image as one phrase ("its title is not ... and
// its version is 1 (1.1), not 0 (1.0)"); empty for the others.
std::string rom_identity_reasons(const RomIdentification& identity);
// "1 (North America)", "7".
std::string rom_region_text(int region);
// "0 (1.0)".
std::string rom_version_text(int version);
