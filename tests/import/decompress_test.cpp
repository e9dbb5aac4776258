// The graphics decoder: each command, the rules they rely on, and the bounds
// a wrong image can hit.
#include "import/converters.h"
#include "rom/rom_reader.h"

#include "import_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct DecodeCase {
    const char* what;
    std::vector<uint8_t> stream;    // the command stream after the 128-byte pair table
    std::vector<uint8_t> expected;
    bool ends;                      // the end byte is reached
};

// The pair table holds entry k = (2k, 2k + 1) so a pair's bytes name its offsets.
std::vector<uint8_t> pair_table() {
    std::vector<uint8_t> t(128);
    for (int i = 0; i < 128; ++i) t[i] = static_cast<uint8_t>(i);
    return t;
}

// Runs the decoder on a temporary file. The 0xEE placed in the output first shows that positions
// in back copies count from the block's own first byte and not from the start of the vector; it is
// dropped again before the result is compared.
std::vector<uint8_t> decode(const std::vector<uint8_t>& file, long block, bool* ended) {
    FILE* f = tmpfile();
    fwrite(file.data(), 1, file.size(), f);
    // The same stream is read next, and C requires a flush or a seek between writing and reading.
    fflush(f);
    RomReader rom(f);
    std::vector<uint8_t> out = {0xEE};  // output is appended to what is there
    *ended = decompress_gfx_block(rom, block, out);
    fclose(f);
    return std::vector<uint8_t>(out.begin() + 1, out.end());
}

// A command byte has its kind in the top two bits and a count or pair number in the low six. So
// 0x03 is a literal run of three, 0x44 a fill of four, 0x84 a back copy of four from a two-byte
// little-endian position, and 0xC5 pair 5, the bytes 10 and 11. A run cut short by the end of the
// image adds none of its bytes, but earlier output stays.
TEST(Decompress, CommandsAndBounds) {
    const std::vector<DecodeCase> cases = {
        {"end byte first", {0x00}, {}, true},
        {"literal run", {0x03, 0x11, 0x22, 0x33, 0x00}, {0x11, 0x22, 0x33}, true},
        {"fill", {0x44, 0xAA, 0x00}, {0xAA, 0xAA, 0xAA, 0xAA}, true},
        {"empty fill consumes its byte", {0x40, 0xAA, 0x01, 0xBB, 0x00}, {0xBB}, true},
        {"back copy from an absolute position", {0x02, 0x01, 0x02, 0x84, 0x00, 0x00, 0x00},
         {0x01, 0x02, 0x01, 0x02, 0x01, 0x02}, true},
        {"back copy repeats its own output", {0x03, 0x07, 0x01, 0x02, 0x86, 0x01, 0x00, 0x00},
         {0x07, 0x01, 0x02, 0x01, 0x02, 0x01, 0x02, 0x01, 0x02}, true},
        {"empty back copy consumes three bytes", {0x80, 0x05, 0x00, 0x01, 0xFF, 0x00}, {0xFF}, true},
        {"empty back copy from anywhere is no error", {0x80, 0xFF, 0xFF, 0x01, 0x42, 0x00}, {0x42}, true},
        {"pair reads the table", {0xC5, 0xC0, 0x00}, {10, 11, 0, 1}, true},
        {"back copy from an unwritten position stops", {0x01, 0xAA, 0x82, 0x01, 0x00, 0x01, 0xBB, 0x00}, {0xAA}, false},
        {"back copy from the last byte repeats it", {0x02, 0x0A, 0x0B, 0x84, 0x01, 0x00, 0x00}, {0x0A, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B}, true},
        {"image ends without an end byte", {0x02, 0x11, 0x22}, {0x11, 0x22}, false},
        {"literal run cut by the end of the image", {0x01, 0x33, 0x05, 0x11, 0x22}, {0x33}, false},
        {"fill byte cut by the end of the image", {0x45}, {}, false},
        {"copy position cut by the end of the image", {0x01, 0x33, 0x82, 0x00}, {0x33}, false},
    };
    for (const DecodeCase& c : cases) {
        // The pair table takes the first 128 bytes, so the block starts at offset 0 and its
        // commands at 128.
        std::vector<uint8_t> file = pair_table();
        file.insert(file.end(), c.stream.begin(), c.stream.end());
        bool ended = false;
        EXPECT_EQ(decode(file, 0, &ended), c.expected) << c.what;
        EXPECT_EQ(ended, c.ends) << c.what;
    }
}

