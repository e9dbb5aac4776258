// The level leaving the program: the Tiled map as written (its layers, flips,
// properties and tile sets), the JSON of a level read back, and --all over a
// table of fixture levels with one that fails, on a pipe and on a terminal.
#include "level_test_env.h"

#include "base/functions.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "base/variables.h"
#include "level/classes.h"
#include "level/level_data.h"
#include "level/level_directory.h"
#include "level/tiled_map.h"

#include <nlohmann/json.hpp>
#include <pty.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string tool_path() { return std::string(std::getenv("VANTOR_BUILD_DIR")) + "/bin/vantor-render"; }

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the tool in the working folder; its exit status, standard output in
// `out` and standard error in `err`.
int render(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    const int rc = std::system((tool_path() + " " + args + " >render.out 2>render.err").c_str());
    if (out) *out = text_of("render.out");
    if (err) *err = text_of("render.err");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The gids of a tile layer of the map, row by row.
std::vector<uint32_t> layer_gids(const std::string& tmx, const std::string& name) {
    const size_t layer = tmx.find("name=\"" + name + "\"");
    if (layer == std::string::npos) return {};
    const size_t from = tmx.find("<data encoding=\"csv\">", layer) + 21;
    const std::string csv = tmx.substr(from, tmx.find("</data>", from) - from);
    std::vector<uint32_t> gids;
    std::stringstream in(csv);
    std::string cell;
    while (std::getline(in, cell, ','))
        if (cell.find_first_of("0123456789") != std::string::npos) gids.push_back(uint32_t(std::stoul(cell)));
    return gids;
}

class ExportTest : public LevelTest {
protected:
    // Tile 1 has physics (0x03, 0x84); block (f, 1) shows tile 1 with flip f,
    // block (7, 6) tile 9, which the set does not have; one group of two
    // bananas at cell (4, 6).
    FixtureLevel flipped_level() {
        FixtureLevel l;
        l.name = "Four & <Flips>";
        l.music_track = 3;
        l.start_x = 16;
        l.start_y = 8;
        for (int f = 0; f < 4; ++f) block_at(l, f, 1) = {f, 1};
        block_at(l, 4, 2) = {0, 2};
        block_at(l, 7, 6) = {0, 9};
        l.bananas = {{false, 3, 4, 6}};
        return l;
    }
    void SetUp() override {
        LevelTest::SetUp();
        write_level_resources(6, {{1, {0x03, 0x84}}, {2, {0x05, 0x05}}}, {{3, {2, 1, {1, 1}}}});
        write_level_file(level_path(0x16), flipped_level());
    }
};

TEST_F(ExportTest, TheTiledMapHoldsTheLayersFlipsPropertiesAndTileSets) {
    ASSERT_EQ(render("Resources/Levels/16.CDL map.tmx"), 0) << text_of("render.err");
    const std::string tmx = text_of("map.tmx");
    EXPECT_NE(tmx.find("<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"8\" "
                       "height=\"7\" tilewidth=\"32\" tileheight=\"32\""),
              std::string::npos);
    for (const char* p : {"<property name=\"number\" value=\"16\"/>",
                          "<property name=\"name\" value=\"Four &amp; &lt;Flips&gt;\"/>",
                          "<property name=\"archetype\" type=\"int\" value=\"0\"/>",
                          "<property name=\"camera_x\" type=\"int\" value=\"16\"/>",
                          "<property name=\"camera_y\" type=\"int\" value=\"8\"/>",
                          "<tileset firstgid=\"1\" source=\"map/tiles.tsx\"/>"})
        EXPECT_NE(tmx.find(p), std::string::npos) << p;
    EXPECT_NE(tmx.find("<property name=\"music\" value=\"" + music_file_path(1, 3) + "\"/>"), std::string::npos);

    // Tiles: gid = 1 + tile, flips in bits 31 (left-right) and 30 (top-bottom).
    const std::vector<uint32_t> tiles = layer_gids(tmx, "tiles");
    ASSERT_EQ(tiles.size(), 56u);
    auto at = [](const std::vector<uint32_t>& g, int x, int y) { return g[size_t(y * 8 + x)]; };
    EXPECT_EQ(at(tiles, 0, 1), 2u);
    EXPECT_EQ(at(tiles, 1, 1), 0x80000002u);
    EXPECT_EQ(at(tiles, 2, 1), 0x40000002u);
    EXPECT_EQ(at(tiles, 3, 1), 0xC0000002u);
    EXPECT_EQ(at(tiles, 4, 2), 3u);
    EXPECT_EQ(at(tiles, 0, 0), 1u);
    EXPECT_EQ(at(tiles, 7, 6), 0u);  // a tile the set does not have draws nothing

    // Physics: one tile per overlay a block shows; mirroring left to right
    // gives another, top to bottom does not.
    const std::vector<uint32_t> physics = layer_gids(tmx, "physics");
    ASSERT_EQ(physics.size(), 56u);
    EXPECT_GT(at(physics, 0, 1), 6u);
    EXPECT_NE(at(physics, 1, 1), at(physics, 0, 1));
    EXPECT_EQ(at(physics, 2, 1), at(physics, 0, 1));
    EXPECT_EQ(at(physics, 3, 1), at(physics, 1, 1));
    EXPECT_EQ(at(physics, 7, 6), 0u);

    // Bananas: tile objects standing on their bottom-left corner, the frame
    // the level draws at that cell.
    const size_t first_banana = tmx.find("source=\"map/bananas.tsx\"");
    ASSERT_NE(first_banana, std::string::npos);
    const size_t gid_at = tmx.rfind("firstgid=\"", first_banana) + 10;
    const uint32_t banana_gid = uint32_t(std::stoul(tmx.substr(gid_at)));
    EXPECT_NE(tmx.find("gid=\"" + std::to_string(banana_gid + (4 + 6) % 8) +
                       "\" x=\"32\" y=\"64\" width=\"16\" height=\"16\"/>"),
              std::string::npos);
    EXPECT_NE(tmx.find("gid=\"" + std::to_string(banana_gid + (5 + 6) % 8) + "\" x=\"40\" y=\"64\""),
              std::string::npos);

    // The tile sets beside the map: the engine's pixels, its mask colour
    // transparent.
    PngPixels png;
    ASSERT_TRUE(pngfile_decode("map/tiles.png", png));
    EXPECT_EQ(png.w, 6 * 32);
    EXPECT_EQ(png.px[size_t(1 * 32 + 5)], fixture_tile_colour(1) | 0xFF000000u);
    EXPECT_EQ(png.px[0] >> 24, 0xFFu);
    ASSERT_TRUE(pngfile_decode("map/bananas.png", png));
    EXPECT_EQ(png.px[size_t(5 * png.w + 3)], (fixture_banana_colour(0) & 0xFFFFFF) | 0xFF000000u);
    EXPECT_EQ(png.px[size_t(5 * png.w + 0)] >> 24, 0u);  // the frame's mask-coloured column, mirrored
    for (const char* f : {"map/tiles.tsx", "map/physics.tsx", "map/physics.png", "map/bananas.tsx"})
        EXPECT_TRUE(file_exists(f)) << f;
    EXPECT_NE(text_of("map/tiles.tsx").find("<image source=\"tiles.png\" width=\"192\" height=\"32\"/>"),
              std::string::npos);
}

TEST_F(ExportTest, JsonReadsBackAsTheLevelData) {
    std::string out, err;
    ASSERT_EQ(render("--json Resources/Levels/16.CDL", &out, &err), 0) << err;
    const nlohmann::json j = nlohmann::json::parse(out);
    LevelData level;
    LevelLoadError error;
    ASSERT_TRUE(load_level_data("Resources/Levels/16.CDL", &level, &error));
    EXPECT_EQ(j["number"], "16");
    EXPECT_EQ(j["name"], "Four & <Flips>");
    EXPECT_EQ(j["archetype"], 0);
    EXPECT_EQ(j["width"], 8);
    EXPECT_EQ(j["height"], 7);
    EXPECT_EQ(j["camera"], (nlohmann::json{{"x", 16}, {"y", 8}}));
    EXPECT_EQ(j["music"], level.music_file());
    ASSERT_EQ(j["blocks"].size(), 56u);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) {
            const nlohmann::json& b = j["blocks"][size_t(y * 8 + x)];
            const LevelBlock& want = level.block(x, y);
            EXPECT_EQ(b["tile"], want.tile) << x << "," << y;
            EXPECT_EQ(b["hflip"], want.hflip()) << x << "," << y;
            EXPECT_EQ(b["vflip"], want.vflip()) << x << "," << y;
            if (want.tile < level.tile_count)
                EXPECT_EQ(b["physics"], (nlohmann::json{level.physics[want.tile][0], level.physics[want.tile][1]}));
            else
                EXPECT_FALSE(b.contains("physics"));
        }
    EXPECT_EQ(j["blocks"][size_t(1 * 8 + 3)], (nlohmann::json{{"tile", 1}, {"hflip", true}, {"vflip", true},
                                                             {"physics", {0x03, 0x84}}}));
    EXPECT_EQ(j["bananas"], (nlohmann::json{{{"x", 32}, {"y", 48}}, {{"x", 40}, {"y", 48}}}));

    // A level that cannot be read prints nothing.
    EXPECT_EQ(render("--json Resources/Levels/none.CDL", &out, &err), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(err.find("Could not open \"Resources/Levels/none.CDL\"."), std::string::npos);
}

// Every level of the table, one of them damaged: the others are written with
// their thumbnails and rows, the damaged one is named, and the status is 1.
TEST_F(ExportTest, AllWritesEveryLevelAndNamesTheOneThatFails) {
    for (int i = 0; i < NUM_LEVELS; ++i) {
        FixtureLevel l = flipped_level();
        l.name = "Level " + std::to_string(i + 1);
        write_level_file(level_path(level_id_numbers[i]), l);
    }
    const std::string damaged = level_path(level_id_numbers[5]);
    write_file(damaged, {'Z', 'E', 'P', 'H', 'A'});

    std::string out, err;
    EXPECT_EQ(render("--all maps", &out, &err), 1);
    int written = 0;
    for (int i = 0; i < NUM_LEVELS; ++i) {
        const std::string base = std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) +
                                 (i == 5 ? "" : " Level " + std::to_string(i + 1));
        const bool map = file_exists("maps/" + base + ".png");
        EXPECT_EQ(map, i != 5) << base;
        EXPECT_EQ(file_exists("maps/thumbnails/" + base + ".png"), i != 5) << base;
        written += map;
    }
    EXPECT_EQ(written, 43);
    EXPECT_NE(err.find("level 6 (" + damaged + ") failed"), std::string::npos) << err;
    EXPECT_NE(out.find("level 44 of 44: "), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos);  // lines, not a bar, on a pipe
    PngPixels thumb;
    ASSERT_TRUE(pngfile_decode("maps/thumbnails/01 Level 1.png", thumb));
    EXPECT_EQ(thumb.w, 128);
    EXPECT_EQ(thumb.h, 112);
    const std::string index = text_of("maps/index.html");
    EXPECT_NE(index.find("<img src=\"thumbnails/01%20Level%201.png\""), std::string::npos);
    EXPECT_NE(index.find("<td>Level 44</td><td>0</td><td>8 x 7</td>"), std::string::npos);
    EXPECT_NE(index.find("Tried loading level"), std::string::npos);

    // On a terminal: one bar redrawn in place, counting to 44; maps of the
    // tiles alone.
    std::remove(damaged.c_str());
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(tool_path().c_str(), "vantor-render", "--all", "tmx", "--tmx", "--layers", "tiles",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, size_t(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);  // the level removed is missing
    EXPECT_NE(shown.find("\r\033[K[##############################] level 44 of 44: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("level 6 (" + damaged + ") failed: missing"), std::string::npos) << shown;
    EXPECT_TRUE(file_exists("tmx/01 Level 1.tmx"));
    EXPECT_TRUE(file_exists("tmx/01 Level 1/tiles.tsx"));
    // The layers chosen go to every level.
    const std::string map = text_of("tmx/44 Level 44.tmx");
    EXPECT_NE(map.find("name=\"tiles\""), std::string::npos);
    EXPECT_EQ(map.find("name=\"bananas\""), std::string::npos);
}

// The level chooser's thumbnails: made for the levels that have a file,
// again only for a level file that changed since.
TEST_F(ExportTest, ThumbnailsAreMadeOnceAndAgainForAChangedLevel) {
    write_level_file(level_path(level_id_numbers[1]), flipped_level());
    ASSERT_TRUE(level_thumbnail_stale(0));
    EXPECT_FALSE(level_thumbnail_stale(2));  // no level file
    ASSERT_EQ(render("--thumbnails"), 0) << text_of("render.err");
    EXPECT_FALSE(level_thumbnail_stale(0));
    EXPECT_FALSE(level_thumbnail_stale(1));
    EXPECT_FALSE(file_exists(level_thumbnail_path(2)));
    ASSERT_EQ(render("Resources/Levels/16.CDL view.png --thumbnail t.png"), 0);
    EXPECT_EQ(read_file(level_thumbnail_path(0)), read_file("t.png"));

    // Level 16 changes: its thumbnail alone is made again.
    const auto second = read_file(level_thumbnail_path(1));
    // (Its thumbnail dated back, so that the file system's clock cannot
    // give both the same time.)
    timespec before[2] = {{time(nullptr) - 10, 0}, {time(nullptr) - 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, level_thumbnail_path(0).c_str(), before, 0), 0);
    FixtureLevel changed = flipped_level();
    block_at(changed, 0, 0) = {0, 3};
    write_level_file(level_path(0x16), changed);
    EXPECT_TRUE(level_thumbnail_stale(0));
    ASSERT_EQ(render("--thumbnails"), 0);
    EXPECT_FALSE(level_thumbnail_stale(0));
    EXPECT_NE(read_file(level_thumbnail_path(0)), read_file("t.png"));
    EXPECT_EQ(read_file(level_thumbnail_path(1)), second);
}

}  // namespace
