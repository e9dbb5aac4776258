// Frame presentation:
//  - engine thread: the one stretching copy of the game picture onto the page
//    at x5 (1280 x 1120) plus the mouse cursor (BM_StretchAndCursorX5),
//    against a memcpy of the same bytes (BM_MemcpyDisplayArea);
//  - the processor time the GTK window layer spends showing one presented
//    x5 page whose rows all changed (BM_WindowPaintX5): the copy into its
//    shared image and the puts up to the server's answer, made by the
//    presenting thread (and, while the window is not ready for that, the
//    window thread's paint), under a private Xvfb;
//  - the whole frame of the level player, up to the X server having the
//    picture (BM_LevelFrame), at x1, x5 and stretched over the full screen.
#include "../bench_table.h"
#include "base/variables.h"
#include "frame/frame_clock.h"
#include "harness.h"
#include "level/classes.h"
#include "level/level_loader.h"
#include "level_fixture.h"
#include "platform/allegro_linux.h"
#include "platform/gtk/window_gtk.h"

#include <X11/Xlib.h>
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <loadpng.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1280, kH = 1120;

BITMAP* make_picture() {
    BITMAP* pic = create_bitmap_ex(32, 256, 224);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x) putpixel(pic, x, y, makecol32(x, y, (x ^ y) & 255));
    return pic;
}

BITMAP* load_cursor() {
    BITMAP* c = load_png(e2e::installed_file("Resources/Cursor.PNG").c_str(), nullptr);
    if (!c) {
        c = create_bitmap_ex(32, 12, 17);
        clear_to_color(c, makecol32(255, 255, 255));
    }
    return c;
}

void BM_StretchAndCursorX5(benchmark::State& state) {
    platform_allegro_init();
    BITMAP* page = create_bitmap_ex(32, 1280, 1280);
    BITMAP* pic = make_picture();
    BITMAP* cursor = load_cursor();
    active_page = page;
    WIN_SCREEN_MODE = 0;
    display_area_w = kW;
    display_area_h = kH;
    displayoffset_x = 0;
    displayoffset_y = 0;
    for (auto _ : state) {
        stretch_to_display(page, pic, 256, 224, 0);
        draw_sprite(page, cursor, 600, 500);
        benchmark::DoNotOptimize(page->line[500][0]);
    }
    active_page = nullptr;
    destroy_bitmap(cursor);
    destroy_bitmap(pic);
    destroy_bitmap(page);
}
BENCHMARK(BM_StretchAndCursorX5)->Unit(benchmark::kMillisecond);

void BM_MemcpyDisplayArea(benchmark::State& state) {
    std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_MemcpyDisplayArea)->Unit(benchmark::kMillisecond);

double thread_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One X server and one GTK start for the whole run: GTK connects once.
// The benchmarks' display, started by the first that needs it and stopped
// when the program ends.
std::unique_ptr<e2e::Xvfb> g_display;

