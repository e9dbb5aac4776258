// The engine program in a real window: start screen, display modes, closing,
// help dialogs, the FPS counter.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char* IMPORT_DONE = "[settings]\nhasextracted = 402\n";

std::string installed(const std::string& name) { return e2e::installed_file("Resources/" + name); }

// Pixels of the captured picture area (top-left at (ox, oy) of the capture,
// `scale` times the start screen) that differ from the start screen image,
// outside the rectangle `skip` (the cursor).
int start_screen_mismatches(const e2e::Image& shot, int ox, int oy, int scale, int skip_x = -1,
                            int skip_y = -1, int skip_w = 0, int skip_h = 0) {
    const e2e::Image ref = e2e::load_png(installed("StartScreen.PNG"));
    if (ref.empty()) return -1;
    int bad = 0;
    for (int y = 0; y < 224 * scale; y += scale)
        for (int x = 0; x < 256 * scale; x += scale) {
            if (x >= skip_x && x < skip_x + skip_w && y >= skip_y && y < skip_y + skip_h) continue;
            if (ox + x >= shot.w || oy + y >= shot.h) {
                ++bad;
                continue;
            }
            if (!e2e::near(shot.at(ox + x, oy + y), ref.at(x / scale, y / scale))) ++bad;
        }
    return bad;
}

// Pixels of a capture that differ from its top-left pixel (the background).
int off_background(const e2e::Image& shot) {
    int n = 0;
    for (uint32_t p : shot.px) n += e2e::near(p, shot.px.empty() ? 0 : shot.px[0]) ? 0 : 1;
    return n;
}

class EngineWindow : public ::testing::Test {
protected:
    // Starts the program with the given configuration and answers the
    // refresh-rate warning (Xvfb reports no rate).
    e2e::Win start(const std::string& config = IMPORT_DONE) {
        if (!x_.ok()) return e2e::Win{};
        dir_.write("Configuration.INI", config);
        app_.reset(new e2e::App(x_, dir_));
        client_.reset(new e2e::Client(x_));
        EXPECT_TRUE(client_->answer_box()) << "no refresh-rate warning box";
        return client_->wait_main_window();
    }
    int menu_height(const e2e::Win& w, int scale) { return w.h - 224 * scale; }
    std::string log() { return dir_.read("vantor.log"); }

    e2e::Xvfb x_{1920, 1080};
    e2e::RunDir dir_;
    std::unique_ptr<e2e::App> app_;
    std::unique_ptr<e2e::Client> client_;
};

TEST_F(EngineWindow, ComesUpAtScaleOneWithStartScreenAndCursor) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start();
    ASSERT_TRUE(w) << log();
    ASSERT_TRUE(w = client_->wait_main_window(10, 256, w.h));
    const int mh = menu_height(w, 1);
    EXPECT_GT(mh, 10);
    EXPECT_EQ(w.x, 1920 / 2 - 128 - 4);
    EXPECT_EQ(w.y, 0);

    // The pointer over the picture: every opaque pixel of the cursor is drawn
    // there, and the start screen everywhere else (also at (0, 0), where the
    // cursor stands until the pointer comes).
    const e2e::Image cursor = e2e::load_png(installed("Cursor.PNG"));
    ASSERT_FALSE(cursor.empty());
    auto cursor_misses = [&](const e2e::Image& shot) {
        int misses = 0;
        for (int y = 0; y < cursor.h; ++y)
            for (int x = 0; x < cursor.w; ++x)
                if (cursor.at(x, y) != 0xFF00FF && !e2e::near(shot.at(100 + x, mh + 60 + y), cursor.at(x, y)))
                    ++misses;
        return misses;
    };
    client_->move_pointer(w.x + 100, w.y + mh + 60);
    const e2e::Image shot = client_->wait_picture(w.id, [&](const e2e::Image& s) {
        return cursor_misses(s) == 0 && start_screen_mismatches(s, 0, mh, 1, 100, 60, cursor.w, cursor.h) == 0;
    });
    e2e::save_png(shot, e2e::shot_path("startscreen_x1"));
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(cursor_misses(shot), 0);
    EXPECT_EQ(start_screen_mismatches(shot, 0, mh, 1, 100, 60, cursor.w, cursor.h), 0);

    client_->menu(w.id, {"Escape"});
    EXPECT_EQ(app_->wait_exit(20), 0) << log();
}

