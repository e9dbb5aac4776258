// Play Mode: the character against the physics of small fixture levels (the
// installed physics picture, as the overlay draws it), the view that follows
// it, and the bananas it collects.
#include "level_test_env.h"

#include "frame/controls.h"
#include "level/classes.h"
#include "level/level_physics.h"
#include "objects/objects.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Camera = std::unique_ptr<CCamera>;

// The fixture's tiles: their physics images (assets/physics.txt).
enum : int { AIR = 0, SOLID = 1, SLOPE_UP = 2, PLATFORM = 3, WATER = 4, HAZARD = 5, TILES = 6 };
const std::map<int, std::pair<int, int>> PHYSICS = {
    {SOLID, {1, 1}},      // solid
    {SLOPE_UP, {21, 22}}, // rises from the bottom left to the top right corner
    {PLATFORM, {36, 36}}, // a one-way bar at the block's top
    {WATER, {41, 41}},    // water from half the block's height down
    {HAZARD, {40, 40}},   // spikes along the block's bottom
};

// Blocks (x0..x1, from row y0 down to the bottom) of one tile.
void fill(FixtureLevel& l, int x0, int x1, int y0, int tile, int flip = 0, int y1 = -1) {
    if (y1 < 0) y1 = l.height - 1;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) block_at(l, x, y) = {flip, tile};
}

