// Sprite images and collision data files.
#include "import/converters.h"

#include "base/functions.h"
#include "import_test_util.h"
#include "rom/import_ledger.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace vantor_fixture;

class Sprites : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        install_headless();
        for (const char* f : {"Resources", "Resources/Sprites", "Resources/Sprites/Collision Data"}) CreateFolder(f);
        content = make_fixture_content(8);
    }
    void TearDown() override { close_rom_stream(); }
    void save(const FixtureSprite& s) { save_sprite_data(fixture_rom(), false, s.number, 0x86F2, "0@"); }
    static std::string png_path(int n) { return "Resources/Sprites/0@" + int2hexstr(n, 4) + ".PNG"; }
    static std::string scd_path(int n) { return "Resources/Sprites/Collision Data/" + int2hexstr(n, 4) + ".SCD"; }

    ScopedTempDir dir;
    FixtureContent content;
};

TEST_F(Sprites, ImagesAndCollisionDataMatchTheFixture) {
    // Sprite 0 of the fixture: nA = 9, nB = 2, so sprite tile 8 is in the
    // incomplete last row (characters 32, 33, 36, 37), and its first sprite
    // tile sits at x 250, cut at the image's edge.
    ASSERT_EQ(content.sprites[0].nA, 9);
    ASSERT_EQ(content.sprites[0].nB, 2);
    ASSERT_EQ(content.sprites[0].positions[0], 250);
    open_fixture_rom(build_fixture_rom(content));
    for (const FixtureSprite& s : content.sprites) {
        SCOPED_TRACE(s.number);
        save(s);
        ASSERT_TRUE(png_is_rgba8(png_path(s.number)));
        const Png png = load_png_rgba(png_path(s.number));
        ASSERT_EQ(png.w, 256);
        ASSERT_EQ(png.h, 256);
        EXPECT_EQ(png.px, expected_sprite(content, s));
        EXPECT_EQ(read_file(scd_path(s.number)), std::vector<unsigned char>(s.collision.begin(), s.collision.end()));
    }
}

TEST_F(Sprites, GroupsBAndCOverlapAndPacking) {
    // Group A tile 8 of a 9-tile sprite uses characters 32, 33, 36 and 37;
    // group B's tiles come from StartGroupB, group C's from StartGroupC. Each
    // character is a solid colour index, so placement is seen directly.
    FixtureSprite& s = content.sprites[1];
    s.nA = 9;
    s.nB = 2;
    s.startB = 34;
    s.nC = 1;
    s.startC = 40;
    s.graphics.assign(32 * 42, 0);
    for (unsigned k = 0; k < 42; ++k) {
        const unsigned idx = 1 + k % 15;
        for (int j = 0; j < 8; ++j)
            for (int plane = 0; plane < 4; ++plane)
                s.graphics[32 * k + (plane >= 2 ? 16 : 0) + 2 * j + (plane & 1)] = ((idx >> plane) & 1) ? 0xFF : 0x00;
    }
    // Character 35 (group B tile 1) keeps colour 0 in its top-left 4x4.
    for (int j = 0; j < 4; ++j)
        for (int plane = 0; plane < 4; ++plane) s.graphics[32 * 35 + (plane >= 2 ? 16 : 0) + 2 * j + (plane & 1)] &= 0x0F;
    s.positions.assign(2 * 12, 0);
    auto place = [&](int t, int x, int y) {
        s.positions[2 * t] = static_cast<uint8_t>(x);
        s.positions[2 * t + 1] = static_cast<uint8_t>(y);
    };
    for (int t = 0; t < 8; ++t) place(t, 16 * t, 0);
    place(8, 0, 100);
    place(9, 40, 40);    // group B tile 0: character 34
    place(10, 44, 44);   // group B tile 1 overlaps it; its transparent corner clears
    place(11, 250, 250); // group C: character 40, cut to 6 x 6
    open_fixture_rom(build_fixture_rom(content));
    save(s);
    const Png png = load_png_rgba(png_path(s.number));
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.px, expected_sprite(content, s));

    auto colour_of_char = [&](unsigned k) {
        const unsigned idx = 1 + k % 15, at = 2 * (idx - 1);
        return rgba_of_stored(content.sprite_palette[at] | (content.sprite_palette[at + 1] << 8));
    };
    auto px = [&](int x, int y) { return png.px[256 * y + x]; };
    EXPECT_EQ(px(0, 100), colour_of_char(32));
    EXPECT_EQ(px(8, 100), colour_of_char(33));
    EXPECT_EQ(px(0, 108), colour_of_char(36));
    EXPECT_EQ(px(8, 108), colour_of_char(37));
    EXPECT_EQ(px(16 * 7, 8), colour_of_char(30));  // tile 7 of a full row: 14, 15, 30, 31
    EXPECT_EQ(px(41, 41), colour_of_char(34));
    EXPECT_EQ(px(45, 45), RGBA_MASK);                // cleared by the later tile
    EXPECT_EQ(px(49, 49), colour_of_char(35));
    EXPECT_EQ(px(255, 255), colour_of_char(40));
}

// A sprite without data gets no image, and the image an earlier import wrote
// for it goes (it once stayed and mixed with the new frames); the summary
// names the sprite.
TEST_F(Sprites, DataAtOffsetZeroGivesNoImageButItsCollisionData) {
    const FixtureSprite& s = content.sprites[2];
    open_fixture_rom(build_fixture_rom(content));
    save(s);
    ASSERT_TRUE(file_exists(png_path(s.number)));
    close_rom_stream();
    std::vector<uint8_t> image = build_fixture_rom(content);
    const size_t entry = 0x3BCC9C + static_cast<size_t>(s.number);
    image[entry] = 0x00;
    image[entry + 1] = 0x00;
    image[entry + 2] = 0xC0;  // $C0:0000 is file offset 0
    open_fixture_rom(image);
    import_reset_failures();
    save(s);
    EXPECT_FALSE(file_exists(png_path(s.number)));
    EXPECT_EQ(read_file(scd_path(s.number)), std::vector<unsigned char>(s.collision.begin(), s.collision.end()));
    EXPECT_EQ(import_warnings(),
              std::vector<std::string>{"Sprite 1930 has no picture in the image: no sprite image was written for it."});
    EXPECT_EQ(import_failed_count(), 0);
}

TEST_F(Sprites, PointersPastTheImageReadNothingOutsideIt) {
    // A wrong image: the sprite's data would start near the end of the file.
    const FixtureSprite& s = content.sprites[3];
    std::vector<uint8_t> image = build_fixture_rom(content);
    const size_t entry = 0x3BCC9C + static_cast<size_t>(s.number);
    image[entry] = 0xFC;
    image[entry + 1] = 0xFF;
    image[entry + 2] = 0xFF;  // $FF:FFFC: the header's last bytes lie past the end
    image[0x3FFFFC] = 40;     // 40 group A tiles, their data all outside the image
    open_fixture_rom(image);
    save(s);
    const Png png = load_png_rgba(png_path(s.number));
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.w, 256);
}

}  // namespace
