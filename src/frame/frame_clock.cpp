#include "frame/frame_clock.h"

#include "base/variables.h"
#include "frame/controls.h"
#include "frame/housekeeping.h"
#include "platform/allegro_linux.h"
#include "platform/scaled_picture.h"
#include "platform/stream_copy.h"
#include "platform/window.h"

#include <allegro.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

bool update_gfx = false;
int16_t num_frames_drawn = 0;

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

// A rectangle of page pixels, x0 <= x < x1, y0 <= y < y1.
struct PageRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

PageRect whole(const BITMAP* b) { return {0, 0, b->w, b->h}; }

PageRect intersection(const PageRect& a, const PageRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

PageRect bounding(const PageRect& a, const PageRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

void clear_rect(BITMAP* page, const PageRect& r) {
    if (!r.empty()) rectfill(page, r.x0, r.y0, r.x1 - 1, r.y1 - 1, makecol32(0, 0, 0));
}

// Blacks out the part of `area` that lies outside `keep`.
void clear_outside(BITMAP* page, const PageRect& area, const PageRect& keep) {
    const PageRect k = intersection(area, keep);
    if (k.empty()) {
        clear_rect(page, area);
        return;
    }
    clear_rect(page, {area.x0, area.y0, area.x1, k.y0});
    clear_rect(page, {area.x0, k.y1, area.x1, area.y1});
    clear_rect(page, {area.x0, k.y0, k.x0, k.y1});
    clear_rect(page, {k.x1, k.y0, area.x1, k.y1});
}

// A picture of sw x sh pixels scaled to the w x h rectangle at (dx, dy) by
// nearest neighbour: page pixel (x, y) shows the picture's pixel
// (floor((x - dx) sw / w), floor((y - dy) sh / h)), as stretch_blit does.
struct Scaling {
    int dx = 0, dy = 0, w = 0, h = 0, sw = 0, sh = 0;
    bool operator==(const Scaling& o) const {
        return dx == o.dx && dy == o.dy && w == o.w && h == o.h && sw == o.sw && sh == o.sh;
    }
    int src_row(int y) const { return int(int64_t(y - dy) * sh / h); }
    int src_col(int x) const { return int(int64_t(x - dx) * sw / w); }
    // The first page row showing picture row k (k = sh: the row after the last).
    int first_row(int k) const { return dy + int((int64_t(k) * h + sh - 1) / sh); }
};

// What each page may hold besides black: the bounding box of what was drawn
// on it the last time. Only that part is cleared for the next frame, and only
// where the picture does not cover it anyway.
//
// A page whose last frame scaled its picture by our own nearest-neighbour
// scaling also keeps that picture: the window scales it itself, from the
// picture, but for the rows that the cursor covers, which the page holds;
// and the next frame is told which rows differ from the other page, the
// one the window shows now.
struct PageState {
    const BITMAP* page = nullptr;
    PageRect drawn;
    bool framed = false;            // it shows `picture` scaled by `map`, plus `cursor`
    std::vector<uint32_t> picture;  // map.sw x map.sh, row by row
    Scaling map;
    PageRect cursor;
};
PageState g_page_state[2];

PageState* state_of(const BITMAP* page) {
    for (PageState& st : g_page_state)
        if (page && st.page == page) return &st;
    return nullptr;
}

PageState* other_state(const BITMAP* page) {
    PageState* st = state_of(page);
    if (!st) return nullptr;
    return st == &g_page_state[0] ? &g_page_state[1] : &g_page_state[0];
}

// The frame being drawn: its page, the part of it to clear, and whether the
// picture has been put on it yet (the stretch clears around itself).
BITMAP* g_frame_page = nullptr;
PageRect g_frame_clear;
PageRect g_frame_covered;
bool g_frame_stretched = false;
bool g_frame_scaled = false;            // by our own scaling, the picture kept
const BITMAP* g_framed_page = nullptr;  // the page the last frame went to
// The page rows in which the frame differs from the other page; known only
// when both pages hold pictures scaled by our own scaling alike.
bool g_frame_rows_known = false;
std::vector<std::pair<int, int>> g_frame_rows;
// The page rows the frame's scaled picture covers, [y0, y1), in runs of
// alike rows (those showing one picture row), and its columns; and, once
// the frame is done, the picture as the window is to scale it (no rows when
// the frame has none).
struct ScaledRows {
    int y0 = 0, y1 = 0;
    PageRect clip;
    Scaling map;
    const BITMAP* picture = nullptr;
};
ScaledRows g_frame_blocks;
ScaledPicture g_frame_picture;
// The picture rows a frame redraws, kept from frame to frame.
std::vector<char> g_redraw;
// Where the frame's cursor goes, known before the picture is drawn.
PageRect g_frame_cursor;

// Each row of a run shows the run's picture row, scaled, but for the runs
// the cursor, drawn over the picture, reaches into: the page holds those.
void note_picture_rows(const BITMAP* page, const PageRect& cursor) {
    const ScaledRows& b = g_frame_blocks;
    ScaledPicture& p = g_frame_picture;
    p.pixels = reinterpret_cast<const uint32_t*>(b.picture->line[0]);
    p.pitch_bytes = b.picture->h > 1 ? int(b.picture->line[1] - b.picture->line[0]) : b.picture->w * 4;
    p.sw = b.map.sw;
    p.sh = b.map.sh;
    p.dx = b.map.dx;
    p.dy = b.map.dy;
    p.w = b.map.w;
    p.h = b.map.h;
    p.x0 = b.clip.x0;
    p.x1 = b.clip.x1;
    p.rows.assign(size_t(page->h), -1);
    for (int y = b.y0; y < b.y1;) {
        const int k = b.map.src_row(y);
        const int first = std::max(b.y0, b.map.first_row(k));
        const int end = std::min(b.y1, b.map.first_row(k + 1));
        const bool cut = !cursor.empty() && cursor.y0 < end && cursor.y1 > first;
        for (; y < end; ++y)
            if (!cut) p.rows[size_t(y)] = k;
    }
}

// Whether the pixels of a cursor drawn over `now` differ from those of one
// drawn over `before` on the other page, whose picture differs from this
// page's in the rows `g_frame_rows` lists.
bool cursor_changed(const PageRect& before, const PageRect& now) {
    if (before.x0 != now.x0 || before.y0 != now.y0 || before.x1 != now.x1 || before.y1 != now.y1) return true;
    if (now.empty()) return false;
    for (const auto& r : g_frame_rows)
        if (r.first < now.y1 && r.second > now.y0) return true;
    return false;
}

void add_rows(int y0, int y1) {
    if (y1 <= y0) return;
    if (!g_frame_rows.empty() && y0 <= g_frame_rows.back().second) {
        g_frame_rows.back().second = std::max(g_frame_rows.back().second, y1);
        return;
    }
    g_frame_rows.emplace_back(y0, y1);
}

// The picture `src` scaled by `m` onto `dest`, only the part inside `clip`,
// and, with `only_rows`, only the page rows showing picture rows it marks.
// Rows showing the same picture row are copies of the first.
void scale_picture(BITMAP* src, BITMAP* dest, const Scaling& m, const PageRect& clip,
                   const std::vector<char>* only_rows = nullptr) {
    const int x0 = clip.x0, x1 = clip.x1;
    const size_t row_bytes = size_t(x1 - x0) * 4;
    // Kept from frame to frame, with its table of columns.
    static RowScaler scaler;
    scaler.set(m.dx, m.w, m.sw, x0, x1);
    int prev_sy = -1;
    const uint32_t* prev = nullptr;
    for (int y = clip.y0; y < clip.y1; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(dest->line[y]) + x0;
        const int sy = m.src_row(y);
        if (only_rows && !(*only_rows)[size_t(sy)]) continue;
        if (sy == prev_sy) {
            stream_copy(out, prev, row_bytes);
            continue;
        }
        scaler.scale(reinterpret_cast<const uint32_t*>(src->line[sy]), out);
        prev = out;
        prev_sy = sy;
    }
    stream_copy_done();
}

// Whether our own scaling can draw `src_w` x `src_h` of `src` onto `dest`.
bool own_scaling(BITMAP* src, BITMAP* dest, int src_w, int src_h) {
    return src_w <= src->w && src_h <= src->h && is_memory_bitmap(src) && is_memory_bitmap(dest) &&
           bitmap_color_depth(src) == 32 && bitmap_color_depth(dest) == 32;
}

PageRect clip_of(const BITMAP* b) { return b->clip ? PageRect{b->cl, b->ct, b->cr, b->cb} : whole(b); }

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
    for (int i = 0; i < 2; ++i) {
        g_page_state[i] = PageState();
        g_page_state[i].page = pages[i];
    }
    active_page = pages[0];
    BITMAP* shown = pages[1];
    window_system()->present(reinterpret_cast<const uint32_t*>(shown->line[0]), shown->w, shown->h,
                             int(shown->line[1] - shown->line[0]));
}

void UpdateScreen() {
    if (!active_page) return;
    BITMAP* p = active_page;
    // A page drawn by other code than the frame (the import's progress
    // screens) may hold anything anywhere.
    const bool rows_known = p == g_framed_page && g_frame_rows_known;
    const bool scaled_known = p == g_framed_page && !g_frame_picture.rows.empty();
    if (PageState* st = state_of(p))
        if (p != g_framed_page) {
            st->drawn = whole(p);
            st->framed = false;
        }
    g_framed_page = nullptr;
    g_frame_rows_known = false;
    const int pitch = p->h > 1 ? int(p->line[1] - p->line[0]) : p->w * 4;
    if (scaled_known) {
        window_system()->present_page(reinterpret_cast<const uint32_t*>(p->line[0]), p->w, p->h, pitch,
                                      rows_known ? &g_frame_rows : nullptr, g_frame_picture);
        g_frame_picture.rows.clear();
        active_page = (active_page == pages[0]) ? pages[1] : pages[0];
        return;
    }
    g_frame_picture.rows.clear();
    if (rows_known) {
        window_system()->present_rows(reinterpret_cast<const uint32_t*>(p->line[0]), p->w, p->h,
                                      p->h > 1 ? int(p->line[1] - p->line[0]) : p->w * 4, g_frame_rows);
        active_page = (active_page == pages[0]) ? pages[1] : pages[0];
        return;
    }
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
    platform_keys_seen();
}

void stretch_picture(BITMAP* src, BITMAP* dest, int src_w, int src_h, int dx, int dy, int dest_w,
                     int dest_h) {
    if (!src || !dest || src_w <= 0 || src_h <= 0 || dest_w <= 0 || dest_h <= 0) return;
    if (!own_scaling(src, dest, src_w, src_h)) {
        stretch_blit(src, dest, 0, 0, src_w, src_h, dx, dy, dest_w, dest_h);
        return;
    }
    const Scaling m{dx, dy, dest_w, dest_h, src_w, src_h};
    const PageRect clip = intersection(clip_of(dest), {dx, dy, dx + dest_w, dy + dest_h});
    if (!clip.empty()) scale_picture(src, dest, m, clip);
}

namespace {

// The frame's picture put on its page by our own scaling, as far as it
// differs from what the page holds; notes the rows that differ from the
// other page. False when the page's picture is not tracked this way.
bool scale_changed_rows(BITMAP* page, BITMAP* picture, int src_w, int src_h, int x, int y, int w, int h) {
    PageState* st = state_of(page);
    PageState* other = other_state(page);
    if (!st || !other || src_w <= 0 || src_h <= 0 || !own_scaling(picture, page, src_w, src_h)) return false;
    const Scaling m{x, y, w, h, src_w, src_h};
    auto same_geometry = [&](const PageState& p) { return p.framed && p.map == m; };
    auto row = [&](int sy) { return reinterpret_cast<const uint32_t*>(picture->line[sy]); };
    const size_t row_bytes = size_t(src_w) * 4;
    // This page: only the runs of alike rows that the frame's cursor will
    // cover, whole. The window scales the other rows from the picture.
    std::vector<char>& redraw = g_redraw;
    redraw.assign(size_t(src_h), 0);
    const PageRect& c = g_frame_cursor;
    if (!c.empty())
        for (int sy = std::max(0, m.src_row(std::max(c.y0, y))); sy < src_h && m.first_row(sy) < c.y1; ++sy)
            redraw[size_t(sy)] = 1;
    const PageRect clip = intersection(clip_of(page), {x, y, x + w, y + h});
    if (!clip.empty()) scale_picture(picture, page, m, clip, &redraw);
    g_frame_blocks = {clip.y0, clip.empty() ? clip.y0 : clip.y1, clip, m, picture};
    // Against the other page: the picture rows that differ; the cursors are
    // added when the frame is done.
    g_frame_rows.clear();
    g_frame_rows_known = same_geometry(*other);
    if (g_frame_rows_known)
        for (int sy = 0; sy < src_h; ++sy)
            if (std::memcmp(&other->picture[size_t(sy) * size_t(src_w)], row(sy), row_bytes) != 0)
                add_rows(m.first_row(sy), m.first_row(sy + 1));
    st->picture.resize(size_t(src_w) * size_t(src_h));
    for (int sy = 0; sy < src_h; ++sy) std::memcpy(&st->picture[size_t(sy) * size_t(src_w)], row(sy), row_bytes);
    st->map = m;
    return true;
}

}  // namespace

void stretch_to_display(BITMAP* dest, BITMAP* picture, int src_w, int src_h, int height_cut) {
    if (!picture || !dest) return;
    const int x = displayoffset_x, y = displayoffset_y, w = display_area_w;
    const int h = display_area_h - height_cut;
    if (w <= 0 || h <= 0) return;
    if (dest == g_frame_page && !g_frame_stretched) {
        // Black around the picture: what the last frame on this page drew
        // outside the rectangle the picture now covers.
        g_frame_covered = intersection(whole(dest), {x, y, x + w, y + h});
        clear_outside(dest, g_frame_clear, g_frame_covered);
        g_frame_stretched = true;
        g_frame_scaled = scale_changed_rows(dest, picture, src_w, src_h, x, y, w, h);
        if (g_frame_scaled) return;
    }
    stretch_picture(picture, dest, src_w, src_h, x, y, w, h);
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

void draw_mode_frame(const std::function<void()>& draw) {
    ++num_frames_drawn;
    BITMAP* page = active_page;
    if (page) {
        acquire_bitmap(page);
        PageState* st = state_of(page);
        g_frame_page = page;
        g_frame_clear = st ? st->drawn : whole(page);
        g_frame_covered = PageRect{};
        g_frame_stretched = g_frame_scaled = g_frame_rows_known = false;
        const int cx = mouse_x, cy = mouse_y;
        g_frame_cursor = CursorBMP ? intersection(whole(page), {cx, cy, cx + CursorBMP->w, cy + CursorBMP->h})
                                   : PageRect{};
        if (draw) draw();
        // A frame without the picture is black but for the cursor.
        if (!g_frame_stretched) clear_rect(page, g_frame_clear);
        PageRect drawn = g_frame_covered;
        const PageRect cursor = g_frame_cursor;
        if (CursorBMP) {
            draw_sprite(page, CursorBMP, cx, cy);
            drawn = bounding(drawn, cursor);
        }
        if (st) {
            st->drawn = drawn;
            st->framed = g_frame_scaled;
            st->cursor = cursor;
        }
        if (g_frame_rows_known) {
            // Both cursors' rows differ, the other page's and this one's,
            // unless the cursor stands where it stood over rows of the
            // picture that did not change.
            const PageState* other = other_state(page);
            if (cursor_changed(other->cursor, cursor)) {
                std::vector<std::pair<int, int>> rows;
                rows.swap(g_frame_rows);
                rows.emplace_back(other->cursor.y0, other->cursor.y1);
                rows.emplace_back(cursor.y0, cursor.y1);
                std::sort(rows.begin(), rows.end());
                for (const auto& r : rows) add_rows(r.first, r.second);
            }
        }
        // The picture is the last thing the frame's drawing puts on the page.
        g_frame_picture.rows.clear();
        if (g_frame_scaled) note_picture_rows(page, cursor);
        g_frame_page = nullptr;
        g_framed_page = page;
        release_bitmap(page);
    }
    UpdateScreen();
    update_gfx = false;
}

void run_mode_loop(const ModeLoopHooks& hooks) {
    const std::function<bool()> over = [&] { return STATEOVER || (hooks.stop && hooks.stop()); };
    while (!over()) {
        if (hooks.pass) hooks.pass();
        while (gametime > 0) {
            read_controls();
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

void reset_frame_globals() {
    update_gfx = false;
    num_frames_drawn = 0;
    menu_key_status = 0;
}
