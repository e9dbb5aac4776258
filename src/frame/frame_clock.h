// The 60 Hz frame clock, the two pages and the loop every mode runs.
#pragma once

#include <functional>

struct BITMAP;

// Timer callback (60 Hz): one more pending tick.
void Timer();
// Creates the two pages (at least 1280 x 1280, and as large as the virtual
// screen) and shows one of them.
void InitializeScreenUpdate();
// Shows `active_page` and makes the other page the active one.
void UpdateScreen();
// The bookkeeping of one consumed tick: the FPS ring, `update_gfx`, and one
// pending tick less.
void consume_tick_bookkeeping();
// Stretches the top-left `src_w` x `src_h` of a game picture into the display
// rectangle of the page `dest`; `height_cut` pixels are taken off the
// rectangle's height (the start screen's menu bar in full screen).
void stretch_to_display(BITMAP* dest, BITMAP* picture, int src_w, int src_h, int height_cut);
// Draws "FPS: n" at the top right of a 256 x 224 game picture while the
// View option is on.
void draw_fps_counter(BITMAP* picture);

// The loop every mode runs until STATEOVER is set: each pending tick is
// consumed with the housekeeping, one `logic` step (may be empty) and the
// tick bookkeeping; after a batch of ticks one frame is drawn: the page is
// acquired and cleared to black, `draw` puts the picture on `active_page`,
// the mouse cursor goes on top, and the page is shown.
void run_mode_loop(const std::function<void()>& logic, const std::function<void()>& draw);

