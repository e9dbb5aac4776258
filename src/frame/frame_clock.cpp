#include "frame/frame_clock.h"

#include "base/variables.h"
#include "frame/controls.h"
#include "frame/housekeeping.h"
#include "platform/allegro_linux.h"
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

// What each page may hold besides black: the bounding box of what was drawn
// on it the last time. Only that part is cleared for the next frame, and only
// where the picture does not cover it anyway.
//
// A page whose last frame enlarged its picture by whole-scale replication
// also keeps that picture: the next frame on the page redraws only the rows
// of the picture that changed (and those its cursor covered), and the window
// is told which rows differ from the other page, the one it shows now.
struct PageState {
    const BITMAP* page = nullptr;
    PageRect drawn;
    bool framed = false;            // its content is `picture` enlarged, plus `cursor`
    std::vector<uint32_t> picture;  // pic_w x pic_h, row by row
    int pic_w = 0, pic_h = 0, scale = 0, dx = 0, dy = 0;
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
bool g_frame_replicated = false;          // by replication, the picture kept
const BITMAP* g_framed_page = nullptr;  // the page the last frame went to
// The page rows in which the frame differs from the other page; known only
// when both pages hold replicated pictures of the same geometry.
bool g_frame_rows_known = false;
std::vector<std::pair<int, int>> g_frame_rows;
// The page rows the frame's replicated picture covers, [y0, y1), in blocks
// of `scale` alike rows from `dy` on; and, once the frame is done, for each
// page row the row holding the same pixels (empty when not known).
struct ReplicatedRows {
    int y0 = 0, y1 = 0, dy = 0, scale = 1;
};
ReplicatedRows g_frame_blocks;
std::vector<int> g_frame_same_as;

// Each row of the picture's blocks is like the block's first row, but for
// the blocks the cursor, drawn over the picture, reaches into.
void note_alike_rows(const BITMAP* page, const PageRect& cursor) {
    g_frame_same_as.resize(size_t(page->h));
    for (int y = 0; y < page->h; ++y) g_frame_same_as[size_t(y)] = y;
    const ReplicatedRows& b = g_frame_blocks;
    for (int y = b.y0; y < b.y1;) {
        const int first = std::max(b.y0, b.dy + (y - b.dy) / b.scale * b.scale);
        const int end = std::min(b.y1, b.dy + ((y - b.dy) / b.scale + 1) * b.scale);
        const bool cut = !cursor.empty() && cursor.y0 < end && cursor.y1 > first;
        for (; y < end; ++y)
            if (!cut) g_frame_same_as[size_t(y)] = first;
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

// Pixel (x, y) of the source fills the s x s block at (dx + s x, dy + s y);
// only the part inside `clip` is written.
void replicate(BITMAP* src, BITMAP* dest, int dx, int dy, int s, const PageRect& clip,
               const std::vector<char>* only_rows = nullptr) {
    const int x0 = clip.x0, x1 = clip.x1;
    const size_t row_bytes = size_t(x1 - x0) * 4;
    int prev_sy = -1;
    const uint32_t* prev = nullptr;
    for (int y = clip.y0; y < clip.y1; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(dest->line[y]) + x0;
        const int sy = (y - dy) / s;
        if (only_rows && !(*only_rows)[size_t(sy)]) continue;
        if (sy == prev_sy) {
            // The rows of one block are alike.
            stream_copy(out, prev, row_bytes);
            continue;
        }
        const uint32_t* in = reinterpret_cast<const uint32_t*>(src->line[sy]);
        int sx = (x0 - dx) / s;
        int x = x0;
        // A block cut by the clip on the left.
        for (int k = (x0 - dx) % s; k && k < s && x < x1; ++k, ++x) *out++ = in[sx];
        if ((x0 - dx) % s) ++sx;
        const int blocks = (x1 - x) / s;
        if (s == 1) {
            std::memcpy(out, in + sx, size_t(blocks) * 4);
            out += blocks;
        } else {
            for (int i = 0; i < blocks; ++i) {
                const uint32_t c = in[sx + i];
                for (int k = 0; k < s; ++k) out[k] = c;
                out += s;
            }
        }
        sx += blocks;
        x += blocks * s;
        // A block cut on the right.
        for (; x < x1; ++x) *out++ = in[sx];
        prev = reinterpret_cast<const uint32_t*>(dest->line[y]) + x0;
        prev_sy = sy;
    }
    stream_copy_done();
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
    const bool alike_known = p == g_framed_page && !g_frame_same_as.empty();
    if (PageState* st = state_of(p))
        if (p != g_framed_page) {
            st->drawn = whole(p);
            st->framed = false;
        }
    g_framed_page = nullptr;
    g_frame_rows_known = false;
    const int pitch = p->h > 1 ? int(p->line[1] - p->line[0]) : p->w * 4;
    if (alike_known) {
        window_system()->present_page(reinterpret_cast<const uint32_t*>(p->line[0]), p->w, p->h, pitch,
                                      rows_known ? &g_frame_rows : nullptr, g_frame_same_as);
        g_frame_same_as.clear();
        active_page = (active_page == pages[0]) ? pages[1] : pages[0];
        return;
    }
    g_frame_same_as.clear();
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
    const int s = dest_w / src_w;
    const bool whole_scale = dest_w == s * src_w && dest_h == s * src_h && src_w <= src->w &&
                             src_h <= src->h && is_memory_bitmap(src) && is_memory_bitmap(dest) &&
                             bitmap_color_depth(src) == 32 && bitmap_color_depth(dest) == 32;
    if (!whole_scale) {
        stretch_blit(src, dest, 0, 0, src_w, src_h, dx, dy, dest_w, dest_h);
        return;
    }
    PageRect clip = whole(dest);
    if (dest->clip) clip = {dest->cl, dest->ct, dest->cr, dest->cb};
    clip = intersection(clip, {dx, dy, dx + dest_w, dy + dest_h});
    if (!clip.empty()) replicate(src, dest, dx, dy, s, clip);
}

namespace {

// The frame's picture put on its page by replication, as far as it differs
// from what the page holds; notes the rows that differ from the other page.
// False when the page's picture is not tracked this way.
bool replicate_changed_rows(BITMAP* page, BITMAP* picture, int src_w, int src_h, int x, int y, int w, int h) {
    PageState* st = state_of(page);
    PageState* other = other_state(page);
    const int s = w / src_w;
    if (!st || !other || s < 1 || w != s * src_w || h != s * src_h || src_w > picture->w || src_h > picture->h ||
        !is_memory_bitmap(picture) || !is_memory_bitmap(page) || bitmap_color_depth(picture) != 32 ||
        bitmap_color_depth(page) != 32)
        return false;
    auto same_geometry = [&](const PageState& p) {
        return p.framed && p.scale == s && p.dx == x && p.dy == y && p.pic_w == src_w && p.pic_h == src_h;
    };
    auto row = [&](int sy) { return reinterpret_cast<const uint32_t*>(picture->line[sy]); };
    const size_t row_bytes = size_t(src_w) * 4;
    // This page: the rows that changed, and those its last cursor covered.
    std::vector<char> redraw(size_t(src_h), 1);
    if (same_geometry(*st)) {
        for (int sy = 0; sy < src_h; ++sy)
            redraw[size_t(sy)] = std::memcmp(&st->picture[size_t(sy) * size_t(src_w)], row(sy), row_bytes) != 0;
        if (!st->cursor.empty())
            for (int sy = std::max(0, (st->cursor.y0 - y) / s); sy < src_h && y + sy * s < st->cursor.y1; ++sy)
                redraw[size_t(sy)] = 1;
    }
    PageRect clip = whole(page);
    if (page->clip) clip = {page->cl, page->ct, page->cr, page->cb};
    clip = intersection(clip, {x, y, x + w, y + h});
    if (!clip.empty()) replicate(picture, page, x, y, s, clip, &redraw);
    g_frame_blocks = {clip.y0, clip.empty() ? clip.y0 : clip.y1, y, s};
    // Against the other page: the picture rows that differ; the cursors are
    // added when the frame is done.
    g_frame_rows.clear();
    g_frame_rows_known = same_geometry(*other);
    if (g_frame_rows_known)
        for (int sy = 0; sy < src_h; ++sy)
            if (std::memcmp(&other->picture[size_t(sy) * size_t(src_w)], row(sy), row_bytes) != 0)
                add_rows(y + sy * s, y + (sy + 1) * s);
    st->picture.resize(size_t(src_w) * size_t(src_h));
    for (int sy = 0; sy < src_h; ++sy) std::memcpy(&st->picture[size_t(sy) * size_t(src_w)], row(sy), row_bytes);
    st->pic_w = src_w;
    st->pic_h = src_h;
    st->scale = s;
    st->dx = x;
    st->dy = y;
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
        g_frame_replicated = replicate_changed_rows(dest, picture, src_w, src_h, x, y, w, h);
        if (g_frame_replicated) return;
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
        g_frame_stretched = g_frame_replicated = g_frame_rows_known = false;
        if (draw) draw();
        // A frame without the picture is black but for the cursor.
        if (!g_frame_stretched) clear_rect(page, g_frame_clear);
        PageRect drawn = g_frame_covered;
        PageRect cursor;
        if (CursorBMP) {
            const int cx = mouse_x, cy = mouse_y;
            draw_sprite(page, CursorBMP, cx, cy);
            cursor = intersection(whole(page), {cx, cy, cx + CursorBMP->w, cy + CursorBMP->h});
            drawn = bounding(drawn, cursor);
        }
        if (st) {
            st->drawn = drawn;
            st->framed = g_frame_replicated;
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
        g_frame_same_as.clear();
        if (g_frame_replicated) note_alike_rows(page, cursor);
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
