/*
 * Turns the keyboard and the gamepad into one snapshot of named actions per tick, using a table of
 * bindings that starts from fixed defaults and can be changed while the engine runs. Bindings come
 * in from the configuration through `load_bindings`, pass the conflict check of `try_binding`, and
 * go back out through `store_bindings`. `read_controls` copies the table under its mutex, tests
 * the keys against the copy and derives the next snapshot from the last one. The snapshot itself
 * is outside that mutex.
 */
#include "frame/controls.h"

#include "base/configuration.h"
#include "frame/gamepad.h"
#include "platform/keymap.h"

#include <allegro.h>

#include <cctype>
#include <mutex>

namespace {

// Rows are found by the number of the `Action`, so their order must be that of the enum. Names
// must be lower case, since `action_of_name` compares them with a lowered string.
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

// The bindings are changed on the window thread (the Controls dialog) and
// read by the engine thread's ticks.
std::mutex g_bindings_mutex;
KeyBinding g_bindings[ACTION_COUNT];
// False until the defaults have been copied into `g_bindings`; whoever touches the table calls
// `ensure_bindings` first, under the lock.
bool g_bindings_set = false;
ControlsSnapshot g_snapshot;

const char CONTROLS_SECTION[] = "controls";

// With the lock held.
void ensure_bindings() {
    if (g_bindings_set) return;
    for (int i = 0; i < ACTION_COUNT; ++i) g_bindings[i] = g_actions[i].key;
    g_bindings_set = true;
}

std::string lower(std::string s) {
    // The cast matters: `tolower` is undefined for a negative `char`.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The action of a stored name, without regard to case; ACTION_COUNT for none.
int action_of_name(const std::string& name) {
    const std::string n = lower(name);
    // Stops short of `close`, so a stored line for it counts as an unknown action.
    for (int i = 0; i < BINDABLE_ACTION_COUNT; ++i)
        if (n == g_actions[i].name) return i;
    return ACTION_COUNT;
}

bool in_range(Action a) { return int(a) >= 0 && int(a) < ACTION_COUNT; }

}  // namespace

const char* action_name(Action a) { return in_range(a) ? g_actions[int(a)].name : ""; }

KeyBinding default_binding(Action a) { return in_range(a) ? g_actions[int(a)].key : KeyBinding{}; }

KeyBinding current_binding(Action a) {
    std::lock_guard<std::mutex> lock(g_bindings_mutex);
    ensure_bindings();
    return in_range(a) ? g_bindings[int(a)] : KeyBinding{};
}

void set_binding(Action a, KeyBinding b) {
    std::lock_guard<std::mutex> lock(g_bindings_mutex);
    ensure_bindings();
    // Conflicts are not looked for here; that is the work of `binding_refusal`.
    if (in_range(a) && a != Action::close) g_bindings[int(a)] = b;
}

void reset_bindings() {
    std::lock_guard<std::mutex> lock(g_bindings_mutex);
    g_bindings_set = false;
    ensure_bindings();
}

std::string binding_name(KeyBinding b) {
    const std::string key = x_key_name(b.key);
    if (key.empty()) return "";
    return b.shift ? "shift+" + key : key;
}

// `*b` is written only on success. " Shift+F12 " is trimmed to "Shift+F12", sets `shift`, and
// leaves "F12" to be looked up.
bool binding_from_name(const std::string& name, KeyBinding* b) {
    std::string n = name;
    while (!n.empty() && std::isspace(static_cast<unsigned char>(n.back()))) n.pop_back();
    size_t first = 0;
    while (first < n.size() && std::isspace(static_cast<unsigned char>(n[first]))) ++first;
    n = n.substr(first);
    KeyBinding out;
    if (lower(n).rfind("shift+", 0) == 0) {
        out.shift = true;
        n = n.substr(6);
    }
    out.key = allegro_key_for_name(n);
    if (!out.key) return false;
    *b = out;
    return true;
}

// Takes the mutex anew for each action through `current_binding`, so it must not be called with
// the lock held. Shift is part of the comparison: F12 and Shift+F12 do not collide.
std::string binding_refusal(Action a, KeyBinding b) {
    if (!in_range(a) || a == Action::close) return "Esc closes the program; it cannot be given another key.";
    if (b.key == KEY_ESC) return "Esc closes the program; it cannot be bound.";
    for (int i = 0; i < ACTION_COUNT; ++i) {
        if (i == int(a)) continue;
        if (current_binding(Action(i)) == b)
            return binding_name(b) + " is already the key of " + g_actions[i].name + ".";
    }
    return "";
}

std::string try_binding(Action a, KeyBinding b) {
    const std::string why = binding_refusal(a, b);
    if (why.empty()) set_binding(a, b);
    return why;
}

Notices load_bindings() {
    reset_bindings();
    std::string ignored;
    for (const auto& [name, value] : config_section_entries(CONTROLS_SECTION)) {
        const int a = action_of_name(name);
        KeyBinding b;
        std::string why;
        if (a == ACTION_COUNT)
            why = "no such action";
        else if (!binding_from_name(value, &b))
            why = "no such key";
        else
            why = try_binding(Action(a), b);
        if (!why.empty()) ignored += "\n" + name + " = " + value + " (" + why + ")";
    }
    if (ignored.empty()) return {};
    Notice n;
    n.caption = "Controls";
    n.text = "Configuration.INI names controls that VANTOR cannot use; they are ignored:\n" + ignored;
    n.style = MB_OK | MB_ICONWARNING;
    return {n};
}

void store_bindings() {
    for (int i = 0; i < BINDABLE_ACTION_COUNT; ++i) {
        const KeyBinding b = current_binding(Action(i));
        const std::string name = binding_name(b);
        // A null value removes the line; a key without a name is therefore not stored either.
        config_set_section_string(CONTROLS_SECTION, g_actions[i].name,
                                  b == g_actions[i].key || name.empty() ? nullptr : name.c_str());
    }
}

// With jump down before, and jump and menu down now, menu is pressed, jump is merely down and
// nothing is released.
ControlsSnapshot ControlsSnapshot::next(const ControlsSnapshot& previous, const std::bitset<ACTION_COUNT>& now) {
    ControlsSnapshot s;
    s.down_ = now;
    s.pressed_ = now & ~previous.down_;
    s.released_ = previous.down_ & ~now;
    return s;
}

void read_controls() {
    KeyBinding bindings[ACTION_COUNT];
    {
        // Copied so that one tick sees one consistent table and the lock is not held while the
        // keys are tested.
        std::lock_guard<std::mutex> lock(g_bindings_mutex);
        ensure_bindings();
        for (int i = 0; i < ACTION_COUNT; ++i) bindings[i] = g_bindings[i];
    }
    const bool shift = key[KEY_LSHIFT] || key[KEY_RSHIFT];
    std::bitset<ACTION_COUNT> now;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const KeyBinding& b = bindings[i];
        // Key 0 means unbound; the range test also guards the index into `key`.
        if (b.key <= 0 || b.key >= KEY_MAX || !key[b.key]) continue;
        if (b.shift && !shift) continue;
        now[size_t(i)] = true;
    }
    // A key bound with Shift to one action and without to another: with Shift
    // held only the first is down. (Before the gamepad's, which has no Shift.)
    for (int i = 0; i < ACTION_COUNT; ++i) {
        // With Shift+F12 held, both `screenshot` and `record_clip` are set by now; this drops
        // `screenshot`.
        if (!now[size_t(i)] || bindings[i].shift) continue;
        for (int j = 0; j < ACTION_COUNT; ++j)
            if (j != i && now[size_t(j)] && bindings[j].shift && bindings[j].key == bindings[i].key)
                now[size_t(i)] = false;
    }
    // An action held on both devices is released only when both let go.
    now |= gamepad_actions();
    g_snapshot = ControlsSnapshot::next(g_snapshot, now);
}

const ControlsSnapshot& controls() { return g_snapshot; }

// A key still held afterwards counts as pressed again at the next `read_controls`.
void clear_controls() { g_snapshot = ControlsSnapshot(); }