// Values the menu cannot store come up as x1 and Normal and are stored so
// (dispscale = 9 once gave a 256-pixel window showing a corner of the start
// screen blown up to the screen's size).
TEST_F(EngineWindow, AnUnknownDisplayModeComesUpAtScaleOne) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start("[settings]\nhasextracted = 402\ndispscale = 9\napppriority = 9\n");
    ASSERT_TRUE(w) << log();
    ASSERT_TRUE(w = client_->wait_main_window(10, 256, w.h)) << "not 256 pixels wide";
    const int mh = menu_height(w, 1);
    client_->move_pointer(5, 1070);
    const e2e::Image shot = client_->wait_picture(
        w.id, [&](const e2e::Image& s) { return start_screen_mismatches(s, 0, mh, 1, 0, 0, 16, 20) == 0; });
    e2e::save_png(shot, e2e::shot_path("startscreen_unknown_mode"));
    EXPECT_EQ(start_screen_mismatches(shot, 0, mh, 1, 0, 0, 16, 20), 0);
    client_->menu(w.id, {"Escape"});
    ASSERT_EQ(app_->wait_exit(20), 0) << log();
    const std::string ini = dir_.read("Configuration.INI");
    EXPECT_NE(ini.find("dispscale = 1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("apppriority = 3\n"), std::string::npos) << ini;
}

TEST_F(EngineWindow, ScaleThreeThenEscStoresTheSettings) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start();
    ASSERT_TRUE(w) << log();
    const int mh = menu_height(client_->wait_main_window(10, 256, w.h), 1);
    // View > Mode ("m" only selects it: "&Misc Variables" shares the
    // mnemonic), Right opens it on x1, Down Down = x3.
    client_->menu(w.id, {"alt+v", "m", "Right", "Down", "Down", "Return"});
    e2e::Win big = client_->wait_main_window(10, 768, 672 + mh);
    ASSERT_TRUE(big) << "window did not become 768 x 672 plus its menu bar, it is "
                     << client_->find(e2e::MAIN_WINDOW_TITLE, false).w << " x "
                     << client_->find(e2e::MAIN_WINDOW_TITLE, false).h;
    EXPECT_EQ(big.x, 1920 / 2 - 128 * 3 - 4);
    client_->move_pointer(5, 1070);  // the cursor out of the picture
    const e2e::Image shot = client_->wait_picture(
        big.id, [&](const e2e::Image& s) { return start_screen_mismatches(s, 0, mh, 3, 0, 0, 16, 20) == 0; });
    e2e::save_png(shot, e2e::shot_path("startscreen_x3"));
    EXPECT_EQ(start_screen_mismatches(shot, 0, mh, 3, 0, 0, 16, 20), 0);  // cursor at (0, 0)

    client_->menu(big.id, {"Escape"});
    ASSERT_EQ(app_->wait_exit(20), 0) << log();
    const std::string ini = dir_.read("Configuration.INI");
    EXPECT_NE(ini.find("dispscale = 3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("apppriority = 3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("hasextracted = 402"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("miscvars = 1"), std::string::npos) << ini;
}

// A menu command's setting is in Configuration.INI at once: a program that
// is killed keeps it (settings were once saved only at a normal exit).
TEST_F(EngineWindow, ASettingSurvivesTheProgramBeingKilled) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start();
    ASSERT_TRUE(w) << log();
    client_->menu(w.id, {"alt+v", "f"});  // View > FPS Counter
    EXPECT_TRUE(e2e::wait_until(
        [&] { return dir_.read("Configuration.INI").find("fpscount = 1\n") != std::string::npos; }, 10))
        << dir_.read("Configuration.INI");
    app_->kill_now();
    const std::string ini = dir_.read("Configuration.INI");
    EXPECT_NE(ini.find("fpscount = 1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("hasextracted = 402\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("dispscale = 1\n"), std::string::npos) << ini;
}

TEST_F(EngineWindow, HelpDialogsOpenAndClose) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start();
    ASSERT_TRUE(w) << log();
    const struct {
        const char* mnemonic;
        const char* title;
        const char* shot;
        const char* close;  // Return in the Controls list would wait for a key
    } dialogs[] = {
        {"a", "About", "help_about", "Return"},
        {"c", "Controls", "help_controls", "Escape"},
        {"k", "Help", "help_known_issues", "Return"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.shot);
        client_->menu(w.id, {"alt+h", d.mnemonic});
        e2e::Win dw = client_->wait_dialog(10, d.title);
        ASSERT_TRUE(dw) << "no dialog";
        // Drawn: its texts stand out from the background.
        const e2e::Image shot =
            client_->wait_picture(dw.id, [](const e2e::Image& s) { return s.w > 200 && off_background(s) > 100; });
        e2e::save_png(shot, e2e::shot_path(d.shot));
        EXPECT_GT(shot.w, 200);
        EXPECT_GT(off_background(shot), 100);
        client_->menu(dw.id, {d.close});
        EXPECT_TRUE(client_->wait_gone(dw.id));
    }
    // The program goes on; Engine > Exit ends it.
    client_->menu(w.id, {"alt+e", "e"});
    EXPECT_EQ(app_->wait_exit(20), 0) << log();
    // No complaints from GTK or GLib on the way.
    EXPECT_EQ(log().find("Gtk-"), std::string::npos) << log();
    EXPECT_EQ(log().find("CRITICAL"), std::string::npos) << log();
    EXPECT_EQ(log().find("WARNING"), std::string::npos) << log();
}

TEST_F(EngineWindow, FpsCounterDrawsTheFrameRate) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start("[settings]\nhasextracted = 402\nfpscount = 1\ndispscale = 2\n");
    ASSERT_TRUE(w) << log();
    w = client_->wait_main_window(10, 512);
    ASSERT_EQ(w.w, 512);
    const int mh = menu_height(w, 2);
    client_->move_pointer(5, 1070);
    // The counter sits at the top right of the picture; the rest is the image.
    const e2e::Image ref = e2e::load_png(installed("StartScreen.PNG"));
    int counter = 0, elsewhere = 0;
    auto count = [&](const e2e::Image& shot) {
        counter = elsewhere = 0;
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 256; ++x) {
                const bool differs = !e2e::near(shot.at(2 * x, mh + 2 * y), ref.at(x, y));
                if (x < 16 && y < 20) continue;  // the cursor, at (0, 0) until the pointer comes
                if (x >= 200 && y < 8)
                    counter += differs;
                else
                    elsewhere += differs;
            }
        return counter > 20 && elsewhere == 0;
    };
    // The counter shows once a second of frames has been counted.
    const e2e::Image shot = client_->wait_picture(w.id, count);
    e2e::save_png(shot, e2e::shot_path("fps_counter_x2"));
    ASSERT_EQ(shot.w, 512);
    count(shot);
    EXPECT_GT(counter, 20);
    EXPECT_EQ(elsewhere, 0);
    client_->close(w.id);
    EXPECT_EQ(app_->wait_exit(20), 0) << log();
}

