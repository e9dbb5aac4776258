#include "frame/frame_clock.h"

#include "base/variables.h"
#include "frame/housekeeping.h"
#include "platform/window.h"

#include <allegro.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// The engine thread sleeps on this between ticks; the timer and the window
// thread's requests notify it.
std::mutex g_tick_mutex;
std::condition_variable g_tick_signal;
std::atomic<bool> g_timer_installed{false};

// A missed notification costs at most this long (two ticks).
constexpr auto MAX_TICK_WAIT = std::chrono::microseconds(33334);

// Sleeps until a tick is pending or `over` holds.
void wait_for_tick(const std::function<bool()>& over) {
    if (!g_timer_installed) return;
    std::unique_lock<std::mutex> lock(g_tick_mutex);
    g_tick_signal.wait_for(lock, MAX_TICK_WAIT, [&] { return gametime > 0 || over(); });
}

}  // namespace

void Timer() {
    gametime.fetch_add(1);
    wake_engine();
}

void install_frame_timer() {
    g_timer_installed = true;
    install_int_ex(Timer, BPS_TO_TIMER(60));
}

void remove_frame_timer() {
    remove_int(Timer);
    g_timer_installed = false;
}

void wake_engine() {
    // Taking the lock orders this wake after a waiter's test of its condition,
    // so the change that was just made cannot slip between test and sleep.
    { std::lock_guard<std::mutex> lock(g_tick_mutex); }
    g_tick_signal.notify_all();
}

void InitializeScreenUpdate() {
    // Pages cover the whole virtual screen so that the full-screen modes are
    // never cut off, and are never smaller than the engine's 1280 x 1280.
    const int w = displaymonitorcx > 1280 ? displaymonitorcx : 1280;
    const int h = displaymonitorcy > 1280 ? displaymonitorcy : 1280;
    pages[0] = create_bitmap_ex(32, w, h);
    if (!pages[0]) return;
    pages[1] = create_bitmap_ex(32, w, h);
    if (!pages[1]) {
        destroy_bitmap(pages[0]);
        pages[0] = nullptr;
        return;
    }
    clear_to_color(pages[0], makecol32(0, 0, 0));
    clear_to_color(pages[1], makecol32(0, 0, 0));
    active_page = pages[0];
    BITMAP* shown = pages[1];
    window_system()->present(reinterpret_cast<const uint32_t*>(shown->line[0]), shown->w, shown->h,
                             int(shown->line[1] - shown->line[0]));
}

void UpdateScreen() {
    if (!active_page) return;
    BITMAP* p = active_page;
    window_system()->present(reinterpret_cast<const uint32_t*>(p->line[0]), p->w, p->h,
                             p->h > 1 ? int(p->line[1] - p->line[0]) : p->w * 4);
    active_page = (active_page == pages[0]) ? pages[1] : pages[0];
}

void consume_tick_bookkeeping() {
    fps = int16_t(fps - frames[59] + num_frames_drawn);
    for (int i = 59; i >= 1; --i) frames[i] = frames[i - 1];
    frames[0] = num_frames_drawn;
    num_frames_drawn = 0;
    update_gfx = true;
    gametime.fetch_sub(1);
}

void stretch_to_display(BITMAP* dest, BITMAP* picture, int src_w, int src_h, int height_cut) {
    if (!picture || !dest) return;
    const int h = display_area_h - height_cut;
    if (display_area_w <= 0 || h <= 0) return;
    stretch_blit(picture, dest, 0, 0, src_w, src_h, displayoffset_x, displayoffset_y,
                 display_area_w, h);
}

void draw_fps_counter(BITMAP* picture) {
    if (!DISPLAY_FPS_COUNTER || !picture || !MicroFont) return;
    char text[32];
    snprintf(text, sizeof text, "FPS: %i", int(fps));
    // White with a black shadow, readable over any picture.
    const int x = 256 - 2 - text_length(MicroFont, text);
    textout_ex(picture, MicroFont, text, x + 1, 2, makecol32(0, 0, 0), -1);
    textout_ex(picture, MicroFont, text, x, 1, makecol32(255, 255, 255), -1);
}

namespace {

// One frame of a mode: counted, drawn on the active page, shown.
void draw_mode_frame(const std::function<void()>& draw) {
    ++num_frames_drawn;
    BITMAP* page = active_page;
    if (page) {
        acquire_bitmap(page);
        clear_to_color(page, makecol32(0, 0, 0));
        if (draw) draw();
        if (CursorBMP) draw_sprite(page, CursorBMP, mouse_x, mouse_y);
        release_bitmap(page);
    }
    UpdateScreen();
    update_gfx = false;
}

}  // namespace

void run_mode_loop(const ModeLoopHooks& hooks) {
    const std::function<bool()> over = [&] { return STATEOVER || (hooks.stop && hooks.stop()); };
    while (!over()) {
        if (hooks.pass) hooks.pass();
        while (gametime > 0) {
            Apllication_Critical_Functions();
            if (hooks.tick && !(hooks.paused && hooks.paused())) hooks.tick();
            consume_tick_bookkeeping();
        }
        if (update_gfx)
            draw_mode_frame(hooks.draw);
        else
            wait_for_tick(over);
    }
}

void run_mode_loop(const std::function<void()>& logic, const std::function<void()>& draw) {
    ModeLoopHooks hooks;
    hooks.tick = logic;
    hooks.draw = draw;
    run_mode_loop(hooks);
}
