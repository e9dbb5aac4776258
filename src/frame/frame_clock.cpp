#include "frame/frame_clock.h"

#include "base/variables.h"
#include "frame/housekeeping.h"
#include "platform/window.h"

#include <allegro.h>
#include <sched.h>

#include <cstdio>

void Timer() { gametime.fetch_add(1); }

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

void run_mode_loop(const std::function<void()>& logic, const std::function<void()>& draw) {
    while (!STATEOVER) {
        while (gametime > 0) {
            Apllication_Critical_Functions();
            if (logic) logic();
            consume_tick_bookkeeping();
        }
        if (update_gfx && active_page) {
            ++num_frames_drawn;
            acquire_bitmap(active_page);
            clear_to_color(active_page, makecol32(0, 0, 0));
            if (draw) draw();
            if (CursorBMP) draw_sprite(active_page, CursorBMP, mouse_x, mouse_y);
            release_bitmap(active_page);
            UpdateScreen();
            update_gfx = false;
        } else {
            // Waiting for the next tick: keep polling, but let other threads
            // of this processor run.
            sched_yield();
        }
    }
}