TEST_F(EngineWindow, EmuStyleFillsTheWideScreenPastColumn1280) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start("[settings]\nhasextracted = 402\ndispscale = 14\n");
    ASSERT_TRUE(w) << log();
    w = client_->wait_main_window(10, 1920, 1080);
    ASSERT_TRUE(w) << "not full screen";
    client_->move_pointer(5, 1075);
    // s = 4: the picture is 1024 wide at x 448; the start screen keeps the
    // menu bar, so it stands menu-height lower and is that much shorter.
    const e2e::Image ref = e2e::load_png(installed("StartScreen.PNG"));
    int mh = 0, bad = -1;
    auto check = [&](const e2e::Image& shot) {
        mh = 0;
        while (mh < 100 && !e2e::near(shot.at(1400, mh + 92), ref.at((1400 - 448) / 4, 0), 40)) ++mh;
        if (mh >= 100) return false;
        // Rows: the picture is stretched to 896 - mh; allow a row either way.
        bad = 0;
        const int dh = 896 - mh;
        for (int py = 0; py < dh; py += 13) {
            const int x = 1400, sy = py * 224 / dh;
            const uint32_t got = shot.at(x, mh + 92 + py);
            bool ok = false;
            for (int d = -1; d <= 1; ++d)
                if (sy + d >= 0 && sy + d < 224) ok = ok || e2e::near(got, ref.at((x - 448) / 4, sy + d));
            bad += ok ? 0 : 1;
        }
        return bad == 0;
    };
    const e2e::Image shot = client_->wait_picture(w.id, check);
    e2e::save_png(shot, e2e::shot_path("emu_style_1920"));
    ASSERT_EQ(shot.w, 1920);
    check(shot);
    ASSERT_LT(mh, 100);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(shot.at(200, 500), 0u);  // left of the picture: black
    client_->close(w.id);
    EXPECT_EQ(app_->wait_exit(20), 0) << log();
}

