// Colour conversion and the tile images: every flip and sub-palette against
// the pixels put in, the archetype adjustments, and characters without
// graphics.
#include "import/converters.h"

#include "rom/import_ledger.h"

#include "base/functions.h"
#include "base/resources.h"
#include "import_test_util.h"
#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

using vantor_fixture::FixtureContent;

class TileImages : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        install_headless();
        CreateFolder("Resources");
        CreateFolder("Resources/Tilesets");
    }
    void TearDown() override {
        gfxdata.clear();
        paldata.clear();
        tisdata.clear();
    }
    // Loads the content of `a` into the vectors and writes its images.
    void generate(const FixtureContent& c, int a, uint16_t palette_address) {
        gfxdata = c.archetypes[a].gfx;
        paldata = c.palette_blocks.at(palette_address);
        tisdata = c.archetypes[a].tilemap;
        tileset_gentiles_vectordata(a);
    }
    std::string tile_path(int a, int n) { return "Resources/Tilesets/" + int2hexstr(a, 2) + "/" + int2string(n, 4) + ".PNG"; }
    ScopedTempDir dir;
};

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

void add_entry(std::vector<uint8_t>& map, unsigned e) {
    map.push_back(static_cast<uint8_t>(e));
    map.push_back(static_cast<uint8_t>(e >> 8));
}

TEST(ColourConversion, StoredColoursBecomeOpaqueEngineColours) {
    start_allegro_for_tests();
    const struct {
        unsigned stored;
        int r, g, b;
    } cases[] = {{0x7FFF, 248, 248, 248}, {0x001F, 248, 0, 0}, {0x03E0, 0, 248, 0},
                 {0x7C00, 0, 0, 248},     {0x8000, 0, 0, 0},   {0x0421, 8, 8, 8}};
    for (const auto& c : cases) {
        const int p = static_cast<int>(snes_colour_to_engine(c.stored));
        EXPECT_EQ(getr32(p), c.r) << std::hex << c.stored;
        EXPECT_EQ(getg32(p), c.g) << std::hex << c.stored;
        EXPECT_EQ(getb32(p), c.b) << std::hex << c.stored;
        EXPECT_EQ(geta32(p), 255) << std::hex << c.stored;
    }
    const int mask = static_cast<int>(mask_colour());
    EXPECT_EQ(mask, MASK_COLOR_32);
    EXPECT_EQ(geta32(mask), 0);

    // Colour 0 of each sub-palette and everything past the first 128 are
    // transparent whatever is stored.
    std::vector<uint8_t> pal(256, 0xFF);
    uint32_t table[256];
    build_tile_colour_table(pal, table);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i] == mask_colour(), i % 16 == 0 || i >= 128) << i;
}

TEST_F(TileImages, EveryFlipAndPaletteMatchesTheCharacterPixels) {
    FixtureContent c;
    c.archetypes[2].gfx = random_bytes(32 * 20, 7);
    c.palette_blocks[0xA2DC] = random_bytes(256, 9);
    // Tile 0: the 16 entries cover flips 0-3 and sub-palettes 0-7, with
    // priority set on some. Tile 1: a character without graphics and the
    // all-zero character 19.
    std::fill(c.archetypes[2].gfx.begin() + 32 * 19, c.archetypes[2].gfx.end(), 0);
    for (int e = 0; e < 16; ++e) add_entry(c.archetypes[2].tilemap, (e + 1) | (e % 8) << 10 | (e / 4) << 14 | (e & 1) << 13);
    for (int e = 0; e < 16; ++e) add_entry(c.archetypes[2].tilemap, e % 2 ? 19 | 5 << 10 : 500);
    generate(c, 2, 0xA2DC);

    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(png_is_rgba8(tile_path(2, n)));
        const Png png = load_png_rgba(tile_path(2, n));
        ASSERT_EQ(png.w, 32);
        ASSERT_EQ(png.h, 32);
        EXPECT_EQ(png.px, expected_tile(c, 2, n)) << "tile " << n;
    }
    const Png blank = load_png_rgba(tile_path(2, 1));
    for (uint32_t p : blank.px) EXPECT_EQ(p, RGBA_MASK);
    EXPECT_FALSE(file_exists(tile_path(2, 2)));

    // Flip 1 puts column 0 of the character at column 7; flip 2 puts row 0
    // at row 7 (entries 4 and 8 of tile 0 sit at (0,1) and (0,2) of the grid).
    const Png tile = load_png_rgba(tile_path(2, 0));
    FixtureContent unflipped = c;
    unflipped.archetypes[2].tilemap.assign(32, 0);
    for (int e = 0; e < 16; ++e) {
        const unsigned v = (e + 1) | (e % 8) << 10;
        unflipped.archetypes[2].tilemap[2 * e] = static_cast<uint8_t>(v);
        unflipped.archetypes[2].tilemap[2 * e + 1] = static_cast<uint8_t>(v >> 8);
    }
    const std::vector<uint32_t> ref = expected_tile(unflipped, 2, 0);
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(tile.px[32 * (8 + j) + 7], ref[32 * (8 + j) + 0]);      // entry 4: flip 1
        EXPECT_EQ(tile.px[32 * (16 + 7) + j], ref[32 * 16 + j]);          // entry 8: flip 2
    }
}

