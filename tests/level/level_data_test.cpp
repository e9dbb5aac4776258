// A level's data read apart from its drawing: every field it holds, and what
// loading says about files that are missing, with no box shown.
#include "level_test_env.h"

#include "base/resources.h"
#include "level/classes.h"
#include "level/level_data.h"
#include "level/level_loader.h"
#include "platform/window_headless.h"

#include <memory>

namespace {

class LevelDataTest : public LevelTest {};

TEST_F(LevelDataTest, HoldsWhatTheFilesSay) {
    write_level_resources(6, {{1, {0x85, 0x03}}, {5, {0x10, 0x7F}}}, {{3, {2, 1, {1, 1}}}});
    FixtureLevel l;
    l.name = "Mill Race";
    l.music_type = 1;
    l.music_track = 5;
    l.start_x = 40;
    l.start_y = 12;
    l.width = 9;
    l.height = 5;
    for (int f = 0; f < 4; ++f) block_at(l, f, 1) = {f, f + 1};
    block_at(l, 8, 4) = {3, 5};
    l.bananas = {{false, 3, 4, 6}};
    write_level_file(level_path(0x16), l);

    LevelData d;
    LevelLoadError error;
    ASSERT_TRUE(load_level_data(level_path(0x16), &d, &error)) << error.notice.text;
    EXPECT_EQ(d.header.level_name, "Mill Race");
    EXPECT_EQ(d.header.level_archetype, 0);
    EXPECT_EQ(d.music_file(), music_file_path(1, 5));
    EXPECT_EQ(d.camera_x, 40);
    EXPECT_EQ(d.camera_y, 12);
    EXPECT_EQ(d.width, 9);
    EXPECT_EQ(d.height, 5);
    ASSERT_EQ(d.blocks.size(), 45u);
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(d.block(f, 1).tile, f + 1);
        EXPECT_EQ(d.block(f, 1).flip, f);
        EXPECT_EQ(d.block(f, 1).hflip(), (f & 1) != 0);
        EXPECT_EQ(d.block(f, 1).vflip(), (f & 2) != 0);
    }
    EXPECT_EQ(d.block(8, 4).tile, 5);
    EXPECT_EQ(d.block(8, 4).flip, 3);
    EXPECT_EQ(d.block(0, 0).tile, 0);

    EXPECT_EQ(d.tile_count, 6);
    EXPECT_TRUE(d.physics_known);
    ASSERT_EQ(d.physics.size(), 6u);
    EXPECT_EQ(d.physics[1][0], 0x85);
    EXPECT_EQ(d.physics[1][1], 0x03);
    EXPECT_EQ(d.physics[5][1], 0x7F);
    EXPECT_EQ(d.physics[0][0], 0);

    // Group 3 is two cells across, one down, placed at cell (4, 6).
    EXPECT_EQ(d.banana_group_set, 1);
    EXPECT_EQ(d.banana_columns(), 36);
    EXPECT_EQ(d.banana_rows(), 20);
    int cells = 0;
    for (uint8_t c : d.banana_cells) cells += c;
    EXPECT_EQ(cells, 2);
    EXPECT_TRUE(d.banana_at(4, 6));
    EXPECT_TRUE(d.banana_at(5, 6));
    EXPECT_FALSE(d.banana_at(-1, 0));
    EXPECT_TRUE(d.notes.empty());

    // The camera built from the data holds the same.
    std::unique_ptr<CCamera> cam(load(l));
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->x, 40 * 256);
    EXPECT_EQ(cam->Layer_MG0->blockmap->blocks[8 * 5 + 4].ntile, 5);
    EXPECT_EQ(cam->Layer_MG0->tileset->tiles[1].phys[0], 0x85);
    EXPECT_TRUE(cam->Banana_MAP->banana_at(5, 6));
    EXPECT_TRUE(ws->boxes().empty());
}

// A missing physmap or group set leaves the level usable: each is a note with
// the box it gives when the level is built, none shown while reading. The
// summary of a listing reads no more than the header and the size.
TEST_F(LevelDataTest, MissingCompanionFilesAreNotesAndASummaryNeedsNone) {
    make_resource_folders();
    write_tiles(0, 3);
    FixtureLevel l;
    l.bananas = {{false, 3, 1, 1}};
    write_level_file(level_path(0x16), l);

    LevelData d;
    LevelLoadError error;
    ASSERT_TRUE(load_level_data(level_path(0x16), &d, &error));
    EXPECT_FALSE(d.physics_known);
    EXPECT_EQ(d.physics.size(), 3u);
    ASSERT_EQ(d.notes.size(), 2u);
    EXPECT_EQ(d.notes[0].after, LevelNote::After::TILE_SET);
    EXPECT_EQ(d.notes[0].notice.text, "Could not open \"Resources/Physmaps/00.APM\".");
    EXPECT_EQ(d.notes[0].notice.caption, "Error opening file!");
    EXPECT_EQ(d.notes[0].notice.style, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_EQ(d.notes[1].after, LevelNote::After::BANANA_FRAMES);
    EXPECT_EQ(d.notes[1].notice.text, "Could not open \"Resources/Banana Group Sets/DKC1.BGS\".");
    EXPECT_TRUE(d.banana_cells.size() == size_t(d.banana_columns() * d.banana_rows()));
    EXPECT_TRUE(ws->boxes().empty());

    ASSERT_TRUE(load_level_data(level_path(0x16), &d, &error, LevelParts::SUMMARY));
    EXPECT_EQ(d.width, 8);
    EXPECT_TRUE(d.blocks.empty());
    EXPECT_TRUE(d.notes.empty());

    struct Case {
        const char* what;
        std::string path;
        std::string problem;
    } cases[] = {
        {"missing", "Resources/Levels/none.CDL", "missing"},
        {"a folder", "Resources/Levels", "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (LevelParts parts : {LevelParts::SUMMARY, LevelParts::WHOLE}) {
            EXPECT_FALSE(load_level_data(c.path, &d, &error, parts));
            if (parts == LevelParts::SUMMARY) {
                EXPECT_EQ(error.problem, c.problem);
            }
            EXPECT_EQ(error.notice.text, "Could not open \"" + c.path + "\".");
        }
    }
    EXPECT_TRUE(ws->boxes().empty());
}

}  // namespace
