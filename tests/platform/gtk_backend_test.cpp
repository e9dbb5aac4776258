// The GTK backend in this process, under its own Xvfb: requests from an
// engine thread (the file chooser, a Yes/No question) served by the window
// thread while it runs its loop; answers typed with XTEST; presented pages
// put to the server only as far as they changed, and scaled pictures scaled
// by the window.
// gtest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "harness.h"

#include "platform/gtk/window_gtk.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>
#include <thread>

namespace {

// GTK on the server `x`, and a shown 256 x 224 main window; null when GTK
// does not start.
WindowSystem* open_window(const e2e::Xvfb& x, HWND* w) {
    setenv("DISPLAY", x.display().c_str(), 1);
    XInitThreads();
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    WindowSystem* ws = create_gtk_window_system();
    if (!ws) return nullptr;
    WindowPlacement p;
    p.w = 256;
    p.h = 224 + ws->get_system_metric(SM_CYMENU);
    *w = ws->create_window("VANTOR Game Engine v0.0.4.2d", p, {}, nullptr);
    ws->show_window(*w);
    return ws;
}

// Runs what the window thread's loop has ready; whether anything ran.
bool dispatch_ready() {
    bool any = false;
    while (g_main_context_iteration(nullptr, FALSE)) any = true;
    return any;
}

// Runs the window thread's loop until `done` holds, for 20 s at most;
// whether it holds. Between checks the loop waits for its next event, or
// 10 ms when none comes (a put ends without one).
bool pump_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) {
        if (dispatch_ready()) continue;
        GSource* tick = g_timeout_source_new(10);
        g_source_set_callback(tick, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return done();
}

// Until the X server has nothing more for the window (its map and exposes
// painted): a round trip to the server after which nothing is ready.
bool settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        gdk_display_sync(gdk_display_get_default());
        if (!dispatch_ready()) return true;
    }
    return false;
}

// Pixels that differ from their neighbours and from frame to frame.
uint32_t noise(size_t i, uint32_t seed) { return uint32_t((i + seed) * 2654435761u) & 0xFFFFFF; }

// The pixels of the 256 x 224 drawing area of window `x` that differ from
// `want` (256 x 224).
int wrong_pixels(const e2e::Xvfb& x, const std::vector<uint32_t>& want) {
    e2e::Client c(x);
    c.sync();
    const e2e::Image shot = c.capture(c.wait_main_window(10).id);
    if (shot.h < 224 || shot.w < 256) return 256 * 224;
    int wrong = 0;
    for (int y = 0; y < 224; ++y)
        for (int x0 = 0; x0 < 256; ++x0)
            wrong += (shot.at(x0, shot.h - 224 + y) & 0xFFFFFF) != want[size_t(y) * 256 + size_t(x0)];
    return wrong;
}

// A shown main window on a server of its own, closed after the test.
class GtkBackend : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok());
        ws = open_window(x, &w);
        ASSERT_NE(ws, nullptr);
    }
    void TearDown() override {
        if (!ws) return;
        ws->destroy_window(w);
        gtk_window_system_shutdown(ws);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    e2e::Xvfb x{1280, 1024};
    HWND w = nullptr;
    WindowSystem* ws = nullptr;
};