class PlayModeTest : public LevelTest {
protected:
    // The level's tiles with the installed physics picture.
    void write_resources(const std::map<int, FixtureGroup>& groups = {}) {
        write_level_resources(TILES, PHYSICS, groups);
        const char* run = std::getenv("VANTOR_RUN_DIR");
        ASSERT_NE(run, nullptr);
        std::filesystem::copy_file(std::string(run) + "/Resources/Physmaps/Phys.PNG", "Resources/Physmaps/Phys.PNG",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    static FixtureLevel level(int width = 16) {
        FixtureLevel l;
        l.width = width;
        l.height = 7;
        l.blocks.assign(size_t(l.width * l.height), FixtureBlock{});
        return l;
    }
    Camera play(const FixtureLevel& l) {
        Camera cam(load(l));
        if (cam) cam->enter_play_mode();
        return cam;
    }
    // One tick of the level with exactly `keys` down.
    static void tick(CCamera& cam, const std::vector<int>& keys) {
        for (int k = 1; k < KEY_MAX; ++k) key[k] = 0;
        for (int k : keys) key[k] = 1;
        read_controls();
        cam.Calculate();
    }
};

// A key held in ticks from..to (1-based), and let go when the character
// starts again.
struct Held {
    int key, from, to;
};

TEST_F(PlayModeTest, TheCharacterWalksTheLevelsPhysics) {
    write_resources();
    const struct Case {
        const char* name;
        void (*build)(FixtureLevel&);
        int start_y;  // the camera's start row
        std::vector<Held> keys;
        int ticks;
        int x, y, restarts;  // the origin's pixel afterwards
    } cases[] = {
        // Falls from the middle of the view onto the ground (top row 160).
        {"flat ground", [](FixtureLevel& l) { fill(l, 0, 15, 5, SOLID); }, 0, {}, 60, 128, 161, 0},
        // Up a slope onto the higher ground (top row 128), then the level's
        // right edge stops it (hitbox right column 511).
        {"slope up", [](FixtureLevel& l) {
             fill(l, 0, 15, 5, SOLID);
             fill(l, 6, 6, 4, SLOPE_UP, 0, 4);
             fill(l, 7, 15, 4, SOLID);
         }, 0, {{KEY_B, 1, 150}}, 150, 503, 129, 0},
        // The mirrored slope leads down again.
        {"slope down", [](FixtureLevel& l) {
             fill(l, 0, 15, 5, SOLID);
             fill(l, 0, 5, 4, SOLID);
             fill(l, 6, 6, 4, SLOPE_UP, 1, 4);
         }, 0, {{KEY_B, 1, 150}}, 150, 503, 161, 0},
        // A wall from x = 256 up: the hitbox's right column stays at 255.
        {"wall", [](FixtureLevel& l) {
             fill(l, 0, 15, 5, SOLID);
             fill(l, 8, 8, 0, SOLID, 0, 4);
         }, 0, {{KEY_B, 1, 60}}, 60, 247, 161, 0},
        // The level's left edge is a wall: facing left, the hitbox starts at x - 9.
        {"left edge", [](FixtureLevel& l) { fill(l, 0, 15, 5, SOLID); }, 0, {{KEY_Z, 1, 90}}, 90, 9, 161, 0},
        // A one-way bar at row 160 over ground at 192 catches the fall.
        {"one-way from above", [](FixtureLevel& l) {
             fill(l, 0, 15, 6, SOLID);
             fill(l, 3, 4, 5, PLATFORM, 0, 5);
         }, 0, {}, 60, 128, 161, 0},
        // Under a bar at row 128: it falls to the ground through nothing,
        // jumps up through the bar and lands on it.
        {"one-way from below", [](FixtureLevel& l) {
             fill(l, 0, 15, 6, SOLID);
             fill(l, 3, 4, 4, PLATFORM, 0, 4);
         }, 100, {{KEY_C, 40, 80}}, 140, 128, 129, 0},
        // Into a gap, below the level, and from the start again.
        {"gap", [](FixtureLevel& l) {
             fill(l, 0, 5, 5, SOLID);
             fill(l, 8, 15, 5, SOLID);
         }, 0, {{KEY_B, 1, 150}}, 150, 128, 161, 1},
        {"water", [](FixtureLevel& l) {
             fill(l, 0, 15, 6, SOLID);
             fill(l, 0, 5, 5, SOLID);
             fill(l, 8, 15, 5, SOLID);
             fill(l, 6, 7, 5, WATER, 0, 5);
         }, 0, {{KEY_B, 1, 150}}, 150, 128, 161, 1},
        {"hazard", [](FixtureLevel& l) {
             fill(l, 0, 15, 5, SOLID);
             fill(l, 6, 6, 4, HAZARD, 0, 4);
         }, 0, {{KEY_B, 1, 150}}, 150, 128, 161, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureLevel l = level();
        l.start_y = c.start_y;
        c.build(l);
        Camera cam = play(l);
        ASSERT_TRUE(cam);
        ASSERT_TRUE(cam->play_mode());
        CDonkeyKong* p = cam->player();
        ASSERT_NE(p, nullptr);
        for (int t = 1; t <= c.ticks; ++t) {
            std::vector<int> keys;
            for (const Held& h : c.keys)
                if (t >= h.from && t <= h.to && p->restarts() == 0) keys.push_back(h.key);
            tick(*cam, keys);
            // Never inside solid ground.
            ASSERT_FALSE(p->blocked(p->x >> 8, p->y >> 8)) << "tick " << t;
        }
        EXPECT_EQ(p->x >> 8, c.x);
        EXPECT_EQ(p->y >> 8, c.y);
        EXPECT_EQ(p->restarts(), c.restarts);
    }
}

// The ground is what the overlay shows: a block mirrored left to right has
// its physics mirrored, top-to-bottom mirroring leaves it, and tiles past
// the overlay's last one have none.
TEST_F(PlayModeTest, TheGroundIsTheOverlaysPhysics) {
    write_resources();
    FixtureLevel l = level(4);
    block_at(l, 0, 0) = {0, SLOPE_UP};
    block_at(l, 1, 0) = {1, SLOPE_UP};
    block_at(l, 2, 0) = {2, SLOPE_UP};
    Camera cam(load(l));
    ASSERT_TRUE(cam);
    LevelPhysics ground(cam->level, cam->Layer_MG0->tileset->physbmps, cam->Layer_MG0->drawdigitsmax);
    EXPECT_EQ(ground.width(), 128);
    EXPECT_EQ(ground.height(), 224);
    const struct {
        int x, y;
        Ground want;
    } cells[] = {
        {1, 30, Ground::EMPTY},  {1, 31, Ground::SOLID},  {30, 1, Ground::EMPTY}, {30, 2, Ground::SOLID},   // rising
        {33, 1, Ground::EMPTY},  {33, 2, Ground::SOLID},  {62, 30, Ground::EMPTY}, {62, 31, Ground::SOLID}, // mirrored
        {65, 30, Ground::EMPTY}, {65, 31, Ground::SOLID}, {94, 1, Ground::EMPTY}, {94, 2, Ground::SOLID},   // flipped
        {-1, 100, Ground::SOLID}, {128, 100, Ground::SOLID}, {10, -1, Ground::EMPTY}, {10, 224, Ground::EMPTY},
    };
    for (const auto& c : cells) EXPECT_EQ(ground.at(c.x, c.y), c.want) << c.x << "," << c.y;

    const struct {
        uint32_t rgb;
        Ground want;
    } colours[] = {
        {physics_colour::GROUND, Ground::SOLID},   {physics_colour::WALL_EDGE, Ground::SOLID},
        {physics_colour::PLATFORM, Ground::ONE_WAY}, {physics_colour::PLATFORM_ARROW, Ground::EMPTY},
        {physics_colour::WATER, Ground::WATER},     {physics_colour::HAZARD, Ground::HAZARD},
        {physics_colour::UNKNOWN_LIGHT, Ground::EMPTY}, {0xFF00FF, Ground::EMPTY}, {0, Ground::EMPTY},
        {0x123456, Ground::SOLID},
    };
    for (const auto& c : colours) EXPECT_EQ(ground_of_colour(c.rgb), c.want) << std::hex << c.rgb;

    // Without its physmap the level's physics is not known: no Play Mode.
    std::filesystem::remove("Resources/Physmaps/00.APM");
    Camera unknown(load(l));
    ASSERT_TRUE(unknown);
    unknown->enter_play_mode();
    EXPECT_FALSE(unknown->play_mode());
}

// The view keeps the running character in its dead zone and inside the
// level; the arrow keys take it away until the character moves again; the
// bananas the hitbox touches are collected once.
TEST_F(PlayModeTest, TheViewFollowsAndBananasAreCollected) {
    write_resources({{3, {1, 1, {1}}}});
    FixtureLevel l = level(64);
    fill(l, 0, 63, 5, SOLID);
    // Cells of 8 pixels: two at the character's height, one far above it.
    l.bananas = {{false, 3, 40, 18}, {false, 3, 60, 18}, {false, 3, 50, 2}};
    Camera cam = play(l);
    ASSERT_TRUE(cam);
    CDonkeyKong* p = cam->player();
    for (int t = 1; t <= 200; ++t) {
        tick(*cam, {KEY_B});
        const int in_view = (p->x >> 8) - (cam->x >> 8);
        if (cam->x > 0) {
            EXPECT_GE(in_view, CCamera::DEAD_ZONE_LEFT) << t;
            EXPECT_LE(in_view, CCamera::DEAD_ZONE_RIGHT) << t;
        }
    }
    EXPECT_GT(p->x >> 8, 600);
    EXPECT_EQ(cam->bananas_collected, 2);
    EXPECT_FALSE(cam->Banana_MAP->banana_at(40, 18));
    EXPECT_TRUE(cam->Banana_MAP->banana_at(50, 2));
    EXPECT_EQ(cam->y, 0);  // clamped to the level

    for (int t = 0; t < 60; ++t) tick(*cam, {});  // comes to a stop
    const int32_t followed = cam->x;
    for (int t = 0; t < 20; ++t) tick(*cam, {KEY_LEFT});
    EXPECT_EQ(cam->x, followed - 20 * 256);
    for (int t = 0; t < 20; ++t) tick(*cam, {});
    EXPECT_EQ(cam->x, followed - 20 * 256) << "the view stays where the arrows took it";
    tick(*cam, {KEY_V});
    tick(*cam, {KEY_V});
    EXPECT_GE((p->x >> 8) - (cam->x >> 8), CCamera::DEAD_ZONE_LEFT);
    EXPECT_LE((p->x >> 8) - (cam->x >> 8), CCamera::DEAD_ZONE_RIGHT);
}

}  // namespace
