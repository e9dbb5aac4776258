// The 60 Hz frame clock, the two pages and the loop every mode runs.
#pragma once

#include <functional>

#include <cstdint>

struct BITMAP;

// A frame is due: set when a tick is consumed, cleared when a frame is drawn.
extern bool update_gfx;
// Frames drawn since the last consumed tick, which enter the FPS ring.
extern int16_t num_frames_drawn;

// Timer callback (60 Hz): one more pending tick; wakes a mode waiting for it.
void Timer();
// Installs `Timer` at 60 Hz. From then on the mode loops sleep between ticks
// instead of polling; without it (tests that feed `gametime` themselves) they
// poll as before.
void install_frame_timer();
// Removes it again; the loops poll from then on.
void remove_frame_timer();
// Wakes the engine thread if it waits for the next tick. Every request that a
// running mode must see at once (close, Stop, Start) calls it after setting
// its flags.
void wake_engine();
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
// Copies the top-left `src_w` x `src_h` of `src` into the `dest_w` x `dest_h`
// rectangle at (dx, dy) of `dest`, clipped to `dest`'s clip rectangle, by
// nearest neighbour with the same pixels as stretch_blit, several times
// faster: by pixel replication when the rectangle is a whole multiple of the
// source, else through a table of columns (stretch_blit itself for bitmaps
// other than 32-bit memory bitmaps).
void stretch_picture(BITMAP* src, BITMAP* dest, int src_w, int src_h, int dx, int dy, int dest_w,
                     int dest_h);
// Draws "FPS: n" at the top right of a 256 x 224 game picture while the
// View option is on.
void draw_fps_counter(BITMAP* picture);

// What a mode adds to the loop; every hook may be empty.
struct ModeLoopHooks {
    std::function<void()> pass;    // at the start of every pass of the loop
    std::function<bool()> paused;  // true: a consumed tick skips its logic step
    std::function<void()> tick;    // one step of the mode's logic
    std::function<bool()> stop;    // ends the loop, as STATEOVER does
    std::function<void()> draw;    // puts the mode's picture on `active_page`
};

// The loop every mode runs until STATEOVER (or its own stop test) is set:
// each pending tick is consumed with the housekeeping, one logic step (unless
// paused) and the tick bookkeeping; after a batch of ticks one frame is drawn:
// the page is acquired and made black where the picture will not cover it,
// `draw` puts the picture on `active_page`, the mouse cursor goes on top, and
// the page is shown. With no tick pending the loop sleeps until the next one,
// or until a request wakes it.
void run_mode_loop(const ModeLoopHooks& hooks);
// One frame of that loop: counted, `draw` puts the picture on the acquired
// `active_page`, the cursor goes on top, and the page is shown.
void draw_mode_frame(const std::function<void()>& draw);
void run_mode_loop(const std::function<void()>& logic, const std::function<void()>& draw);

// Puts the frame folder's globals (these and the housekeeping's
// `menu_key_status`) back to their values at program start. For tests, beside
// `reset_engine_globals`.
void reset_frame_globals();
