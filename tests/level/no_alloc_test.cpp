// Ticking and drawing a level allocate nothing: every operator new of the
// process is counted while a level runs.
#include "level_test_env.h"

#include "base/variables.h"
#include "frame/controls.h"
#include "level/classes.h"

#include <allegro.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

class NoAllocTest : public LevelTest {};

TEST_F(NoAllocTest, TicksAndFramesAllocateNothing) {
    write_level_resources(8, {{1, {0x03, 0x84}}}, {{1, {5, 1, std::vector<int>(5, 1)}}});
    FixtureLevel l;
    l.width = 32;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < l.height; ++y) block_at(l, x, y) = {(x + y) % 4, (x + y) % 8};
    l.bananas = {{false, 1, 4, 4}, {false, 1, 30, 12}};
    g_counting = true;  // loading allocates: the counter sees it
    std::unique_ptr<CCamera> cam(load(l));
    g_counting = false;
    ASSERT_TRUE(cam);
    EXPECT_GT(g_allocations, 0);
    g_allocations = 0;
    DISPLAY_CAMERA_COORDINATES = true;
    DISPLAY_FPS_COUNTER = true;
    BITMAP* page = create_bitmap_ex(32, 1280, 1280);
    display_area_w = 1280;
    display_area_h = 1120;
    key[KEY_RIGHT] = key[KEY_B] = key[KEY_C] = 1;
    read_controls();

    g_counting = true;
    for (int t = 0; t < 300; ++t) {
        cam->Calculate();
        cam->Draw(page);
    }
    g_counting = false;

    destroy_bitmap(page);
    EXPECT_EQ(g_allocations, 0);
    EXPECT_GT(cam->x, 0);  // the level did move
}

}  // namespace
