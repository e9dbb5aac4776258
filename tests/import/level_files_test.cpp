// The level, banana group set and physmap writers against what the fixture
// put in, byte for byte, and the rules with their own edge cases.
#include "level/level_data.h"
#include "level/level_files.h"
#include "level/level_generator.h"
#include "level/physmap_writer.h"

#include "base/functions.h"
#include "base/variables.h"
#include "bfar/BFAR.h"
#include "rom/import_ledger.h"
#include "rom/level_limits.h"
#include "rom/rom_tables.h"
#include "import_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace vantor_fixture;

class LevelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        ws = install_headless();
        for (const char* f : {"Resources", "Resources/Levels", "Resources/Banana Group Sets", "Resources/Physmaps"})
            CreateFolder(f);
        content = make_fixture_content(5);
    }
    void TearDown() override { close_rom_stream(); }
    void open(const FixtureContent& c) { open_fixture_rom(build_fixture_rom(c)); }
    FixtureLevel& level(int id) {
        for (auto& l : content.levels)
            if (l.id == id) return l;
        throw std::logic_error("no such level");
    }

    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
    FixtureContent content;
};

std::string level_path(int id) { return "Resources/Levels/" + int2hexstr(id, 2) + ".CDL"; }

TEST_F(LevelFiles, AllFortyFourLevelsAreWrittenExactly) {
    // Names ending in 0xD2 and in 0xE1-0xFA, a 0xA1 inside a name, negative
    // camera x, both block layouts and sizes that need rounding all occur in
    // the fixture's levels; make sure of the ones that matter most.
    level(0x16).name = {'J', 0xA1, 'n', 0xE7};
    level(0x0C).name = {'V', 'i', 'n', 'e', 0xD2};
    level(0x16).cam_x = -37;
    open(content);
    EXPECT_TRUE(Generate_Levels_DKC1(fixture_rom()).empty());
    EXPECT_TRUE(ws->boxes().empty());
    for (const FixtureLevel& l : content.levels) {
        SCOPED_TRACE(level_path(l.id));
        EXPECT_EQ(read_file(level_path(l.id)), expected_level_file(l));
    }
    EXPECT_EQ(read_level_name(fixture_rom(), 0x16), std::string("J\xA1ng"));
    EXPECT_EQ(read_level_name(fixture_rom(), 0x0C), "VineR");
}

TEST_F(LevelFiles, BlockLayoutsRoundAsTheGameStoresThem) {
    const struct {
        int id;  // archetype 0 (columns) or 5 (rows)
        int size;
        int width, height;
    } cases[] = {{0x16, 0x1F0, 16, 16}, {0x16, 0x200, 16, 16}, {0x16, 0x201, 17, 16},
                 {0xBF, 0x1C0, 64, 3},  {0xBF, 0x180, 64, 3},  {0xBF, 0x17F, 64, 2}};
    for (const auto& k : cases) {
        FixtureContent c = content;
        for (auto& l : c.levels)
            if (l.id == k.id) {
                l.size = k.size;
                l.blocks.clear();
                for (int b = 0; b < level_block_count(l, fixture_archetype_of(l.id)); ++b)
                    l.blocks.push_back(static_cast<uint16_t>(0x4000 * (b % 4) + b));
            }
        open(c);
        EXPECT_TRUE(build_level_file(fixture_rom(), k.id).empty());
        BFAR_enable();
        ASSERT_TRUE(BFAR_open(level_path(k.id).c_str(), 0, true));
        BFAR_switch(0);
        EXPECT_EQ(BFAR_get_str(8), "ZEPHO");
        BFAR_get_int(16), BFAR_get_int(4), BFAR_get_str(8), BFAR_get_str(8), BFAR_get_int(8);
        BFAR_get_int(7), BFAR_get_int(7);
        for (int s = 0; s < 4; ++s) BFAR_get_str(8);
        BFAR_get_int(2), BFAR_get_int(7), BFAR_get_int(16), BFAR_get_int(16);
        EXPECT_EQ(BFAR_get_int(12), static_cast<unsigned long>(k.width)) << std::hex << k.size;
        EXPECT_EQ(BFAR_get_int(12), static_cast<unsigned long>(k.height)) << std::hex << k.size;
        BFAR_close(0);
        BFAR_disable();
        for (const auto& l : c.levels)
            if (l.id == k.id) {
                EXPECT_EQ(read_file(level_path(k.id)), expected_level_file(l));
            }
    }
}

