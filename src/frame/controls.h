// The controls: the one place that reads the keyboard. Once per tick the mode
// loop takes a snapshot of the named actions (which are down, which went down
// or up since the last snapshot); the character, the camera, the level
// player's Page keys and the housekeeping read only that snapshot.
//
// Each action has a key binding; the defaults are the engine's fixed keys.
// A key tapped between two ticks is still seen by one snapshot: the window
// layer holds its release back until a tick has consumed it
// (`platform_keys_seen`, called by the tick bookkeeping).
#pragma once

#include "base/notice.h"

#include <bitset>
#include <cstddef>
#include <string>

// The named actions, in the order the Controls list shows them. `close` (Esc)
// is fixed and not rebindable; every other action is.
enum class Action : int {
    run_right,
    walk_right,
    jump,
    walk_left,
    run_left,
    easing_quick,
    easing_slow,
    camera_left,
    camera_right,
    camera_up,
    camera_down,
    camera_fast,
    camera_faster,
    next_level,
    previous_level,
    menu,
    screenshot,
    record_clip,
    physics_overlay,
    close,
};
constexpr int ACTION_COUNT = int(Action::close) + 1;
// The actions a user may bind: all but `close`.
constexpr int BINDABLE_ACTION_COUNT = int(Action::close);

// The action's name as stored under [controls] ("run_right" ...).
const char* action_name(Action a);

// A key of an action: an Allegro key code, optionally with either Shift key
// held. A binding without Shift is down whatever the Shift keys do, unless
// another action binds the same key with Shift and that one is down (F12 and
// Shift+F12 are two actions).
struct KeyBinding {
    int key = 0;
    bool shift = false;
    bool operator==(const KeyBinding& o) const { return key == o.key && shift == o.shift; }
    bool operator!=(const KeyBinding& o) const { return !(*this == o); }
};

KeyBinding default_binding(Action a);
KeyBinding current_binding(Action a);
void set_binding(Action a, KeyBinding b);
// Every action back to its default key.
void reset_bindings();

// A binding's stored name: the X key name, after "shift+" when Shift is part
// of it ("space", "Page_Up", "shift+F12"); empty for no key.
std::string binding_name(KeyBinding b);
// The binding a stored name stands for, without regard to case; false for a
// name that is no known key.
bool binding_from_name(const std::string& name, KeyBinding* b);
// Why `a` cannot have the key `b` ("" when it can): a key that another
// action has already, or Esc, which closes the program.
std::string binding_refusal(Action a, KeyBinding b);
// Gives `a` the key `b` unless `binding_refusal` says why not (returned).
std::string try_binding(Action a, KeyBinding b);

// [controls] of Configuration.INI: one line per action whose key differs
// from its default ("jump = space"). Loading starts from the defaults; lines
// with an unknown action or key name, or a key another action has, are
// ignored, and one notice names them all. Storing writes the lines of the
// actions that differ and removes the others.
Notices load_bindings();
void store_bindings();

class ControlsSnapshot {
public:
    bool down(Action a) const { return down_[size_t(a)]; }
    // Down in this snapshot and up in the one before.
    bool pressed(Action a) const { return pressed_[size_t(a)]; }
    // Up in this snapshot and down in the one before.
    bool released(Action a) const { return released_[size_t(a)]; }

    // The snapshot that follows `previous` with the actions in `now` down.
    static ControlsSnapshot next(const ControlsSnapshot& previous, const std::bitset<ACTION_COUNT>& now);

private:
    std::bitset<ACTION_COUNT> down_, pressed_, released_;
};

// Reads the keyboard once into the current snapshot. The mode loop calls it at
// the start of every tick it consumes; tests that drive a unit's tick
// directly call it after setting keys.
void read_controls();
// The snapshot of the tick being processed.
const ControlsSnapshot& controls();
// Forgets the current snapshot (every action up, nothing pressed): when a mode
// starts, and in tests.
void clear_controls();
