/*
 * Reads, checks and writes the internal header of a ROM image. identify_rom_file() accepts a file
 * by its size, skips a copier header and hands the bytes to identify_rom_image(), which compares
 * the stored fields with the expected ones and collects a reason for each mismatch.
 * write_rom_internal_header() shares the title padding and the checksum routine with that check,
 * so both sides agree on what a correct header is. The text functions at the end turn the result
 * into lines for the user.
 */
#include "rom/rom_identity.h"

#include "base/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

const char* const ROM_TITLE_SUPPORTED = "DONKEY KONG COUNTRY";
const char* const ROM_TITLE_DEMO = "VANTOR DEMO";

namespace {

constexpr size_t IMAGE_SIZE = 0x400000;
constexpr size_t COPIER_HEADER = 0x200;

// Gives exactly 21 characters: "VANTOR DEMO" has 11 and gets 10 spaces. Identification compares
// all 21 stored bytes with this, so a title padded with NULs does not match.
std::string padded_title(const std::string& title) {
    std::string t = title.substr(0, ROM_HEADER_TITLE_LEN);
    t.resize(ROM_HEADER_TITLE_LEN, ' ');
    return t;
}

unsigned le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

std::string hex4(unsigned v) {
    char buf[8];
    // The mask keeps the text at six characters, which fit the buffer with their end byte.
    std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFF);
    return buf;
}

}  // namespace

std::string rom_region_text(int region) {
    switch (region) {
        case 0: return "0 (Japan)";
        case 1: return "1 (North America)";
        case 2: return "2 (Europe)";
        default: return std::to_string(region);
    }
}

std::string rom_version_text(int version) {
    return std::to_string(version) + " (1." + std::to_string(version) + ")";
}

// Only the title is set. The defaults of RomIdentity supply the region and version that
// identify_rom_image() asks of a supported image.
RomIdentity rom_supported_identity() {
    RomIdentity f;
    f.title = ROM_TITLE_SUPPORTED;
    return f;
}

RomIdentity rom_demo_identity() {
    RomIdentity f;
    f.title = ROM_TITLE_DEMO;
    return f;
}

uint16_t rom_computed_checksum(const uint8_t* image, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += image[i];
    if (size >= ROM_HEADER_CHECKSUM + 2) {
        // Takes the stored checksum bytes out and counts them as 00 00 FF FF, so the result does
        // not depend on what they hold. A correct pair adds the same amount: for 0x1234 and
        // 0xEDCB, 12 + ED and 34 + CB are FF each. An image too short for these fields gets the
        // plain sum.
        for (size_t i = ROM_HEADER_COMPLEMENT; i < ROM_HEADER_CHECKSUM + 2; ++i) sum -= image[i];
        sum += 0xFF + 0xFF;
    }
    return static_cast<uint16_t>(sum);
}

void write_rom_internal_header(std::vector<uint8_t>& image, const RomIdentity& fields) {
    if (image.size() < ROM_HEADER_CHECKSUM + 2) image.resize(ROM_HEADER_CHECKSUM + 2, 0);
    const std::string title = padded_title(fields.title);
    std::memcpy(image.data() + ROM_HEADER_AT, title.data(), ROM_HEADER_TITLE_LEN);
    image[ROM_HEADER_MAP_MODE] = fields.map_mode;
    image[ROM_HEADER_ROM_SIZE] = fields.rom_size;
    image[ROM_HEADER_REGION] = fields.region;
    image[ROM_HEADER_VERSION] = fields.version;
    // The title and the other fields must be in place by now, because they are part of the sum.
    // The four bytes written below are not, so storing them leaves the sum valid.
    const unsigned sum = rom_computed_checksum(image.data(), image.size());
    const unsigned complement = ~sum & 0xFFFF;
    image[ROM_HEADER_COMPLEMENT] = static_cast<uint8_t>(complement);
    image[ROM_HEADER_COMPLEMENT + 1] = static_cast<uint8_t>(complement >> 8);
    image[ROM_HEADER_CHECKSUM] = static_cast<uint8_t>(sum);
    image[ROM_HEADER_CHECKSUM + 1] = static_cast<uint8_t>(sum >> 8);
}

