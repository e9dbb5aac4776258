// The Tiled export measured by Tiled's own renderer: for every level of the
// demo and of a fixture import, the map's layer "tiles" drawn by
// tmxrasterizer over the level's background equals the renderer's picture of
// the tiles alone, pixel for pixel; the fixture's levels hold all four flips.
#include "demo_build.h"
#include "fixture_import.h"
#include "support/test_support.h"

#include "base/resources.h"
#include "base/variables.h"
#include "level/level_data.h"

#include <allegro.h>
#include <loadpng.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool run(const std::string& cmd) {
    const int status = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool have_rasterizer() { return run("command -v tmxrasterizer"); }

// Draws level `i` of the table both ways; empty when both pictures were
// made, else what failed.
std::string draw_level(int i) {
    const std::string tool = "'" + env("VANTOR_BUILD_DIR") + "/bin/vantor-render' ";
    const std::string level = level_file_path(level_id_numbers[i]);
    const std::string n = std::to_string(i);
    if (!run(tool + "'" + level + "' tiles" + n + ".png --whole --layers tiles")) return "the picture was not drawn";
    if (!run(tool + "'" + level + "' map" + n + ".tmx")) return "the map was not written";
    if (!run("QT_QPA_PLATFORM=offscreen tmxrasterizer --no-smoothing --show-layer tiles map" + n + ".tmx tiled" + n +
             ".png"))
        return "tmxrasterizer failed";
    return "";
}

// Compares the pictures of level `i` (on the thread that started Allegro);
// empty when equal, else what differs.
std::string compare_level(int i) {
    const std::string n = std::to_string(i);
    // Read with the library's own PNG reader: the pictures may be wider
    // than the program's reader takes.
    BITMAP* ours = load_png(("tiles" + n + ".png").c_str(), nullptr);
    BITMAP* tiled = load_png(("tiled" + n + ".png").c_str(), nullptr);
    std::string problem;
    if (!ours || !tiled)
        problem = "a picture cannot be read";
    else if (ours->w != tiled->w || ours->h != tiled->h)
        problem = "sizes " + std::to_string(ours->w) + "x" + std::to_string(ours->h) + " and " +
                  std::to_string(tiled->w) + "x" + std::to_string(tiled->h);
    int differ = 0;
    std::string first;
    for (int y = 0; problem.empty() && y < ours->h; ++y)
        for (int x = 0; x < ours->w; ++x) {
            // Tiled's picture over the level's background, RGB(32, 32, 32).
            const uint32_t t = uint32_t(getpixel(tiled, x, y));
            const unsigned a = t >> 24;
            uint32_t over = 0;
            for (int shift : {16, 8, 0}) {
                const unsigned c = (t >> shift) & 0xFF;
                over |= uint32_t((c * a + 32 * (255 - a) + 127) / 255) << shift;
            }
            if (over != (uint32_t(getpixel(ours, x, y)) & 0xFFFFFF) && differ++ == 0)
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    if (ours) destroy_bitmap(ours);
    if (tiled) destroy_bitmap(tiled);
    if (!problem.empty()) return problem;
    return differ ? std::to_string(differ) + " pixels differ, the first at " + first : "";
}

// Every level of the table in the working folder; returns the flips the
// levels use.
std::set<int> check_every_level() {
    std::vector<std::string> result(NUM_LEVELS);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    // The programs run four at a time; the pictures are read on this thread.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i; (i = next++) < NUM_LEVELS;) result[size_t(i)] = draw_level(i);
        });
    for (std::thread& t : workers) t.join();
    for (int i = 0; i < NUM_LEVELS; ++i)
        if (result[size_t(i)].empty()) result[size_t(i)] = compare_level(i);
    std::set<int> flips;
    for (int i = 0; i < NUM_LEVELS; ++i) {
        EXPECT_EQ(result[size_t(i)], "") << level_file_path(level_id_numbers[i]);
        LevelData data;
        LevelLoadError error;
        if (load_level_data(level_file_path(level_id_numbers[i]), &data, &error))
            for (const LevelBlock& b : data.blocks) flips.insert(b.flip);
    }
    return flips;
}

class TiledExport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_rasterizer()) GTEST_SKIP() << "tmxrasterizer (Debian package tiled) is not installed: the Tiled "
                                                "export is not checked against Tiled's renderer";
        start_allegro_for_tests();
        ws = install_headless();
        set_config_file("Configuration.INI");
    }
    // The installed picture of the physics overlay, as in a run folder.
    void copy_physics_picture() {
        fs::copy_file(env("VANTOR_RUN_DIR") + "/Resources/Physmaps/Phys.PNG", "Resources/Physmaps/Phys.PNG",
                      fs::copy_options::overwrite_existing);
    }
    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
};

TEST_F(TiledExport, TheDemosTilesLayerIsWhatTheRendererDraws) {
    DemoBuild demo;
    ASSERT_NO_THROW(demo = build_demo(env("VANTOR_SOURCE_DIR") + "/assets"));
    ASSERT_TRUE(vantor_fixture::import_fixture_image(ws, demo.image));
    copy_physics_picture();
    // The demo's levels mirror tiles left to right only.
    EXPECT_EQ(check_every_level().count(1), 1u);
}

// The fixture's levels use all four flips.
TEST_F(TiledExport, AFixtureImportsTilesLayerIsWhatTheRendererDraws) {
    ASSERT_TRUE(vantor_fixture::import_fixture_image(
        ws, vantor_fixture::build_fixture_rom(vantor_fixture::make_fixture_content())));
    copy_physics_picture();
    EXPECT_EQ(check_every_level(), (std::set<int>{0, 1, 2, 3}));
}

}  // namespace
