// Damaged level and resource files: whatever their bytes, loading and
// playing a level reports what it must and never reads outside a buffer (the
// sanitized build checks every access).
#include "level_test_env.h"

#include "frame/controls.h"
#include "level/classes.h"
#include "level/level_loader.h"

#include <allegro.h>

#include <memory>
#include <random>

namespace {

class DamagedFilesTest : public LevelTest {};

TEST_F(DamagedFilesTest, RandomDamageNeverBreaksLoading) {
    write_level_resources(8, {{1, {0xFF, 0x7F}}}, {{1, {3, 2, {1, 0, 1, 1, 0, 1}}}});
    FixtureLevel l;
    l.width = 10;
    l.height = 8;
    l.tile_bits = 3;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 8; ++y) block_at(l, x, y) = {x % 4, y};
    for (int i = 0; i < 6; ++i) l.bananas.push_back({false, 1, 5 * i, 4 * i});
    const std::string path = level_path(0x16);
    write_level_file(path, l);
    const std::vector<unsigned char> good = read_file(path);
    const size_t header = 120;  // the text fields end before this byte
    ASSERT_GT(good.size(), header + 10);

    std::mt19937 rng(1234);
    BITMAP* page = create_bitmap_ex(32, 1280, 1280);
    int loaded = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<unsigned char> bytes = good;
        const int hits = 1 + int(rng() % 6);
        for (int i = 0; i < hits; ++i) bytes[header + rng() % (bytes.size() - header)] = uint8_t(rng());
        if (round % 5 == 0) bytes.resize(header + rng() % (bytes.size() - header));
        write_file(path, bytes);
        Notices notes;
        std::unique_ptr<CCamera> cam(load_level(path, nullptr, &notes));
        if (!cam) {
            EXPECT_FALSE(notes.empty()) << round;  // a refusal is always explained
            continue;
        }
        ++loaded;
        key[KEY_RIGHT] = key[KEY_DOWN] = 1;
        read_controls();
        for (int t = 0; t < 40; ++t) cam->Calculate();
        cam->Draw(page);
        key[KEY_RIGHT] = key[KEY_DOWN] = 0;
    }
    destroy_bitmap(page);
    EXPECT_GT(loaded, 0);  // damage to single blocks still loads
}

TEST_F(DamagedFilesTest, DamagedGroupSetAndPhysmap) {
    write_level_resources(8);
    write_file("Resources/Banana Group Sets/DKC1.BGS", std::vector<unsigned char>(7, 0xFF));
    write_file("Resources/Physmaps/00.APM", {0x85});
    FixtureLevel l;
    l.bananas = {{false, 1, 0, 0}, {false, 127, 20, 20}};
    std::unique_ptr<CCamera> cam(load(l));
    ASSERT_TRUE(cam);
    // Group 1 reads as 255 x 255 cells, its first 40 set and the rest zero
    // bits past the file's end: far more than the 32 x 28 cells of the level,
    // whose slots it fills only within their range.
    int bananas = 0;
    for (int cx = 0; cx < 32; ++cx)
        for (int cy = 0; cy < 28; ++cy) bananas += cam->Banana_MAP->banana_at(cx, cy);
    EXPECT_EQ(bananas, 40);
    // The physmap ends after one value: the rest read as 0.
    EXPECT_EQ(cam->Layer_MG0->tileset->tiles[1].phys[0], 0x85);
    EXPECT_EQ(cam->Layer_MG0->tileset->tiles[1].phys[1], 0);
    EXPECT_TRUE(ws->boxes().empty());
    cam->Compose();
}

TEST_F(DamagedFilesTest, DamagedPicturesAreReportedAndTheLevelStillLoads) {
    // A tile whose compressed stream is damaged behind a sound header, and a
    // physics picture cut after 100 bytes: each is reported, none leaks.
    write_level_resources(8);
    write_file("Resources/Tilesets/00/0005.PNG", read_file(VANTOR_HOSTILE_DIR "/loadpng_leak_tile.PNG"));
    std::vector<unsigned char> phys = read_file("Resources/Physmaps/Phys.PNG");
    ASSERT_GT(phys.size(), 100u);
    phys.resize(100);
    write_file("Resources/Physmaps/Phys.PNG", phys);
    std::unique_ptr<CCamera> cam(load(FixtureLevel{}));
    ASSERT_TRUE(cam);
    bool tile = false, physics = false;
    for (const auto& b : ws->boxes()) {
        EXPECT_EQ(b.caption, "Error loading a PNG image!");
        tile |= b.text.find("0005.PNG") != std::string::npos;
        physics |= b.text.find("Phys.PNG") != std::string::npos;
    }
    EXPECT_TRUE(tile);
    EXPECT_TRUE(physics);
    cam->Compose();
}

}  // namespace