RomIdentification identify_rom_image(const uint8_t* image, size_t size) {
    RomIdentification id;
    // The kind stays Unknown, the title empty and the numbers 0.
    if (!image || size < ROM_HEADER_CHECKSUM + 2) {
        id.reasons.push_back("the image is too small to hold an internal header");
        return id;
    }
    id.title.assign(reinterpret_cast<const char*>(image + ROM_HEADER_AT), ROM_HEADER_TITLE_LEN);
    id.map_mode = image[ROM_HEADER_MAP_MODE];
    id.rom_size = image[ROM_HEADER_ROM_SIZE];
    id.region = image[ROM_HEADER_REGION];
    id.version = image[ROM_HEADER_VERSION];
    id.stored_complement = le16(image + ROM_HEADER_COMPLEMENT);
    id.stored_checksum = le16(image + ROM_HEADER_CHECKSUM);
    id.computed_checksum = rom_computed_checksum(image, size);

    // Kept apart from the other reasons because they apply to the demo as well, and otherwise come
    // last in the list.
    std::vector<std::string> checks;
    if (id.stored_checksum != id.computed_checksum)
        checks.push_back("its stored checksum " + hex4(id.stored_checksum) + " is not the computed " +
                         hex4(id.computed_checksum));
    // Compared with the stored checksum, not the computed one, so a wrong checksum with its own
    // matching complement gives one reason instead of two.
    if (id.stored_complement != (~id.stored_checksum & 0xFFFF))
        checks.push_back("its checksum complement " + hex4(id.stored_complement) + " does not match the checksum");

    // The demo title settles the question without a look at region or version, but a demo image
    // that fails a checksum test is Unknown.
    if (id.title == padded_title(ROM_TITLE_DEMO)) {
        id.reasons = checks;
        id.kind = checks.empty() ? RomKind::Demo : RomKind::Unknown;
        return id;
    }
    // Every mismatch is collected, not just the first. The map mode and ROM size are recorded but
    // have no say in the kind.
    if (id.title != padded_title(ROM_TITLE_SUPPORTED))
        id.reasons.push_back(std::string("its title is not \"") + ROM_TITLE_SUPPORTED + "\"");
    if (id.region != ROM_REGION_NORTH_AMERICA)
        id.reasons.push_back("its region is " + rom_region_text(id.region) + ", not 1 (North America)");
    if (id.version != 0) id.reasons.push_back("its version is " + rom_version_text(id.version) + ", not 0 (1.0)");
    id.reasons.insert(id.reasons.end(), checks.begin(), checks.end());
    id.kind = id.reasons.empty() ? RomKind::Supported : RomKind::Unknown;
    return id;
}

// `error` may be null, `identity` may not; it is written only on success.
bool identify_rom_file(const std::string& path, RomIdentification* identity, std::string* error) {
    FILE* f = fopen_regular_file(path, "rb");
    if (!f) {
        if (errno == EINVAL) {
            if (error) *error = "\"" + path + "\" is not a regular file";
            return false;
        }
        if (error) *error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
    // Stays -1 when the seek fails, which matches neither size below, so such a file is refused
    // too.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size != static_cast<long>(IMAGE_SIZE) && size != static_cast<long>(IMAGE_SIZE + COPIER_HEADER)) {
        if (error)
            *error = "\"" + path + "\" is " + std::to_string(size < 0 ? 0 : size) +
                     " bytes long, not a ROM image of 4194304 bytes (or 4194816 with a copier header)";
        return false;
    }
    std::vector<uint8_t> image(IMAGE_SIZE);
    // Skipping the copier header makes the header offsets, such as 0xFFC0, hold for both file
    // sizes.
    const long at = size == static_cast<long>(IMAGE_SIZE) ? 0 : static_cast<long>(COPIER_HEADER);
    if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(image.data(), 1, image.size(), f) != image.size()) {
        if (error) *error = "cannot read \"" + path + "\"";
        return false;
    }
    *identity = identify_rom_image(image.data(), image.size());
    return true;
}

std::string rom_title_text(const RomIdentification& identity) {
    std::string t = identity.title;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
    // Runs after the trimming, as trailing NULs would otherwise turn into '?' and stay. A NUL
    // inside the title does become '?'.
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return t.empty() ? "(no title)" : t;
}

std::string rom_identity_line(const RomIdentification& identity) {
    std::string line = "ROM image: ";
    switch (identity.kind) {
        case RomKind::Supported: line += "supported"; break;
        case RomKind::Demo: line += "the VANTOR demo"; break;
        case RomKind::Unknown: line += "unknown"; break;
    }
    const std::string title = rom_title_text(identity);
    line += title == "(no title)" ? ": no title" : ": \"" + title + "\"";
    line += ", region " + rom_region_text(identity.region) + ", version " + rom_version_text(identity.version) +
            ", checksum " + hex4(identity.stored_checksum) + " (computed " + hex4(identity.computed_checksum) +
            "), complement " + hex4(identity.stored_complement);
    // The reasons for an unknown image are the question's to give, once.
    return line;
}

std::string rom_identity_reasons(const RomIdentification& identity) {
    std::string text;
    for (size_t i = 0; i < identity.reasons.size(); ++i) {
        // Three reasons read "a, b and c": a comma goes before each but the last, which gets
        // "and".
        if (i) text += i + 1 == identity.reasons.size() ? " and " : ", ";
        text += identity.reasons[i];
    }
    return text;
}
