#include "platform/allegro_linux.h"

#include "platform/window.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <malloc.h>
#include <pthread.h>
#include <thread>

namespace {

bool g_started = false;
bool g_sound_lists = false;
std::atomic<HWND (*)()> g_message_owner{nullptr};
std::atomic<const char*> g_message_caption{""};

void route_message(const char* msg) {
    HWND (*owner)() = g_message_owner.load();
    MessageBox(owner ? owner() : nullptr, msg, g_message_caption.load(), MB_OK);
}

// Mutex hooks the library's timer and input code use.
void* create_mutex() {
    auto* m = new pthread_mutex_t;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
    return m;
}
void destroy_mutex(void* h) {
    auto* m = static_cast<pthread_mutex_t*>(h);
    pthread_mutex_destroy(m);
    delete m;
}
void lock_mutex(void* h) { pthread_mutex_lock(static_cast<pthread_mutex_t*>(h)); }
void unlock_mutex(void* h) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(h)); }

// --- timer: Allegro's own pthread timer ------------------------------------
_DRIVER_INFO g_timer_list[] = {
    {TIMERDRV_UNIX_PTHREADS, &timerdrv_unix_pthreads, TRUE},
    {0, nullptr, 0},
};
_DRIVER_INFO* timer_drivers() { return g_timer_list; }

// --- keyboard: state comes from the window layer ---------------------------
// Serialises the window thread's feeding with Allegro's own key handling.
std::mutex g_key_mutex;

int kbd_init() { return 0; }
void kbd_exit() {}

KEYBOARD_DRIVER g_keyboard = {
    AL_ID('V', 'K', 'B', 'D'), "Window keyboard", "Window keyboard", "Window keyboard",
    FALSE, kbd_init, kbd_exit, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
_DRIVER_INFO g_keyboard_list[] = {
    {AL_ID('V', 'K', 'B', 'D'), &g_keyboard, TRUE},
    {0, nullptr, 0},
};
_DRIVER_INFO* keyboard_drivers() { return g_keyboard_list; }

// --- mouse: position comes from the window layer ---------------------------
int mouse_init() { return 3; }
void mouse_exit() {}
void mouse_position(int x, int y) {
    _mouse_x = x;
    _mouse_y = y;
    _handle_mouse_input();
}
void mouse_range(int, int, int, int) {}
void mouse_speed(int, int) {}
void mouse_mickeys(int* mx, int* my) {
    *mx = 0;
    *my = 0;
}

MOUSE_DRIVER g_mouse = {
    AL_ID('V', 'M', 'O', 'U'), "Window mouse", "Window mouse", "Window mouse",
    mouse_init, mouse_exit, nullptr, nullptr, mouse_position, mouse_range, mouse_speed,
    mouse_mickeys, nullptr, nullptr, nullptr,
};
_DRIVER_INFO g_mouse_list[] = {
    {AL_ID('V', 'M', 'O', 'U'), &g_mouse, TRUE},
    {0, nullptr, 0},
};
_DRIVER_INFO* mouse_drivers() { return g_mouse_list; }

// --- background manager: where the sound drivers mix ----------------------
// Calls the registered functions every millisecond, as Allegro's own does,
// but sleeps while none is registered (no sound device), instead of waking a
// thousand times a second for nothing. "Interrupts disabled" keeps the
// functions from running, as the drivers expect.
namespace bg {
constexpr int MAX_FUNCS = 16;
// Never destroyed: the thread may still wait on it while the process exits.
struct State {
    std::recursive_mutex mu;
    std::condition_variable_any changed;
    bg_func funcs[MAX_FUNCS] = {};
    int disabled = 0;
    bool alive = false;
    std::thread* worker = nullptr;
};
State& state() {
    static State* s = new State;
    return *s;
}

bool any_registered() {
    for (bg_func f : state().funcs)
        if (f) return true;
    return false;
}

void run() {
    State& s = state();
    std::unique_lock<std::recursive_mutex> lock(s.mu);
    while (s.alive) {
        s.changed.wait(lock, [&] { return !s.alive || (s.disabled == 0 && any_registered()); });
        if (!s.alive) break;
        for (bg_func f : s.funcs)
            if (f) f(1);
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

int init() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    if (s.worker) return 0;
    s.alive = true;
    s.worker = new std::thread(run);
    return 0;
}

void exit() {
    State& s = state();
    {
        std::lock_guard<std::recursive_mutex> lock(s.mu);
        s.alive = false;
    }
    s.changed.notify_all();
    if (s.worker) s.worker->join();
    delete s.worker;
    s.worker = nullptr;
}

int register_func(bg_func f) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    for (bg_func& slot : s.funcs)
        if (!slot) {
            slot = f;
            s.changed.notify_all();
            return 0;
        }
    return -1;
}

int unregister_func(bg_func f) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    for (bg_func& slot : s.funcs)
        if (slot == f) {
            slot = nullptr;
            return 0;
        }
    return -1;
}

void disable_interrupts() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    ++s.disabled;
}

void enable_interrupts() {
    State& s = state();
    {
        std::lock_guard<std::recursive_mutex> lock(s.mu);
        if (s.disabled > 0) --s.disabled;
    }
    s.changed.notify_all();
}

int interrupts_disabled() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    return s.disabled;
}
}  // namespace bg

bg_manager g_bg_manager = {
    1, bg::init, bg::exit, bg::register_func, bg::unregister_func, bg::enable_interrupts,
    bg::disable_interrupts, bg::interrupts_disabled,
};

// --- sound -----------------------------------------------------------------
_DRIVER_INFO* digi_drivers() { return _unix_digi_driver_list; }
_DRIVER_INFO* midi_drivers() { return _unix_midi_driver_list; }

}  // namespace

void platform_allegro_set_message_owner(HWND (*owner)()) { g_message_owner = owner; }

void platform_allegro_set_message_caption(const char* caption) { g_message_caption = caption ? caption : ""; }

bool platform_allegro_init() {
    if (g_started) return true;
    // Entering a level and importing allocate and free many small pictures
    // and decoder states; glibc handing its heap back to the system after
    // each of them costs about a third of the decoding time. A few MB kept
    // for reuse cost nothing in comparison.
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    system_none.message = route_message;
    system_none.create_mutex = create_mutex;
    system_none.destroy_mutex = destroy_mutex;
    system_none.lock_mutex = lock_mutex;
    system_none.unlock_mutex = unlock_mutex;
    system_none.timer_drivers = timer_drivers;
    system_none.keyboard_drivers = keyboard_drivers;
    system_none.mouse_drivers = mouse_drivers;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return false;
    // 32-bit pixels as 0xAARRGGBB: the window paints pages without conversion.
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
    _rgb_a_shift_32 = 24;
    set_color_depth(32);
    g_started = true;
    return true;
}

void platform_allegro_enable_sound() {
    if (g_sound_lists) return;
    // The Unix sound drivers run their mixing in a background thread and
    // come from modules listed in Allegro's modules.lst.
    _unix_bg_man = &g_bg_manager;
    if (_unix_bg_man->init() != 0) return;
    _unix_driver_lists_init();
    _unix_load_modules(SYSTEM_NONE);
    system_none.digi_drivers = digi_drivers;
    system_none.midi_drivers = midi_drivers;
    g_sound_lists = true;
}

namespace {
// A key pressed and released again before the engine's next tick would be
// lost to a program that reads the key state once per tick (a loaded
// machine, a quick tap). Its release is held back until a tick has seen it.
bool g_press_unseen[KEY_MAX];
bool g_release_held[KEY_MAX];
// What this layer has told Allegro about each key. Only the controls
// (frame/controls.h) read Allegro's key state.
bool g_key_down[KEY_MAX];

void set_key_state(int k, bool down) {
    if (down == g_key_down[k]) return;
    g_key_down[k] = down;
    if (!keyboard_driver) {
        // No keyboard installed (tests, tools): keep the plain state only.
        key[k] = down ? 1 : 0;
        return;
    }
    if (down)
        _handle_key_press(-1, k);
    else
        _handle_key_release(k);
}
}  // namespace

void platform_key_event(int k, bool down) {
    if (k <= 0 || k >= KEY_MAX) return;
    std::lock_guard<std::mutex> lock(g_key_mutex);
    if (down) {
        g_release_held[k] = false;
        if (!g_key_down[k]) g_press_unseen[k] = true;
    } else if (g_press_unseen[k]) {
        g_release_held[k] = true;
        return;
    }
    set_key_state(k, down);
}

void platform_keys_seen() {
    std::lock_guard<std::mutex> lock(g_key_mutex);
    for (int k = 1; k < KEY_MAX; ++k) {
        g_press_unseen[k] = false;
        if (g_release_held[k]) {
            g_release_held[k] = false;
            set_key_state(k, false);
        }
    }
}

void platform_clear_keys() {
    std::lock_guard<std::mutex> lock(g_key_mutex);
    for (int k = 1; k < KEY_MAX; ++k) {
        g_press_unseen[k] = false;
        g_release_held[k] = false;
        set_key_state(k, false);
        // Keys set by hand (tests without a keyboard driver) go up as well.
        if (!keyboard_driver) key[k] = 0;
    }
}

void platform_mouse_event(int x, int y) {
    if (mouse_driver == &g_mouse) {
        mouse_position(x, y);
    } else {
        mouse_x = x;
        mouse_y = y;
    }
}
