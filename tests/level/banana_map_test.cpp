// The banana map: group placement, drawing order and the frame wave.
#include "level_test_env.h"

#include "base/resources.h"
#include "level/classes.h"

#include <allegro.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

using Camera = std::unique_ptr<CCamera>;
using Cells = std::set<std::pair<int, int>>;

Cells bananas_of(const CBananaMap& m) {
    Cells out;
    for (int cx = 0; cx < m.columns(); ++cx)
        for (int cy = 0; cy < m.rows(); ++cy)
            if (m.banana_at(cx, cy)) out.insert({cx, cy});
    return out;
}

class BananaMapTest : public LevelTest {
protected:
    // A level 8 blocks wide and 16 high: 32 columns of 64 cells.
    FixtureLevel tall_level(std::vector<FixtureBanana> bananas) {
        FixtureLevel l;
        l.width = 8;
        l.height = 16;
        l.bananas = std::move(bananas);
        return l;
    }
};

TEST_F(BananaMapTest, GroupsArePlacedBottomUpAndAdded) {
    const FixtureGroup two_by_three{2, 3, {1, 1, 0, 0, 1, 1}};
    const FixtureGroup single{1, 1, {1}};
    const FixtureGroup column{1, 3, {1, 1, 1}};
    FixtureGroup sized{3, 5, {}};  // groups before 127 of different sizes
    write_level_resources(4, {}, {{2, two_by_three}, {3, single}, {4, column}, {100, sized}, {127, single}});

    struct Case {
        const char* what;
        std::vector<FixtureBanana> records;
        Cells want;
    } cases[] = {
        {"2x3 group", {{false, 2, 10, 20}}, {{10, 22}, {10, 21}, {11, 21}, {11, 20}}},
        {"overlap only adds", {{false, 2, 10, 20}, {false, 3, 10, 22}, {false, 3, 11, 22}},
         {{10, 22}, {10, 21}, {11, 21}, {11, 20}, {11, 22}}},
        {"wraps into the next column", {{false, 4, 0, 62}}, {{0, 62}, {0, 63}, {1, 0}}},
        {"group 127 at its own position", {{false, 127, 5, 5}}, {{5, 5}}},
        {"no records", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ws->clear_boxes();
        Camera cam(load(tall_level(c.records)));
        ASSERT_TRUE(cam);
        EXPECT_EQ(bananas_of(*cam->Banana_MAP), c.want);
        EXPECT_EQ(cam->Banana_MAP->groupset, 1);
        EXPECT_TRUE(ws->boxes().empty());
    }
}

TEST_F(BananaMapTest, PlacementModeOneIsReported) {
    write_level_resources(4, {}, {{3, {1, 1, {1}}}});
    Camera cam(load(tall_level({{true}, {false, 3, 7, 7}})));
    ASSERT_TRUE(cam);
    auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Banana placement mode 1 is not supported yet.");
    EXPECT_EQ(boxes[0].caption, "Level File Error");
    EXPECT_EQ(boxes[0].icon(), unsigned(MB_ICONWARNING));
}

// Damage inside one level gives at most one box per kind of fault, with the
// count and the first case; a group cut at the level's end gives none.
TEST_F(BananaMapTest, DamageIsReportedOncePerLevel) {
    const FixtureBanana mode1{true};
    const FixtureBanana single_at_7{false, 3, 7, 7};
    const FixtureBanana past_end{false, 5, 31, 62};  // 3 x 3 from the last column's last rows
    std::vector<FixtureBanana> many_mode1(48, mode1);
    many_mode1.push_back(single_at_7);
    struct Case {
        const char* what;
        std::vector<FixtureBanana> records;
        int damaged_tiles;
        std::vector<std::string> boxes;  // a text each box holds, in order
        Cells want;
        int cut;
    } cases[] = {
        {"48 records in mode 1", many_mode1, 0,
         {"Banana placement mode 1 is not supported yet.\n\n48 banana records of this level use it, from record 1 on"},
         {{7, 7}}, 0},
        {"mode 1 among others", {single_at_7, mode1, single_at_7, mode1, mode1}, 0,
         {"3 banana records of this level use it, from record 2 on"}, {{7, 7}}, 0},
        {"groups past the last cell", {past_end, past_end, single_at_7}, 0, {}, {{31, 62}, {31, 63}, {7, 7}}, 2},
        {"damaged tile images", {single_at_7}, 5,
         {"Resources/Tilesets/00/0001.PNG\n\n5 tile images of this level could not be loaded"}, {{7, 7}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_level_resources(8, {}, {{3, {1, 1, {1}}}, {5, {3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}}}});
        for (int t = 1; t <= c.damaged_tiles; ++t) write_file(tile_image_path(0, t), {1, 2, 3});
        ws->clear_boxes();
        Camera cam(load(tall_level(c.records)));
        ASSERT_TRUE(cam);
        EXPECT_EQ(bananas_of(*cam->Banana_MAP), c.want);
        EXPECT_EQ(cam->Banana_MAP->groups_cut, c.cut);
        if (c.cut) {
            EXPECT_EQ(cam->Banana_MAP->first_cut_x, 31);
            EXPECT_EQ(cam->Banana_MAP->first_cut_y, 62);
        }
        const auto boxes = ws->boxes();
        ASSERT_EQ(boxes.size(), c.boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) EXPECT_NE(boxes[i].text.find(c.boxes[i]), std::string::npos) << boxes[i].text;
    }
}

TEST_F(BananaMapTest, FramesFollowTheWaveAndCoverInOrder) {
    write_level_resources(4, {}, {{3, {1, 1, {1}}}});
    FixtureLevel l;
    l.width = l.height = 16;
    l.bananas = {{false, 3, 3, 4}, {false, 3, 4, 4}, {false, 3, 4, 5}};
    Camera cam(load(l));
    ASSERT_TRUE(cam);
    BITMAP* b = create_bitmap_ex(32, 256, 256);
    clear_to_color(b, 0);
    cam->Banana_MAP->Draw(0, 0, b);
    // Cell (3, 4): frame 7, its image's left column is mask-coloured (the
    // sprite is mirrored).
    EXPECT_EQ(pixel(b, 24, 33), 0u);
    EXPECT_EQ(pixel(b, 25, 33), fixture_banana_colour(7) & 0xFFFFFF);
    // Cell (4, 4) covers (3, 4)'s right half with frame 0, except its own
    // mask column; (4, 5) is drawn first in its column, so (4, 4) covers it.
    EXPECT_EQ(pixel(b, 32, 33), fixture_banana_colour(7) & 0xFFFFFF);
    EXPECT_EQ(pixel(b, 33, 33), fixture_banana_colour(0) & 0xFFFFFF);
    EXPECT_EQ(pixel(b, 33, 41), fixture_banana_colour(0) & 0xFFFFFF);
    EXPECT_EQ(pixel(b, 33, 48), fixture_banana_colour(1) & 0xFFFFFF);

    cam->Banana_MAP->global_bimg_counter = 3;  // frames move on with the phase
    cam->Banana_MAP->Draw(0, 0, b);
    EXPECT_EQ(pixel(b, 25, 33), fixture_banana_colour(2) & 0xFFFFFF);

    // A banana whose cell lies just left of and above the view still shows
    // the part that reaches into it.
    cam->Banana_MAP->global_bimg_counter = 0;
    clear_to_color(b, 0);
    cam->Banana_MAP->Draw(30, 36, b);
    EXPECT_EQ(pixel(b, 0, 0), fixture_banana_colour(7) & 0xFFFFFF);
    EXPECT_EQ(pixel(b, 3, 0), fixture_banana_colour(0) & 0xFFFFFF);  // (4, 4) from level x 33 on
    destroy_bitmap(b);
}

TEST_F(BananaMapTest, MissingGroupSetAndSpritesGiveOneMessageEach) {
    write_level_resources(4);
    remove("Resources/Banana Group Sets/DKC1.BGS");
    for (const char* f : {"Resources/Sprites/0@1928.PNG", "Resources/Sprites/0@1944.PNG"}) remove(f);
    FixtureLevel l;
    l.bananas = {{false, 3, 3, 4}, {false, 3, 5, 4}};
    Camera cam(load(l));
    ASSERT_TRUE(cam);
    EXPECT_TRUE(bananas_of(*cam->Banana_MAP).empty());
    auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Error loading a PNG image!");
    EXPECT_NE(boxes[0].text.find("Resources/Sprites/0@1928.PNG"), std::string::npos);
    EXPECT_EQ(boxes[1].text, "Could not open \"Resources/Banana Group Sets/DKC1.BGS\".");
}

}  // namespace