TEST_F(EngineWindow, ClosingWhileTheEngineWaitsInABoxEndsTheProgram) {
    ASSERT_TRUE(x_.ok());
    dir_.write("Configuration.INI", IMPORT_DONE);
    app_.reset(new e2e::App(x_, dir_));
    client_.reset(new e2e::Client(x_));
    // The refresh-rate warning is up and the engine thread waits in it.
    e2e::Win box = client_->wait_dialog(20);
    ASSERT_TRUE(box) << log();
    e2e::Win w = client_->find(e2e::MAIN_WINDOW_TITLE, false);
    ASSERT_TRUE(w);
    client_->close(w.id);
    EXPECT_EQ(app_->wait_exit(30), 0) << log();
}

// The engine draws its own cursor into the picture: the system's pointer is
// hidden over the picture and shown over the menu bar and over a dialog.
TEST_F(EngineWindow, TheSystemPointerIsHiddenOnlyOverThePicture) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start();
    ASSERT_TRUE(w) << log();
    ASSERT_TRUE(w = client_->wait_main_window(10, 256, w.h));
    const int mh = menu_height(w, 1);
    // The pointer's pixels once it shows (or no longer shows), as the window
    // under it has set its shape.
    auto pointer_becomes = [&](bool visible) {
        e2e::wait_until([&] { return (client_->pointer_pixels() > 0) == visible; }, 5);
        return client_->pointer_pixels();
    };
    client_->move_pointer(w.x + 128, w.y + mh + 112);
    EXPECT_EQ(pointer_becomes(false), 0) << "over the picture";
    client_->move_pointer(w.x + 200, w.y + mh / 2);
    EXPECT_GT(pointer_becomes(true), 0) << "over the menu bar";
    client_->move_pointer(w.x + 128, w.y + mh + 112);
    EXPECT_EQ(pointer_becomes(false), 0) << "back over the picture";
    client_->menu(w.id, {"alt+h", "a"});
    e2e::Win d = client_->wait_dialog(10, "About");
    ASSERT_TRUE(d);
    client_->move_pointer(d.x + d.w / 2, d.y + d.h / 2);
    EXPECT_GT(pointer_becomes(true), 0) << "over the dialog";
    client_->menu(d.id, {"Return"});
    ASSERT_TRUE(client_->wait_gone(d.id));
    client_->menu(w.id, {"Escape"});
    EXPECT_EQ(app_->wait_exit(20), 0) << log();
}

TEST_F(EngineWindow, ClosingWhileADialogIsOpenEndsTheProgram) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start();
    ASSERT_TRUE(w) << log();
    client_->menu(w.id, {"alt+h", "a"});
    ASSERT_TRUE(client_->wait_dialog(10, "About"));
    client_->close(w.id);
    EXPECT_EQ(app_->wait_exit(30), 0) << log();
}

TEST_F(EngineWindow, PriorityLowAppliesToEveryThreadAndIsStored) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start();
    ASSERT_TRUE(w) << log();
    client_->menu(w.id, {"alt+e", "p", "1"});
    // Field 19 of /proc/<pid>/task/<tid>/stat is the nice value.
    const std::string tasks = "/proc/" + std::to_string(app_->pid()) + "/task";
    int threads = 0, at_ten = 0;
    auto count = [&] {
        threads = at_ten = 0;
        std::error_code ec;
        for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
            std::ifstream in(t.path() / "stat");
            std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (stat.rfind(')') == std::string::npos) continue;  // the thread has ended
            std::istringstream rest(stat.substr(stat.rfind(')') + 2));
            std::string field;
            for (int i = 3; i <= 19 && rest >> field; ++i) {
            }
            ++threads;
            at_ten += field == "10";
        }
        return threads >= 3 && at_ten == threads;
    };
    e2e::wait_until(count, 10);
    EXPECT_GE(threads, 3);  // window, engine, timer at least
    EXPECT_EQ(at_ten, threads);
    client_->menu(w.id, {"Escape"});
    ASSERT_EQ(app_->wait_exit(20), 0) << log();
    EXPECT_NE(dir_.read("Configuration.INI").find("apppriority = 2"), std::string::npos);
}

