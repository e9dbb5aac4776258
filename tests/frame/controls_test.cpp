// The controls snapshot: actions from their keys, edges between snapshots,
// F12 with and without Shift, rebinding, and a tap shorter than a tick.
#include "frame/controls.h"

#include "platform/allegro_linux.h"
#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how keys become actions: the tests put keys down, take a snapshot with read_controls()
// and ask controls() which actions are down, pressed or released. Pressed and released compare a
// snapshot with the one before it, so the order of ticks matters within a test. Most tests write
// the key array through tick(); the last one sends key events through the platform layer instead.
// Keys, bindings and snapshot are shared by the process and are therefore cleared both before and
// after each test.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        platform_clear_keys();
        reset_bindings();
        clear_controls();
    }
    void TearDown() override {
        platform_clear_keys();
        reset_bindings();
        clear_controls();
    }
    // One tick with exactly `keys` down.
    static const ControlsSnapshot& tick(std::vector<int> keys) {
        // The whole array is rewritten, so a key held in the tick before counts as released unless
        // it is listed again. Allegro's key codes begin at 1.
        for (int k = 1; k < KEY_MAX; ++k) key[k] = 0;
        for (int k : keys) key[k] = 1;
        read_controls();
        // A reference and no copy, so callers read it before they tick again.
        return controls();
    }
};

TEST_F(Controls, DefaultKeysAreTheEnginesFixedKeys) {
    const struct {
        Action action;
        const char* name;
        std::vector<int> keys;
    } cases[] = {
        {Action::run_right, "run_right", {KEY_B}},         {Action::walk_right, "walk_right", {KEY_V}},
        {Action::jump, "jump", {KEY_C}},                   {Action::walk_left, "walk_left", {KEY_X}},
        {Action::run_left, "run_left", {KEY_Z}},           {Action::easing_quick, "easing_quick", {KEY_3}},
        {Action::easing_slow, "easing_slow", {KEY_6}},     {Action::camera_left, "camera_left", {KEY_LEFT}},
        {Action::camera_right, "camera_right", {KEY_RIGHT}}, {Action::camera_up, "camera_up", {KEY_UP}},
        {Action::camera_down, "camera_down", {KEY_DOWN}},  {Action::camera_fast, "camera_fast", {KEY_RCONTROL}},
        {Action::camera_faster, "camera_faster", {KEY_ALTGR}}, {Action::next_level, "next_level", {KEY_PGUP}},
        {Action::previous_level, "previous_level", {KEY_PGDN}}, {Action::menu, "menu", {KEY_MENU}},
        {Action::screenshot, "screenshot", {KEY_F12}},
        {Action::record_clip, "record_clip", {KEY_LSHIFT, KEY_F12}},
        {Action::physics_overlay, "physics_overlay", {KEY_P}},
        {Action::close, "close", {KEY_ESC}},
    };
    // Ties the table to the enum: a new action fails here until it has a row with its name and
    // default keys.
    ASSERT_EQ(sizeof cases / sizeof cases[0], size_t(ACTION_COUNT));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(action_name(c.action)), c.name);
        const ControlsSnapshot& s = tick(c.keys);
        // All actions are checked, not just the expected one. That matters most for F12, where
        // Shift must turn record_clip on and keep screenshot off, and the plain key the reverse.
        for (int a = 0; a < ACTION_COUNT; ++a)
            EXPECT_EQ(s.down(Action(a)), Action(a) == c.action) << action_name(Action(a));
        tick({});
    }
    // The left and right Shift keys alike; Shift does not stop the plain keys.
    EXPECT_TRUE(tick({KEY_RSHIFT, KEY_F12}).down(Action::record_clip));
    EXPECT_TRUE(tick({KEY_LSHIFT, KEY_B}).down(Action::run_right));
}

TEST_F(Controls, PressedAndReleasedAreTheEdgesBetweenTicks) {
    const struct {
        bool down, pressed, released;
    } ticks[] = {{false, false, false}, {true, true, false}, {true, false, false},
                 {false, false, true},  {false, false, false}, {true, true, false}};
    // The rows are consecutive ticks and cannot be reordered. In the third the key is still held,
    // so jump is down but no longer pressed; in the fourth it is up and released for that one
    // tick.
    for (const auto& t : ticks) {
        const ControlsSnapshot& s = tick(t.down ? std::vector<int>{KEY_C} : std::vector<int>{});
        EXPECT_EQ(s.down(Action::jump), t.down);
        EXPECT_EQ(s.pressed(Action::jump), t.pressed);
        EXPECT_EQ(s.released(Action::jump), t.released);
    }
    // The last row left jump down, so the check after this proves that the snapshot itself was
    // emptied.
    clear_controls();
    EXPECT_FALSE(controls().down(Action::jump));
}

TEST_F(Controls, ARebindingMovesTheActionToTheNewKey) {
    set_binding(Action::jump, {KEY_SPACE, false});
    EXPECT_TRUE(tick({KEY_SPACE}).down(Action::jump));
    EXPECT_FALSE(tick({KEY_C}).down(Action::jump));
    set_binding(Action::close, {KEY_Q, false});  // Esc stays
    EXPECT_EQ(current_binding(Action::close), default_binding(Action::close));
    reset_bindings();
    EXPECT_TRUE(tick({KEY_C}).down(Action::jump));
}

// Stored names are X key names, without regard to case, "shift+" before a
// key held with Shift.
TEST_F(Controls, BindingNames) {
    // `stored` is the spelling written back, which may differ from the one read: "Prior" is
    // accepted for Page Up but comes back as "Page_Up". Case and surrounding blanks are dropped as
    // well.
    const struct {
        const char* name;
        bool known;
        KeyBinding b;
        const char* stored;
    } cases[] = {
        {"space", true, {KEY_SPACE, false}, "space"},
        {" SPACE ", true, {KEY_SPACE, false}, "space"},
        {"b", true, {KEY_B, false}, "b"},
        {"7", true, {KEY_7, false}, "7"},
        {"shift+F12", true, {KEY_F12, true}, "shift+F12"},
        {"Prior", true, {KEY_PGUP, false}, "Page_Up"},
        {"ISO_Level3_Shift", true, {KEY_ALTGR, false}, "Alt_R"},
        {"control_r", true, {KEY_RCONTROL, false}, "Control_R"},
        {"Hyper_Q", false, {}, ""},
        {"shift+", false, {}, ""},
        {"", false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyBinding b;
        ASSERT_EQ(binding_from_name(c.name, &b), c.known);
        // For an unknown name only the refusal counts; nothing is asked of `b`.
        if (!c.known) continue;
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(binding_name(b), c.stored);
    }
}

// The window layer's key events: a tap shorter than a tick is down in one
// snapshot and up in the next.
TEST_F(Controls, ATapBetweenTwoTicksIsDownForOneSnapshot) {
    // Both events come before the snapshot, when the key is already up again. The press must be
    // remembered by the layer, or a quick tap would be lost.
    platform_key_event(KEY_PGUP, true);
    platform_key_event(KEY_PGUP, false);
    read_controls();
    EXPECT_TRUE(controls().pressed(Action::next_level));
    // Tells the layer that a snapshot has taken in the tap; the one after it then finds the key up
    // and reports the release.
    platform_keys_seen();
    read_controls();
    EXPECT_TRUE(controls().released(Action::next_level));
}

}  // namespace
