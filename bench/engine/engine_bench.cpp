// Frame presentation at scale x5 (1280 x 1120):
//  - engine thread: the one stretching copy of the game picture onto the page
//    plus the mouse cursor (BM_StretchAndCursorX5), against a memcpy of the
//    same bytes (BM_MemcpyDisplayArea);
//  - window thread: the processor time the GTK window spends painting one
//    presented page (BM_WindowPaintX5), under a private Xvfb.
#include "base/variables.h"
#include "frame/frame_clock.h"
#include "harness.h"
#include "platform/allegro_linux.h"
#include "platform/gtk/window_gtk.h"

#include <X11/Xlib.h>
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <loadpng.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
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

void BM_WindowPaintX5(benchmark::State& state) {
    e2e::Xvfb x(1920, 1280);
    if (!x.ok()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    setenv("DISPLAY", x.display().c_str(), 1);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no GTK display");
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
        ws->present(page.data(), 1280, 1280, 1280 * 4);
        const unsigned long before = gtk_window_system_paint_count(ws);
        const double t0 = thread_cpu_seconds();
        while (gtk_window_system_paint_count(ws) == before) g_main_context_iteration(nullptr, TRUE);
        // Let the paint reach the server before the next frame.
        gdk_display_flush(gdk_display_get_default());
        state.SetIterationTime(thread_cpu_seconds() - t0);
        page[0] ^= 1;
    }
    ws->destroy_window(w);
    gtk_window_system_shutdown(ws);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}
BENCHMARK(BM_WindowPaintX5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