TEST_F(EngineWindow, StretchedStartScreenKeepsItsMenuBar) {
    ASSERT_TRUE(x_.ok());
    e2e::Win w = start("[settings]\nhasextracted = 402\ndispscale = 15\n");
    ASSERT_TRUE(w) << log();
    w = client_->wait_main_window(10, 1920, 1080);
    ASSERT_TRUE(w) << "not full screen";
    // The Menu key in the start screen never takes the bar away.
    client_->menu(w.id, {"Menu", "Menu"});
    client_->move_pointer(1919, 1079);
    const e2e::Image ref = e2e::load_png(installed("StartScreen.PNG"));
    // The bar on top (light), the picture filling the rest of the screen.
    int mh = 0;
    auto check = [&](const e2e::Image& shot) {
        mh = 0;
        while (mh < 100 && !e2e::near(shot.at(960, mh), ref.at(128, 0), 40)) ++mh;
        return mh > 10 && mh < 100 && e2e::near(shot.at(5, 1075), ref.at(0, 223), 40) &&
               e2e::near(shot.at(1900, mh + 2), ref.at(253, 0), 40);
    };
    const e2e::Image shot = client_->wait_picture(w.id, check);
    e2e::save_png(shot, e2e::shot_path("stretched_1920"));
    ASSERT_EQ(shot.w, 1920);
    check(shot);
    ASSERT_GT(mh, 10);
    ASSERT_LT(mh, 100);
    EXPECT_TRUE(e2e::near(shot.at(5, 1075), ref.at(0, 223), 40));
    EXPECT_TRUE(e2e::near(shot.at(1900, mh + 2), ref.at(253, 0), 40));
    client_->close(w.id);
    EXPECT_EQ(app_->wait_exit(20), 0) << log();
}

}  // namespace

namespace {

// Installed files that are cut short: the start screen, fonts and cursor end
// the program with their "Error loading" box (exit code -1, never a crash
// inside the library that would decode them); a cut plug-in gives its "Can't
// load" boxes and the program runs on without music. (Missing files are
// named all together before anything else: e2e_wrong_folder_test.)
TEST(EngineData, DamagedInstalledFilesAreReported) {
    const struct {
        const char* file;
        long keep;  // bytes kept; -1 removes the file
        const char* shot;
        bool fatal;
    } cases[] = {
        {"Resources/StartScreen.PNG", 100, "cut_start_screen", true},
        {"Resources/MicroFont.bmp", 40, "cut_font", true},
        {"Resources/MicroCounterFontBlue.bmp", 40, "cut_counter_font", true},
        {"Resources/Cursor.PNG", 100, "cut_cursor", true},
        {"PlugIns/in_snes.so", 4096, "cut_plugin", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.shot);
        e2e::Xvfb x(1280, 1024);
        ASSERT_TRUE(x.ok());
        e2e::RunDir dir;
        dir.write("Configuration.INI", "[settings]\nhasextracted = 402\n");
        const std::string path = dir.path() + "/" + k.file;
        if (k.keep < 0)
            ASSERT_EQ(std::remove(path.c_str()), 0);
        else
            std::filesystem::resize_file(path, std::uintmax_t(k.keep));
        e2e::App app(x, dir);
        e2e::Client c(x);
        ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
        if (k.fatal) {
            e2e::Win box = c.wait_dialog(20);
            ASSERT_TRUE(box) << "no error box";
            e2e::save_png(c.capture(box.id), e2e::shot_path(k.shot));
            c.focus(box.id);
            c.key("Return");
            EXPECT_EQ(app.wait_exit(20), 255) << dir.read("vantor.log");
            continue;
        }
        // One box for the plug-in; then the window comes up.
        e2e::Win box = c.wait_dialog(20, "WinAMP Error");
        ASSERT_TRUE(box) << "no box for the plug-in";
        c.focus(box.id);
        c.key("Return");
        ASSERT_TRUE(c.wait_gone(box.id));
        e2e::Win w = c.wait_main_window();
        ASSERT_TRUE(w) << dir.read("vantor.log");
        EXPECT_FALSE(c.wait_dialog(1)) << "another box";
        c.menu(w.id, {"Escape"});
        EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
    }
}

}  // namespace
