/*
 * Turns the state of one SDL game controller into the set of actions held down, polled afresh on
 * each `gamepad_actions` call. `gamepad_start` must succeed first; until then, and after
 * `gamepad_stop`, the poll returns an empty set without calling SDL. Each poll handles removals,
 * opens a pad if none is open, and then reads buttons and axes. One mutex guards the handle, id
 * and name, so the name can be asked for from another thread.
 */
#include "frame/gamepad.h"

#include <SDL.h>

#include <mutex>

namespace {

// The pad state is read on the engine thread and named on the window thread
// (Help > Controls).
std::mutex g_pad_mutex;
bool g_started = false;
SDL_GameController* g_pad = nullptr;
// SDL's instance id of the open pad, which removal events carry; -1 while none is open.
SDL_JoystickID g_pad_id = -1;
std::string g_pad_name;

// A stick is taken as pushed past half its way.
constexpr int STICK_THRESHOLD = 16384;

// With the lock held: the first game controller there is, when none is open.
void open_first_pad() {
    // Keeps a pad that is already open, so a second one connected later does not take over.
    if (g_pad) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        g_pad = SDL_GameControllerOpen(i);
        // A controller that fails to open is passed over and the next index tried.
        if (!g_pad) continue;
        g_pad_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_pad));
        const char* name = SDL_GameControllerName(g_pad);
        g_pad_name = name && *name ? name : "Gamepad";
        return;
    }
}

// Needs the lock held; harmless when no pad is open.
void close_pad() {
    if (g_pad) SDL_GameControllerClose(g_pad);
    g_pad = nullptr;
    g_pad_id = -1;
    g_pad_name.clear();
}

}  // namespace

bool gamepad_start() {
    std::lock_guard<std::mutex> lock(g_pad_mutex);
    if (g_started) return true;
    // Hints must be set before the subsystem starts, or SDL may already have installed its signal
    // handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // No SDL window has the focus: the pad is read all the same.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    g_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (g_started) open_first_pad();
    return g_started;
}

void gamepad_stop() {
    std::lock_guard<std::mutex> lock(g_pad_mutex);
    if (!g_started) return;
    // The handle has to be closed while the subsystem still runs.
    close_pad();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_started = false;
}

std::bitset<ACTION_COUNT> gamepad_actions() {
    std::bitset<ACTION_COUNT> out;
    std::lock_guard<std::mutex> lock(g_pad_mutex);
    if (!g_started) return out;
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMAPPED) > 0 ||
           SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED) > 0) {
        // The type is tested first because `which` is a device index in added events, but an
        // instance id in removed ones.
        if ((e.type == SDL_CONTROLLERDEVICEREMOVED || e.type == SDL_JOYDEVICEREMOVED) && e.cdevice.which == g_pad_id)
            close_pad();
    }
    // The other events (axis and button motion) are not needed: the state is read.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Catches a pad that has gone without a matching removal event; the next line can then open
    // another in the same poll.
    if (g_pad && !SDL_GameControllerGetAttached(g_pad)) close_pad();
    open_first_pad();
    if (!g_pad) return out;

    auto button = [](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(g_pad, b) != 0; };
    auto axis = [](SDL_GameControllerAxis a) { return int(SDL_GameControllerGetAxis(g_pad, a)); };
    const bool left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || axis(SDL_CONTROLLER_AXIS_LEFTX) <= -STICK_THRESHOLD;
    const bool right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || axis(SDL_CONTROLLER_AXIS_LEFTX) >= STICK_THRESHOLD;
    const bool run = button(SDL_CONTROLLER_BUTTON_X);
    // X selects running instead of walking, never both: right with X held sets `run_right` and
    // leaves `walk_right` clear.
    if (right) out[size_t(run ? Action::run_right : Action::walk_right)] = true;
    if (left) out[size_t(run ? Action::run_left : Action::walk_left)] = true;
    out[size_t(Action::jump)] = button(SDL_CONTROLLER_BUTTON_A);
    out[size_t(Action::next_level)] = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    out[size_t(Action::previous_level)] = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    out[size_t(Action::menu)] = button(SDL_CONTROLLER_BUTTON_START);
    out[size_t(Action::camera_left)] = axis(SDL_CONTROLLER_AXIS_RIGHTX) <= -STICK_THRESHOLD;
    out[size_t(Action::camera_right)] = axis(SDL_CONTROLLER_AXIS_RIGHTX) >= STICK_THRESHOLD;
    // SDL's Y axis is negative upwards, so -20000 gives `camera_up` and -10000 gives nothing.
    out[size_t(Action::camera_up)] = axis(SDL_CONTROLLER_AXIS_RIGHTY) <= -STICK_THRESHOLD;
    out[size_t(Action::camera_down)] = axis(SDL_CONTROLLER_AXIS_RIGHTY) >= STICK_THRESHOLD;
    return out;
}

std::string gamepad_name() {
    std::lock_guard<std::mutex> lock(g_pad_mutex);
    return g_pad_name;
}

std::string gamepad_description() {
    // `gamepad_name` takes and releases the mutex itself; holding it here as well would lock a
    // non-recursive mutex twice.
    const std::string name = gamepad_name();
    return std::string("Gamepad: ") + (name.empty() ? "none connected." : name + " connected.") +
           "\nD-pad or left stick: walk (with X held: run); A: jump; right and left shoulder: next and previous "
           "level; Start: Menu; right stick: camera.";
}
