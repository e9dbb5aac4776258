// The gamepad through SDL's virtual joystick: walking, running, jumping, the
// level keys, the camera stick, and a pad connected and disconnected while
// the controls are read.
#include "frame/gamepad.h"

#include "support/test_support.h"

#include <SDL.h>
#include <allegro.h>
#include <gtest/gtest.h>

namespace {

// Fixture that drives the control reading from a software pad. SetUp starts from cleared keys and
// controls, attach() plugs the pad in, and each tick() writes a whole pad state, calls
// read_controls() and hands back the resulting snapshot. index_ and joy_ hold the pad's device
// index and open handle, with -1 and null meaning no pad.
class Gamepad : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        for (int k = 1; k < KEY_MAX; ++k) key[k] = 0;
        clear_controls();
        ASSERT_TRUE(gamepad_start()) << SDL_GetError();
    }
    void TearDown() override {
        // A test may end with the pad attached or already detached; index_ tells which, so the
        // device isn't detached twice.
        if (index_ >= 0) detach();
        gamepad_stop();
        clear_controls();
    }
    void attach() {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With the axis and button counts taken from SDL's controller enums, tick() can use the
        // enum values directly as joystick indexes.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index_, 0) << SDL_GetError();
        joy_ = SDL_JoystickOpen(index_);
        ASSERT_NE(joy_, nullptr) << SDL_GetError();
    }
    void detach() {
        SDL_JoystickClose(joy_);
        joy_ = nullptr;
        SDL_JoystickDetachVirtual(index_);
        index_ = -1;
    }
    // One tick with the pad's buttons and axes as given (all others at rest).
    const ControlsSnapshot& tick(std::vector<SDL_GameControllerButton> buttons,
                                 std::vector<std::pair<SDL_GameControllerAxis, int>> axes = {}) {
        // Without a pad the tick still reads the controls, which lets a test look at the ticks
        // before connecting and after detaching.
        if (joy_) {
            // A virtual joystick keeps the last values set, so everything goes back to rest first;
            // otherwise a button from one tick would stay held in the next.
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(joy_, b, 0);
            for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) SDL_JoystickSetVirtualAxis(joy_, a, 0);
            for (auto b : buttons) SDL_JoystickSetVirtualButton(joy_, b, 1);
            for (auto [a, v] : axes) SDL_JoystickSetVirtualAxis(joy_, a, Sint16(v));
        }
        read_controls();
        return controls();
    }
    int index_ = -1;
    SDL_Joystick* joy_ = nullptr;
};

TEST_F(Gamepad, TheMappingAndHotPlug) {
    EXPECT_EQ(gamepad_name(), "");
    EXPECT_FALSE(tick({}).down(Action::jump));
    attach();
    // The name is checked only after a tick, since that is when the controls are read with the pad
    // present.
    tick({});
    EXPECT_EQ(gamepad_name(), "Test Pad");
    EXPECT_NE(gamepad_description().find("Test Pad connected"), std::string::npos);

    using B = SDL_GameControllerButton;
    const struct {
        const char* what;
        std::vector<B> buttons;
        std::vector<std::pair<SDL_GameControllerAxis, int>> axes;
        std::vector<Action> down;
    } cases[] = {
        {"d-pad right walks", {SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, {}, {Action::walk_right}},
        {"with X it runs", {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_X}, {}, {Action::run_right}},
        {"left stick left walks", {}, {{SDL_CONTROLLER_AXIS_LEFTX, -30000}}, {Action::walk_left}},
        {"a small push is nothing", {}, {{SDL_CONTROLLER_AXIS_LEFTX, -8000}}, {}},
        {"A jumps", {SDL_CONTROLLER_BUTTON_A}, {}, {Action::jump}},
        {"right shoulder: next level", {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, {}, {Action::next_level}},
        {"left shoulder: previous level", {SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, {}, {Action::previous_level}},
        {"Start is Menu", {SDL_CONTROLLER_BUTTON_START}, {}, {Action::menu}},
        {"right stick: camera", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, 32767}, {SDL_CONTROLLER_AXIS_RIGHTY, -32768}},
         {Action::camera_right, Action::camera_up}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ControlsSnapshot& s = tick(c.buttons, c.axes);
        // Every action is compared, not just the listed ones: with d-pad right and X, run_right
        // must be down and walk_right up. The -8000 push lists nothing, so all actions must be up.
        for (int a = 0; a < ACTION_COUNT; ++a) {
            const bool want = std::find(c.down.begin(), c.down.end(), Action(a)) != c.down.end();
            EXPECT_EQ(s.down(Action(a)), want) << action_name(Action(a));
        }
    }
    // The keyboard still counts beside the pad.
    key[KEY_C] = 1;
    // All pad buttons are at rest here, so the jump can come only from the C key.
    EXPECT_TRUE(tick({}).down(Action::jump));
    key[KEY_C] = 0;

    // Let go while A is held: the action ends, and nothing is read any more.
    tick({SDL_CONTROLLER_BUTTON_A});
    // A is never set back to 0 before the pad goes, so the release seen next must come from the
    // disconnection.
    detach();
    const ControlsSnapshot& gone = tick({});
    EXPECT_TRUE(gone.released(Action::jump));
    EXPECT_EQ(gamepad_name(), "");
    // Connected again: picked up.
    attach();
    EXPECT_TRUE(tick({SDL_CONTROLLER_BUTTON_A}).down(Action::jump));
}

}  // namespace
