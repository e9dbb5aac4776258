// The GTK backend in this process, under its own Xvfb: requests from an
// engine thread (the file chooser, a Yes/No question) served by the window
// thread while it runs its loop; answers typed with XTEST.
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
#include <thread>

namespace {

TEST(GtkBackend, EngineThreadRequestsAreServedByTheWindowThread) {
    e2e::Xvfb x(1280, 1024);
    ASSERT_TRUE(x.ok());
    setenv("DISPLAY", x.display().c_str(), 1);
    XInitThreads();
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    WindowSystem* ws = create_gtk_window_system();
    ASSERT_NE(ws, nullptr);
    WindowPlacement p;
    p.w = 256;
    p.h = 224 + ws->get_system_metric(SM_CYMENU);
    HWND w = ws->create_window("VANTOR Game Engine v0.0.4.2d", p, {}, nullptr);
    ws->show_window(w);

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
    ws->destroy_window(w);
    gtk_window_system_shutdown(ws);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace
