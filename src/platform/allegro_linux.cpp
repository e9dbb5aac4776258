#include "platform/allegro_linux.h"

#include "engine/variables.h"
#include "platform/window.h"

#include <allegro.h>

#include <cerrno>
#include <pthread.h>

const char* const ALLEGRO_MESSAGE_CAPTION = "VANTOR Game Engine v0.0.4.2d";

namespace {

bool g_started = false;

void route_message(const char* msg) {
    MessageBox(MAIN_WINDOW_HANDLE, msg, ALLEGRO_MESSAGE_CAPTION, MB_OK);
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

}  // namespace

bool platform_allegro_init() {
    if (g_started) return true;
    system_none.message = route_message;
    system_none.create_mutex = create_mutex;
    system_none.destroy_mutex = destroy_mutex;
    system_none.lock_mutex = lock_mutex;
    system_none.unlock_mutex = unlock_mutex;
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