// Tiles of one definition are encoded once: every one of them still gets
// its own file, with its picture, and is counted.
TEST_F(TileImages, TilesOfOneDefinitionEachGetTheirFile) {
    FixtureContent c;
    c.archetypes[2].gfx = random_bytes(32 * 64, 21);
    c.palette_blocks[0xA2DC] = random_bytes(256, 23);
    const int definition_of[] = {0, 1, 0, 0, 2, 1, 0};
    for (int d : definition_of)
        for (int e = 0; e < 16; ++e) add_entry(c.archetypes[2].tilemap, (3 * e + d) % 64 | d << 10 | (d & 3) << 14);
    import_reset_failures();
    generate(c, 2, 0xA2DC);
    EXPECT_EQ(import_written_count(ImportFileKind::Tile), 7);
    EXPECT_EQ(import_failed_count(), 0);
    for (int n = 0; n < 7; ++n) {
        ASSERT_TRUE(file_exists(tile_path(2, n))) << n;
        EXPECT_EQ(load_png_rgba(tile_path(2, n)).px, expected_tile(c, 2, n)) << "tile " << n;
        EXPECT_EQ(read_file(tile_path(2, n)), read_file(tile_path(2, definition_of[n] == 0 ? 0 : definition_of[n] == 1 ? 1 : 4)));
    }
    EXPECT_NE(read_file(tile_path(2, 0)), read_file(tile_path(2, 1)));
}

TEST_F(TileImages, ArchetypeAdjustmentsOfCharacterNumbers) {
    // Characters are told apart by their pixels: each is random.
    FixtureContent c;
    c.archetypes[6].gfx = random_bytes(32 * 860, 11);
    c.archetypes[7].gfx = c.archetypes[6].gfx;
    c.palette_blocks[0xB3A3] = random_bytes(256, 13);
    c.palette_blocks[0x9B1C] = c.palette_blocks[0xB3A3];
    const struct {
        int archetype;
        unsigned stored;
        int drawn;  // character drawn, -1 for none
    } cases[] = {{6, 0, 0}, {6, 277, 0}, {6, 278, 1}, {6, 1000, 723}, {6, 100, -1},
                 {7, 852, 852}, {7, 853, 0}, {7, 1023, 0}, {7, 5, 5}};
    for (const auto& k : cases) {
        FixtureContent one = c;
        for (int e = 0; e < 16; ++e) add_entry(one.archetypes[k.archetype].tilemap, k.stored | 3 << 10);
        generate(one, k.archetype, k.archetype == 6 ? 0xB3A3 : 0x9B1C);
        const Png png = load_png_rgba(tile_path(k.archetype, 0));
        ASSERT_TRUE(png.ok());
        // The expectation, drawn from the adjusted number in an archetype
        // without adjustments.
        FixtureContent plain = c;
        plain.archetypes[2].gfx = c.archetypes[6].gfx;
        plain.palette_blocks[0xA2DC] = c.palette_blocks.at(0xB3A3);
        for (int e = 0; e < 16; ++e) add_entry(plain.archetypes[2].tilemap, (k.drawn < 0 ? 1023 : k.drawn) | 3 << 10);
        EXPECT_EQ(png.px, expected_tile(plain, 2, 0)) << k.archetype << ":" << k.stored;
    }
}

}  // namespace