TEST(Decompress, BlockReachingPastTheImageYieldsNothing) {
    // Block near the very end: its command stream lies outside the image.
    std::vector<uint8_t> file(16, 0xC1);
    // Starts as true so that the false expected below has to come from the decoder. With the block
    // at 8, the commands would begin at 136 in a file of 16 bytes.
    bool ended = true;
    EXPECT_TRUE(decode(file, 8, &ended).empty());
    EXPECT_FALSE(ended);
}

TEST(Decompress, FixtureEncoderRoundTripsWithAllFourCommands) {
    const auto content = vantor_fixture::make_fixture_content(3);
    for (int a : {0, 7, 13}) {
        const std::vector<uint8_t>& gfx = content.archetypes[a].gfx;
        std::vector<uint8_t> block = vantor_fixture::encode_gfx(gfx);
        // Walk the stream to see which commands the fixture uses.
        bool seen[4] = {};
        // Each step skips the command byte and its operands: n bytes for a literal run, one for a
        // fill, two for a back copy, none for a pair. A literal 0x03 thus moves on by four. The
        // walk stops only at a zero command, so the encoder has to write one.
        for (size_t p = 128; block[p] != 0;) {
            const unsigned x = block[p], kind = x >> 6, n = x & 0x3F;
            seen[kind] = true;
            p += 1 + (kind == 0 ? n : kind == 1 ? 1 : kind == 2 ? 2 : 0);
        }
        EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]) << "archetype " << a;
        bool ended = false;
        EXPECT_EQ(decode(block, 0, &ended), gfx) << "archetype " << a;
        EXPECT_TRUE(ended);
    }
}

TEST(ArchetypeSteps, FillTheirVectorsFromTheImage) {
    start_allegro_for_tests();
    install_headless();
    ScopedTempDir dir;
    const auto content = vantor_fixture::make_fixture_content(4);
    open_fixture_rom(vantor_fixture::build_fixture_rom(content));
    // Each tile takes 32 bytes of tilemap, so 18752 bytes are 586 tiles and 3904 are 122. Each
    // palette block is 256 bytes, which makes 1024 for the four blocks of archetype 1.
    const struct {
        int archetype;
        size_t gfx, pal, tis;
        int blocks;
    } cases[] = {{0, content.archetypes[0].gfx.size(), 256, 18752, 1},
                 {1, content.archetypes[1].gfx.size(), 1024, 13952, 4},
                 {12, 33952, 256, 3968, 1},
                 {13, content.archetypes[13].gfx.size(), 256, 3904, 1}};
    for (const auto& k : cases) {
        decompress_gfx_vector(fixture_rom(), k.archetype);
        EXPECT_EQ(extract_pallete_vector(fixture_rom(), k.archetype), k.blocks) << k.archetype;
        extract_tileset_vector(fixture_rom(), k.archetype);
        EXPECT_EQ(gfxdata.size(), k.gfx) << k.archetype;
        EXPECT_EQ(paldata.size(), k.pal) << k.archetype;
        EXPECT_EQ(tisdata.size(), k.tis) << k.archetype;
        // Archetype 12 is expected at a set length of 33952 bytes instead of the fixture's own, so
        // its graphics are checked by size only.
        if (k.archetype != 12) {
            EXPECT_EQ(gfxdata, content.archetypes[k.archetype].gfx);
        }
        EXPECT_EQ(std::vector<uint8_t>(tisdata.begin(), tisdata.end()), content.archetypes[k.archetype].tilemap);
        // The three vectors are globals shared by the steps; emptying them keeps one archetype's
        // data out of the next one's sizes.
        gfxdata.clear();
        paldata.clear();
        tisdata.clear();
    }
    close_rom_stream();
}

}  // namespace
