// Identifying an image by its internal header and checksum: fixture images
// with the header of the image VANTOR reads, the demo's header, and the ways
// an image can differ from them.
#include "rom/rom_identity.h"

#include "rom_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

using namespace vantor_fixture;

// Writes an internal header straight into the bytes, the checksum computed
// here by the rule itself: the sum of every byte, the four checksum bytes
// taken as 00 00 FF FF.
void stamp(std::vector<uint8_t>& image, const char* title, int region, int version) {
    // The title field is 21 bytes, padded with spaces, so a title may have at most 21 characters;
    // a longer one would run into the bytes set below.
    std::memset(image.data() + 0xFFC0, ' ', 21);
    std::memcpy(image.data() + 0xFFC0, title, std::strlen(title));
    image[0xFFD5] = 0x31;
    image[0xFFD7] = 0x0C;
    image[0xFFD9] = static_cast<uint8_t>(region);
    image[0xFFDB] = static_cast<uint8_t>(version);
    // These four bytes must be set before the sum is taken. They add 0xFF + 0xFF = 0x1FE, and so
    // does any checksum together with its complement, so writing the real values afterwards leaves
    // the sum of the image unchanged.
    image[0xFFDC] = 0x00;
    image[0xFFDD] = 0x00;
    image[0xFFDE] = 0xFF;
    image[0xFFDF] = 0xFF;
    // Even 4 MB of 0xFF bytes add up to about 1.07 billion, which fits in 32 bits; only the low 16
    // bits are kept.
    unsigned sum = 0;
    for (uint8_t b : image) sum += b;
    sum &= 0xFFFF;
    // The complement comes first, then the sum, each with its low byte first.
    image[0xFFDC] = static_cast<uint8_t>(~sum);
    image[0xFFDD] = static_cast<uint8_t>(~sum >> 8);
    image[0xFFDE] = static_cast<uint8_t>(sum);
    image[0xFFDF] = static_cast<uint8_t>(sum >> 8);
}

// Low byte first: the bytes 34 12 read as 0x1234. The shift binds tighter than the or.
unsigned stored_checksum(const std::vector<uint8_t>& image) { return image[0xFFDE] | image[0xFFDF] << 8; }

// The mask lets a caller pass ~sum, whose upper bits are all set, and still get four digits.
std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFF);
    return buf;
}

TEST(RomIdentity, KindsAndTheirReasons) {
    const std::vector<uint8_t> fixture = build_fixture_rom(make_fixture_content(3));
    // A case that ends with stamp() has a valid checksum, so only the stamped fields can make it
    // unsupported. A case that changes a byte afterwards leaves the stored checksum or its
    // complement stale.
    const struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        RomKind kind;
        const char* reason;  // a part of the reasons, or "" for none
    } cases[] = {
        {"the fixture as built", [](std::vector<uint8_t>&) {}, RomKind::Supported, ""},
        {"stamped here", [](std::vector<uint8_t>& i) { stamp(i, "DONKEY KONG COUNTRY", 1, 0); }, RomKind::Supported, ""},
        {"one byte changed after", [](std::vector<uint8_t>& i) { i[0x123456] ^= 0x40; }, RomKind::Unknown,
         "its stored checksum"},
        {"complement wrong", [](std::vector<uint8_t>& i) { i[0xFFDC] ^= 1; },
         RomKind::Unknown, "its checksum complement"},
        {"region 2", [](std::vector<uint8_t>& i) { stamp(i, "DONKEY KONG COUNTRY", 2, 0); }, RomKind::Unknown,
         "its region is 2 (Europe), not 1 (North America)"},
        {"version 1", [](std::vector<uint8_t>& i) { stamp(i, "DONKEY KONG COUNTRY", 1, 1); }, RomKind::Unknown,
         "its version is 1 (1.1), not 0 (1.0)"},
        {"another title", [](std::vector<uint8_t>& i) { stamp(i, "SOME OTHER GAME", 1, 0); }, RomKind::Unknown,
         "its title is not \"DONKEY KONG COUNTRY\""},
        {"all zeros", [](std::vector<uint8_t>& i) { std::fill(i.begin(), i.end(), 0); }, RomKind::Unknown,
         "its title is not"},
        {"the demo", [](std::vector<uint8_t>& i) { stamp(i, "VANTOR DEMO", 1, 0); }, RomKind::Demo, ""},
        {"the demo, changed after", [](std::vector<uint8_t>& i) { stamp(i, "VANTOR DEMO", 1, 0); i[5] ^= 1; },
         RomKind::Unknown, "its stored checksum"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh copy for each case, so that no change carries over into the next.
        std::vector<uint8_t> image = fixture;
        k.change(image);
        const RomIdentification id = identify_rom_image(image.data(), image.size());
        EXPECT_EQ(id.kind, k.kind);
        const std::string reasons = rom_identity_reasons(id);
        // With an empty reason there must be no reasons at all; otherwise the text only has to
        // contain the given part, and further reasons may stand beside it.
        if (*k.reason)
            EXPECT_NE(reasons.find(k.reason), std::string::npos) << reasons;
        else
            EXPECT_EQ(reasons, "");
        EXPECT_EQ(id.stored_checksum, stored_checksum(image));
        // The raw field with its padding. The explicit length keeps zero bytes, as in the all-zero
        // image, from ending the string early.
        EXPECT_EQ(id.title, std::string(reinterpret_cast<const char*>(image.data() + 0xFFC0), 21));
    }

    // The computed sum is the one the rule gives.
    std::vector<uint8_t> zeros(0x400000, 0);
    // The four checksum bytes count as 00 00 FF FF whatever the image holds, so an image of zeros
    // sums to 0xFF + 0xFF = 0x1FE.
    EXPECT_EQ(identify_rom_image(zeros.data(), zeros.size()).computed_checksum, 0x01FEu);
    std::vector<uint8_t> stamped = fixture;
    // Title, region and version match no known image here: the sum has to be right for an image
    // that is not recognised too.
    stamp(stamped, "ANY", 5, 9);
    EXPECT_EQ(identify_rom_image(stamped.data(), stamped.size()).computed_checksum, stored_checksum(stamped));
}