TEST_F(LevelFiles, MusicTrackAndBananaListEnd) {
    // A ROM banana record whose first byte is 1 is written with group 0,
    // which ends the list for a reader; the writer goes on.
    level(0x27).bananas = {{0x04, 0x10, 0x20, 0x00}, {0x01, 0x00, 0x00, 0x00}, {0x06, 0x00, 0x00, 0x00}};
    level(0x0D).bananas.clear();
    open(content);
    EXPECT_TRUE(build_level_file(fixture_rom(), 0x27).empty());
    EXPECT_TRUE(build_level_file(fixture_rom(), 0x0D).empty());
    EXPECT_EQ(read_file(level_path(0x27)), expected_level_file(level(0x27)));
    EXPECT_EQ(read_file(level_path(0x0D)), expected_level_file(level(0x0D)));
    // Level 0x27 is of archetype 2 but plays track 9 (its expected file
    // says so); every other level plays its archetype's track.
    EXPECT_EQ(fixture_archetype_of(0x27), 2);
}

TEST_F(LevelFiles, ABananaListIsCutAtItsBoundWithAWarning) {
    // Two lists placed in free space of the image: one record more than the
    // bound, and exactly the bound.
    const std::array<uint8_t, 4> record = {0x04, 0x10, 0x20, 0x00};
    std::vector<uint8_t> image = build_fixture_rom(content);
    const struct { int id; long offset; int records; } lists[] = {{0x16, 0x8000, MAX_BANANA_RECORDS + 1},
                                                                   {0x0C, 0xC010, MAX_BANANA_RECORDS}};
    for (const auto& l : lists) {
        const long list_index = image[0x38B41D + l.id];
        image[size_t(0x38C0E1 + 2 * list_index)] = uint8_t(l.offset);
        image[size_t(0x38C0E1 + 2 * list_index + 1)] = uint8_t(l.offset >> 8);
        for (int i = 0; i <= l.records; ++i)
            for (int k = 0; k < 4; ++k) image[size_t(0x38C0E1 + l.offset + 4 * i + k)] = i < l.records ? record[k] : 0;
        level(l.id).bananas.assign(size_t(MAX_BANANA_RECORDS), record);
    }
    open_fixture_rom(image);
    import_reset_failures();
    for (const auto& l : lists) {
        EXPECT_TRUE(build_level_file(fixture_rom(), l.id).empty());
        EXPECT_EQ(read_file(level_path(l.id)), expected_level_file(level(l.id))) << l.id;
    }
    EXPECT_EQ(import_warnings(), std::vector<std::string>{"The banana list of level 16 had more than 4096 records "
                                                          "and was cut after 4096."});
    EXPECT_EQ(import_failed_count(), 0);
    EXPECT_TRUE(ws->boxes().empty());
}

// What the writer writes, the loader reads back: an empty level (its banana
// fields one bit wide) and a level wider than the player shows, cut to the
// largest it shows and named in the summary.
TEST_F(LevelFiles, EveryWrittenLevelLoadsBack) {
    const struct {
        int id, size;  // 0xBF: rows of 64 blocks; 0x16: columns of 16
        int width, height;
        const char* warning;
    } cases[] = {{0xBF, 0x40, 64, 0, ""},
                 {0x16, 0x20, 1, 16, ""},
                 {0x16, 2047 * 32, 2047, 16, ""},
                 {0x16, 2055 * 32, 2047, 16,
                  "Level 16 (2055 x 16 blocks) is larger than the player can show (2047 blocks in either "
                  "direction); it was cut to 2047."}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        // The wide levels' sizes go into the image's level record only: the
        // fixture has no room for their blocks, and the writer reads on.
        FixtureContent c = content;
        for (auto& l : c.levels)
            if (l.id == k.id) {
                l.size = k.size < 0x1000 ? k.size : 0x200;
                l.bananas = {{0x04, 0x00, 0x00, 0x00}, {0x06, 0x00, 0x00, 0x00}, {0x08, 0x00, 0x00, 0x00}};
            }
        std::vector<uint8_t> image = build_fixture_rom(c);
        if (k.size >= 0x1000) {
            const long at = LEVEL_RECORD_BASE + (image[size_t(LEVEL_RECORD_POINTERS + 2 * k.id)] |
                                                 image[size_t(LEVEL_RECORD_POINTERS + 2 * k.id + 1)] << 8);
            // The level starts at its area's start: its end still fits in
            // the record's 16 bits.
            const unsigned w1 = unsigned(k.size) - 256;
            const uint8_t record[4] = {0, 0, uint8_t(w1), uint8_t(w1 >> 8)};
            std::copy(record, record + 4, image.begin() + at);
        }
        open_fixture_rom(image);
        import_reset_failures();
        EXPECT_TRUE(build_level_file(fixture_rom(), k.id).empty());
        for (const auto& l : c.levels)
            if (l.id == k.id && k.width < 100) {
                EXPECT_EQ(read_file(level_path(k.id)), expected_level_file(l));
            }
        LevelData d;
        LevelLoadError error;
        ASSERT_TRUE(load_level_data(level_path(k.id), &d, &error)) << error.notice.text;
        EXPECT_EQ(d.width, k.width);
        EXPECT_EQ(d.height, k.height);
        EXPECT_EQ(import_warnings(), *k.warning ? std::vector<std::string>{k.warning} : std::vector<std::string>{});
        close_rom_stream();
    }
}

