// The platform layer's own pieces: keys, process priority, input feeding.
#include "engine/engine_test_support.h"

#include "platform/allegro_linux.h"
#include "platform/keymap.h"
#include "platform/process_priority.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <dirent.h>
#include <thread>

namespace {

TEST(KeyMap, KeysTheEngineReads) {
    const struct {
        unsigned code;
        unsigned long sym;
        int key;
    } cases[] = {
        {9, 0xff1b, KEY_ESC},       {105, 0xffe4, KEY_RCONTROL}, {108, 0xffea, KEY_ALTGR},
        {108, 0xfe03, KEY_ALTGR},   {135, 0xff67, KEY_MENU},     {112, 0xff55, KEY_PGUP},
        {117, 0xff56, KEY_PGDN},    {113, 0xff51, KEY_LEFT},     {114, 0xff53, KEY_RIGHT},
        {111, 0xff52, KEY_UP},      {116, 0xff54, KEY_DOWN},     {56, 'b', KEY_B},
        {55, 'v', KEY_V},           {54, 'c', KEY_C},            {53, 'x', KEY_X},
        {52, 'z', KEY_Z},           {12, '3', KEY_3},            {15, '6', KEY_6},
        // Unknown keycode: the key symbol decides.
        {250, 'Q', KEY_Q},          {251, 0xff67, KEY_MENU},     {252, 0xffe4, KEY_RCONTROL},
        {253, 0x12345, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(allegro_key_for_x11(c.code, c.sym), c.key) << c.code;
}

// The nice value of every thread of this process.
std::vector<int> thread_nice_values() {
    std::vector<int> out;
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
            out.push_back(getpriority(PRIO_PROCESS, id_t(std::atoi(e->d_name))));
    if (d) closedir(d);
    return out;
}

TEST(ProcessPriority, AppliesToEveryThread) {
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop) std::this_thread::yield();
    });
    // Lowering is always allowed.
    EXPECT_TRUE(apply_process_priority(ProcessPriority::BelowNormal));
    const std::vector<int> nice = thread_nice_values();
    EXPECT_GE(nice.size(), 2u);
    for (int n : nice) EXPECT_EQ(n, nice_value_for(ProcessPriority::BelowNormal));
    // Raising again needs privileges; refused or not, it is no crash and
    // reports what happened.
    const bool raised = apply_process_priority(ProcessPriority::Normal);
    EXPECT_EQ(raised, thread_nice_values()[0] == 0);
    stop = true;
    other.join();
}

TEST(InputFeeding, KeysAndPointerReachAllegro) {
    start_allegro_for_tests();
    platform_key_event(KEY_RCONTROL, true);
    EXPECT_TRUE(key[KEY_RCONTROL]);
    platform_key_event(KEY_MENU, true);
    platform_clear_keys();
    EXPECT_FALSE(key[KEY_RCONTROL]);
    EXPECT_FALSE(key[KEY_MENU]);
    platform_key_event(0, true);        // out of range: ignored
    platform_key_event(KEY_MAX, true);
    platform_mouse_event(123, 45);
    EXPECT_EQ(mouse_x, 123);
    EXPECT_EQ(mouse_y, 45);
}

// A tap shorter than a tick still reaches the engine for one tick; a key held
// across a tick is released at once; a lost focus releases everything.
TEST(InputFeeding, ATapBetweenTwoTicksIsSeenByOneTick) {
    start_allegro_for_tests();
    platform_clear_keys();
    platform_key_event(KEY_PGUP, true);
    platform_key_event(KEY_PGUP, false);
    EXPECT_TRUE(key[KEY_PGUP]) << "released before any tick saw it";
    platform_keys_seen();
    EXPECT_FALSE(key[KEY_PGUP]) << "the tick has seen it";

    platform_key_event(KEY_ESC, true);
    platform_keys_seen();
    platform_key_event(KEY_ESC, false);
    EXPECT_FALSE(key[KEY_ESC]) << "a seen press is released at once";

    platform_key_event(KEY_MENU, true);
    platform_key_event(KEY_MENU, false);
    platform_clear_keys();
    EXPECT_FALSE(key[KEY_MENU]);
    platform_keys_seen();
    EXPECT_FALSE(key[KEY_MENU]);
}

}  // namespace
