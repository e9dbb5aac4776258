#include "frame/controls.h"

#include <allegro.h>

namespace {

struct ActionInfo {
    const char* name;
    KeyBinding key;
};

// The defaults: the character's keys, the camera's arrows with right Ctrl
// (fast) and right Alt (faster), Page Up and Down, the Menu key, F12, P.
const ActionInfo g_actions[ACTION_COUNT] = {
    {"run_right", {KEY_B, false}},
    {"walk_right", {KEY_V, false}},
    {"jump", {KEY_C, false}},
    {"walk_left", {KEY_X, false}},
    {"run_left", {KEY_Z, false}},
    {"easing_quick", {KEY_3, false}},
    {"easing_slow", {KEY_6, false}},
    {"camera_left", {KEY_LEFT, false}},
    {"camera_right", {KEY_RIGHT, false}},
    {"camera_up", {KEY_UP, false}},
    {"camera_down", {KEY_DOWN, false}},
    {"camera_fast", {KEY_RCONTROL, false}},
    {"camera_faster", {KEY_ALTGR, false}},
    {"next_level", {KEY_PGUP, false}},
    {"previous_level", {KEY_PGDN, false}},
    {"menu", {KEY_MENU, false}},
    {"screenshot", {KEY_F12, false}},
    {"record_clip", {KEY_F12, true}},
    {"physics_overlay", {KEY_P, false}},
    {"close", {KEY_ESC, false}},
};

KeyBinding g_bindings[ACTION_COUNT];
bool g_bindings_set = false;
ControlsSnapshot g_snapshot;

void ensure_bindings() {
    if (g_bindings_set) return;
    for (int i = 0; i < ACTION_COUNT; ++i) g_bindings[i] = g_actions[i].key;
    g_bindings_set = true;
}

bool in_range(Action a) { return int(a) >= 0 && int(a) < ACTION_COUNT; }

}  // namespace

const char* action_name(Action a) { return in_range(a) ? g_actions[int(a)].name : ""; }

KeyBinding default_binding(Action a) { return in_range(a) ? g_actions[int(a)].key : KeyBinding{}; }

KeyBinding current_binding(Action a) {
    ensure_bindings();
    return in_range(a) ? g_bindings[int(a)] : KeyBinding{};
}

void set_binding(Action a, KeyBinding b) {
    ensure_bindings();
    if (in_range(a) && a != Action::close) g_bindings[int(a)] = b;
}

void reset_bindings() {
    g_bindings_set = false;
    ensure_bindings();
}

ControlsSnapshot ControlsSnapshot::next(const ControlsSnapshot& previous, const std::bitset<ACTION_COUNT>& now) {
    ControlsSnapshot s;
    s.down_ = now;
    s.pressed_ = now & ~previous.down_;
    s.released_ = previous.down_ & ~now;
    return s;
}

void read_controls() {
    ensure_bindings();
    const bool shift = key[KEY_LSHIFT] || key[KEY_RSHIFT];
    std::bitset<ACTION_COUNT> now;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const KeyBinding& b = g_bindings[i];
        if (b.key <= 0 || b.key >= KEY_MAX || !key[b.key]) continue;
        if (b.shift && !shift) continue;
        now[size_t(i)] = true;
    }
    // A key bound with Shift to one action and without to another: with Shift
    // held only the first is down.
    for (int i = 0; i < ACTION_COUNT; ++i) {
        if (!now[size_t(i)] || g_bindings[i].shift) continue;
        for (int j = 0; j < ACTION_COUNT; ++j)
            if (j != i && now[size_t(j)] && g_bindings[j].shift && g_bindings[j].key == g_bindings[i].key)
                now[size_t(i)] = false;
    }
    g_snapshot = ControlsSnapshot::next(g_snapshot, now);
}

const ControlsSnapshot& controls() { return g_snapshot; }

void clear_controls() { g_snapshot = ControlsSnapshot(); }