bool start_display() {
    static bool ok = false;
    if (g_display) return ok;
    g_display.reset(new e2e::Xvfb(1920, 1280));
    e2e::Xvfb* x = g_display.get();
    if (!x->ok()) return false;
    setenv("DISPLAY", x->display().c_str(), 1);
    gdk_set_allowed_backends("x11");
    ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

void BM_WindowPaintX5(benchmark::State& state) {
    if (!start_display()) {
        state.SkipWithError("no display");
        return;
    }
    WindowSystem* ws = create_gtk_window_system();
    WindowPlacement p;
    p.x = 0;
    p.y = 0;
    p.w = kW;
    p.h = kH + ws->get_system_metric(SM_CYMENU);
    HWND w = ws->create_window("bench", p, {}, nullptr);
    ws->show_window(w);
    std::vector<uint32_t> page(size_t(1280) * 1280);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    // Let the window map and take its size.
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    for (auto _ : state) {
        const unsigned long before = gtk_window_system_paint_count(ws);
        const double t0 = thread_cpu_seconds();
        ws->present(page.data(), 1280, 1280, 1280 * 4);
        while (gtk_window_system_paint_count(ws) == before) g_main_context_iteration(nullptr, TRUE);
        // Let the paint reach the server before the next frame.
        gdk_display_flush(gdk_display_get_default());
        state.SetIterationTime(thread_cpu_seconds() - t0);
        // Every row changes, as while the view scrolls: the whole window is put.
        for (size_t y = 0; y < 1280; ++y) page[y * 1280] ^= 1;
    }
    ws->destroy_window(w);
    gtk_window_system_shutdown(ws);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}
BENCHMARK(BM_WindowPaintX5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// The real frame of the level player at scale x1 and x5 and stretched over
// a 1920 x 1080 screen (argument 0), as the mode loop draws it: the page
// cleared where the picture will not cover it, the level composed, scaled,
// the cursor drawn, and the page presented to the GTK window (on its own
// Xvfb) until the X server has the picture (the put and its XSync, on this
// thread, which is the window's). The view scrolls, so that no row of a frame
// is the same as before. Against a memcpy of the display area's bytes timed
// in the same iterations: right after the frame, with the frame's data in the
// cache ("cold"), and once more right after that ("warm").
void BM_LevelFrame(benchmark::State& state) {
    const int s = int(state.range(0));
    const bool stretched = s == 0;
    const int area_w = stretched ? 1920 : 256 * s, area_h = stretched ? 1080 : 224 * s;
    if (!start_display()) {
        state.SkipWithError("no display");
        return;
    }
    platform_allegro_init();
    WindowSystem* ws = create_gtk_window_system();
    set_window_system(ws);
    char tmpl[] = "/tmp/vantor-frame-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    if (chdir(dir.c_str()) != 0) std::abort();
    write_level_resources(64, {{1, {0x85, 0x03}}, {2, {0x45, 0x7F}}}, {{1, {5, 1, std::vector<int>(5, 1)}}});
    FixtureLevel l;
    l.width = 64;
    l.height = 16;
    l.start_x = 100;
    l.start_y = 40;
    for (int bx = 0; bx < l.width; ++bx)
        for (int by = 0; by < l.height; ++by) block_at(l, bx, by) = {(bx + by) % 4, (bx * 16 + by) % 64};
    for (int gx = 0; gx < 64; gx += 8) l.bananas.push_back({false, 1, 12 + gx, 5 + gx / 2});
    write_level_file("Resources/Levels/16.CDL", l);
    Notices notes;
    CCamera* cam = load_level("Resources/Levels/16.CDL", nullptr, &notes);
    if (!cam) {
        state.SkipWithError("the level did not load");
        return;
    }
    CursorBMP = load_cursor();

    WindowPlacement p;
    p.w = area_w;
    p.h = area_h + (stretched ? 0 : ws->get_system_metric(SM_CYMENU));
    if (stretched) p.style = WindowStyle::Popup;
    HWND w = ws->create_window("bench", p, {}, nullptr);
    ws->show_window(w);
    for (int i = 0; i < 300; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    displaymonitorcx = 1920;
    displaymonitorcy = 1280;
    WIN_SCREEN_MODE = stretched ? 1 : 0;
    display_area_w = area_w;
    display_area_h = area_h;
    displayoffset_x = displayoffset_y = 0;
    InitializeScreenUpdate();
    set_add_blender(255, 255, 255, 255);
    mouse_x = 100 * s;
    mouse_y = 80 * s;

    std::vector<uint32_t> a(size_t(area_w) * area_h, 1), b(size_t(area_w) * area_h);
    std::vector<BenchCost> frame, cold, warm;
    auto copy = [&] {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
    };
    int step = 0;
    for (auto _ : state) {
        // Scrolling, so that every row of the picture changes, as it does
        // while the view moves.
        cam->Calculate();
        cam->x = int32_t((step++ * 3) % 1700) * 256;
        frame.push_back(bench_measure([&] {
            draw_mode_frame([&] { cam->Draw(active_page); });
            // The window's paint: the put and its XSync.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        }));
        cold.push_back(bench_measure(copy));
        warm.push_back(bench_measure(copy));
        state.SetIterationTime(frame.back().wall);
    }
    const BenchCost f = bench_median(frame), c = bench_median(cold), m = bench_median(warm);
    const std::string size = std::to_string(area_w) + "x" + std::to_string(area_h) + "x4";
    const std::string what = stretched ? "stretched 1920x1080" : "x" + std::to_string(s);
    const std::string baseline = "memcpy " + size + " cold " + bench_ms(c) + ", warm " + bench_ms(m);
    const std::string ratios = bench_ratio(f.wall / c.wall) + " cold, " + bench_ratio(f.wall / m.wall) + " warm";
    bench_table_row("frame work at " + what + " (clear + draw + scale + present up to XSync)", bench_ms(f),
                    baseline, ratios, s == 5 ? "<= 1.0 ms and <= 4x" : s == 1 ? "<= 0.3 ms" : "-");

    for (BITMAP*& page : pages) {
        if (page) destroy_bitmap(page);
        page = nullptr;
    }
    active_page = nullptr;
    delete cam;
    destroy_bitmap(CursorBMP);
    CursorBMP = nullptr;
    ws->destroy_window(w);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gtk_window_system_shutdown(ws);
    set_window_system(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_LevelFrame)->Arg(1)->Arg(5)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_display.reset();
    return 0;
}