TEST(RomIdentity, WrittenHeaderMatchesTheRule) {
    std::vector<uint8_t> a = build_fixture_rom(make_fixture_content(5));
    std::vector<uint8_t> b = a;
    write_rom_internal_header(a, rom_demo_identity());
    stamp(b, "VANTOR DEMO", 1, 0);
    // Comparing whole images also catches a stray write outside the header.
    EXPECT_EQ(a, b);
}

TEST(RomIdentity, ReportLine) {
    std::vector<uint8_t> image = build_fixture_rom(make_fixture_content(3));
    const unsigned sum = stored_checksum(image);
    EXPECT_EQ(rom_identity_line(identify_rom_image(image.data(), image.size())),
              "ROM image: supported: \"DONKEY KONG COUNTRY\", region 1 (North America), version 0 (1.0), checksum " +
                  hex4(sum) + " (computed " + hex4(sum) + "), complement " + hex4(~sum));

    // The checksum is left as it was: 'D' (0x44) to 0x01 takes 67 off the sum and region 1 to 7
    // adds 6, so the stored value is now 61 too high, modulo 0x10000. That gives the third reason
    // expected below.
    image[0xFFC0] = 0x01;  // not printable
    image[0xFFD9] = 7;
    const RomIdentification unknown = identify_rom_image(image.data(), image.size());
    const std::string line = rom_identity_line(unknown);
    // rfind from position 0 can match only at the start, so this tests a prefix. An unprintable
    // title byte shows as '?', and region 7 has no name after it.
    EXPECT_EQ(line.rfind("ROM image: unknown: \"?ONKEY KONG COUNTRY\", region 7, ", 0), 0u) << line;
    // The reasons are the question's alone (they were once printed twice).
    EXPECT_EQ(line.find("because"), std::string::npos) << line;
    // Version and complement still match, so neither is listed; the last reason is joined with
    // "and".
    EXPECT_EQ(rom_identity_reasons(unknown).rfind("its title is not \"DONKEY KONG COUNTRY\", its region is 7, not 1 "
                                                  "(North America) and its stored checksum ",
                                                  0),
              0u)
        << rom_identity_reasons(unknown);

    std::vector<uint8_t> zeros(0x400000, 0);
    EXPECT_EQ(rom_title_text(identify_rom_image(zeros.data(), zeros.size())), "(no title)");
}

TEST(RomIdentity, FilesWithAndWithoutCopierHeader) {
    ScopedTempDir dir;
    std::vector<uint8_t> image = build_fixture_rom(make_fixture_content(3));
    stamp(image, "SOME OTHER GAME", 1, 0);
    ASSERT_TRUE(write_fixture_rom("plain.smc", image));
    ASSERT_TRUE(write_fixture_rom("headered.smc", image, true));
    // Both files must give the same result. If the copier header were not skipped, the title and
    // the sum would be read from shifted bytes.
    for (const char* name : {"plain.smc", "headered.smc"}) {
        SCOPED_TRACE(name);
        RomIdentification id;
        std::string error;
        // Success means that the file could be read as an image, not that it is a known one: the
        // kind is still Unknown.
        ASSERT_TRUE(identify_rom_file(name, &id, &error)) << error;
        EXPECT_EQ(id.kind, RomKind::Unknown);
        EXPECT_EQ(rom_title_text(id), "SOME OTHER GAME");
        EXPECT_EQ(id.computed_checksum, stored_checksum(image));
    }
    // Any size but the image's and the image's with one header is refused:
    // a longer file is no headered image.
    std::vector<unsigned char> longer(0x400300, 0);
    // The image sits where it would after a copier header of 0x200 bytes, with 0x100 bytes left
    // over at the end, so the size alone has to rule the file out.
    std::copy(image.begin(), image.end(), longer.begin() + 0x200);
    write_file("longer.smc", longer);
    write_file("short.smc", std::vector<unsigned char>(1000, 0));
    RomIdentification id;
    std::string error;
    // The error gives the actual size in decimal: 0x400300 is 4194304 + 768 = 4195072.
    for (const auto& k : {std::make_pair("short.smc", "1000 bytes"), std::make_pair("longer.smc", "4195072 bytes")}) {
        EXPECT_FALSE(identify_rom_file(k.first, &id, &error));
        EXPECT_NE(error.find(k.second), std::string::npos) << error;
    }
    // A file that can't be opened is reported by its name.
    EXPECT_FALSE(identify_rom_file("missing.smc", &id, &error));
    EXPECT_NE(error.find("missing.smc"), std::string::npos) << error;
}

}  // namespace