TEST_F(LevelFiles, NameWithoutEndByteStopsAtTheBound) {
    // The last name of the table is followed by zero bytes, none of them an
    // end byte.
    content.levels.back().name = {'A', 'B', 'C'};
    open(content);
    const std::string name = read_level_name(fixture_rom(), content.levels.back().id);
    EXPECT_EQ(static_cast<int>(name.size()), LEVEL_NAME_MAX);
    EXPECT_EQ(name.substr(0, 3), "ABC");
}

TEST_F(LevelFiles, ArchetypeTableAndItsErrors) {
    Notices notes;
    for (int i = 0; i < NUM_LEVELS; ++i)
        EXPECT_EQ(GET_ARCHETYPE_DKC1(level_id_numbers[i], &notes), fixture_archetype_of(level_id_numbers[i])) << i;
    const struct {
        int id, archetype;
    } spots[] = {{0x00, 0}, {0x0B, 1}, {0x11, 1}, {0x5F, 0}, {0x9C, 1}, {0xBD, 2}, {0xE5, 13}, {0x68, 12}, {0x65, 11}};
    for (const auto& s : spots) EXPECT_EQ(GET_ARCHETYPE_DKC1(s.id, &notes), s.archetype) << std::hex << s.id;
    EXPECT_TRUE(notes.empty());

    const struct {
        int id;
        const char* text;
    } errors[] = {{0x5E, "Unknown arcetype for \"Ending Credits\"."},
                  {0x46, "Unable to identify arcetype!?"},
                  {0x64, "Unable to identify arcetype!?"},
                  {0xE6, "Unable to identify arcetype!?"}};
    for (const auto& e : errors) {
        Notices boxes;
        EXPECT_EQ(GET_ARCHETYPE_DKC1(e.id, &boxes), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, e.text);
        EXPECT_EQ(boxes[0].caption, "DKC1 Archetype Error");
        EXPECT_EQ(boxes[0].style, unsigned(MB_OK | MB_ICONERROR));
    }
}

TEST_F(LevelFiles, BananaGroupSetBitOrders) {
    content.groups[1] = {3, 3, {0x01, 0x01}};     // 9 cells: a whole byte and one bit
    content.groups[2] = {2, 4, {0xA5}};           // exactly one byte
    content.groups[3] = {0, 5, {}};               // no cells
    content.groups[4] = {5, 0, {}};
    open(content);
    save_banana_maps_file(fixture_rom());
    const auto bgs = read_file("Resources/Banana Group Sets/DKC1.BGS");
    EXPECT_EQ(bgs, expected_bgs(content));
    // Group 1: 3, 3, then cell byte 0x01 from bit 0 (1 0 0 0 0 0 0 0) and
    // bit 0 of the next byte; group 2 follows at once.
    ASSERT_GE(bgs.size(), 8u);
    EXPECT_EQ(bgs[0], 0x03);
    EXPECT_EQ(bgs[1], 0x03);
    EXPECT_EQ(bgs[2], 0x80);
    EXPECT_EQ(bgs[3], 0x81);  // the ninth cell, then group 2's columns (2) start
}

TEST_F(LevelFiles, PhysmapsHoldTwoBytesPerTileFromTileOne) {
    content.physics[2] = 0x85;
    content.physics[3] = 0x03;
    open(content);
    for (int a = 0; a < 14; ++a) extract_physmap_file(fixture_rom(), a);
    for (int a = 0; a < 14; ++a)
        EXPECT_EQ(read_file("Resources/Physmaps/" + int2hexstr(a, 2) + ".APM"), expected_physmap(content, a)) << a;
    const auto first = read_file("Resources/Physmaps/00.APM");
    EXPECT_EQ(first.size(), 1170u);
    EXPECT_EQ(first[0], 0x85);
    EXPECT_EQ(first[1], 0x03);
    EXPECT_EQ(read_file("Resources/Physmaps/0A.APM").size(), 254u);
}

}  // namespace