TEST_F(GtkBackend, EngineThreadRequestsAreServedByTheWindowThread) {
    e2e::RunDir dir(false);
    const std::string rom = dir.path() + "/game.smc";
    std::ofstream(rom) << "x";

    std::atomic<bool> done{false};
    bool chosen = false;
    std::string path;
    int yes = 0, closed = 0;
    std::thread engine([&] {
        OpenFileRequest req;
        req.title = "Open a ROM image";
        req.filter_name = "SNES ROM image (*.smc)";
        req.filter_pattern = "*.smc";
        chosen = ws->get_open_file_name(w, req, &path);
        yes = ws->message_box(w, "Rewrite the image?", "Question", MB_YESNO | MB_ICONWARNING);
        closed = ws->message_box(w, "Again?", "Question", MB_YESNO | MB_ICONWARNING);
        done = true;
        ws->wake();
    });
    std::thread driver([&] {
        e2e::Client c(x);
        e2e::Win chooser = c.wait_dialog(20, "Open a ROM image");
        if (!chooser) return;
        c.menu(chooser.id, {"ctrl+l"});
        c.type_text(rom);
        c.key("Return");
        c.wait_gone(chooser.id);
        e2e::Win q = c.wait_dialog(20, "Question");
        if (!q) return;
        c.menu(q.id, {"alt+y"});
        c.wait_gone(q.id);
        e2e::Win q2 = c.wait_dialog(20, "Question");
        if (!q2) return;
        c.menu(q2.id, {"Escape"});  // closed without an answer
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // get_message waits for a message; when the driver gives up, nothing
    // would come, so the deadline is kept by waking the loop now and then.
    std::atomic<bool> stop_waking{false};
    std::thread waker([&] {
        while (!stop_waking) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ws->wake();
        }
    });
    while (!done && std::chrono::steady_clock::now() < deadline) {
        MSG m;
        ws->get_message(&m);
    }
    stop_waking = true;
    waker.join();
    driver.join();
    if (!done) {
        gtk_window_system_shutdown(ws);  // unblock the engine thread
    }
    engine.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(path, rom);
    EXPECT_EQ(yes, IDYES);
    EXPECT_EQ(closed, IDNO);
}

TEST_F(GtkBackend, PresentedPagesGoToTheServerOnlyAsFarAsTheyChanged) {
    std::vector<uint32_t> page(size_t(256) * 224);
    for (size_t i = 0; i < page.size(); ++i) page[i] = noise(i, 0);
    auto present = [&] { ws->present(page.data(), 256, 224, 256 * 4); };
    auto paint_row = [&](int y, uint32_t c) { std::fill_n(page.begin() + long(y) * 256, 256, c); };
    present();
    ASSERT_TRUE(pump_until([&] { return gtk_window_system_paint_count(ws) > 0; }));
    // Mapped and exposed: the paints settle.
    ASSERT_TRUE(settle());
    const unsigned long first = gtk_window_system_rows_put(ws);
    EXPECT_GE(first, 224u);

    // The same page again puts nothing, and then ten rows changed put those
    // ten: the next rows put after both are exactly those.
    present();
    for (int y = 100; y < 110; ++y) paint_row(y, 0x00FF00);
    present();
    EXPECT_TRUE(pump_until([&] { return gtk_window_system_rows_put(ws) != first; }));
    EXPECT_EQ(gtk_window_system_rows_put(ws) - first, 10u);
    // Of the rows a page is said to differ in, those that do.
    paint_row(30, 0x0000FF);
    ws->present_rows(page.data(), 256, 224, 256 * 4, {{20, 40}});
    EXPECT_TRUE(pump_until([&] { return gtk_window_system_rows_put(ws) != first + 10; }));
    EXPECT_EQ(gtk_window_system_rows_put(ws) - first, 11u);

    // What the window shows is the page.
    EXPECT_EQ(wrong_pixels(x, page), 0);
}

TEST_F(GtkBackend, APageShowingAScaledPictureShowsItScaledByTheWindow) {
    // A picture in a rectangle with the page's own pixels around it and in
    // some rows across it (where a cursor would be): by replication, and
    // then, on the window already showing a page of that size, through the
    // table of columns with another picture.
    std::vector<uint32_t> page(size_t(256) * 224), pic(size_t(40) * 30);
    for (size_t i = 0; i < page.size(); ++i) page[i] = noise(i, 7);
    const struct {
        int dx, dy, w, h;
        uint32_t seed;
    } cases[] = {{16, 12, 200, 150, 1}, {3, 20, 190, 170, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        for (size_t i = 0; i < pic.size(); ++i) pic[i] = noise(i, c.seed);
        ScaledPicture sp;
        sp.pixels = pic.data();
        sp.pitch_bytes = 40 * 4;
        sp.sw = 40;
        sp.sh = 30;
        sp.dx = sp.x0 = c.dx;
        sp.dy = c.dy;
        sp.w = c.w;
        sp.h = c.h;
        sp.x1 = c.dx + c.w;
        sp.rows.assign(224, -1);
        std::vector<uint32_t> want = page;
        for (int y = c.dy; y < c.dy + c.h; ++y) {
            if (y >= 60 && y < 75) continue;
            const int k = (y - c.dy) * 30 / c.h;
            sp.rows[size_t(y)] = k;
            for (int px = sp.x0; px < sp.x1; ++px)
                want[size_t(y) * 256 + size_t(px)] = pic[size_t(k) * 40 + size_t((px - c.dx) * 40 / c.w)];
        }
        const unsigned long paints = gtk_window_system_paint_count(ws);
        ws->present_page(page.data(), 256, 224, 256 * 4, nullptr, sp);
        ASSERT_TRUE(pump_until([&] { return gtk_window_system_paint_count(ws) > paints; }));
        EXPECT_TRUE(pump_until([&] { return wrong_pixels(x, want) == 0; })) << wrong_pixels(x, want);
    }
}

}  // namespace
