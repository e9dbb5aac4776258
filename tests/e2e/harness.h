// End-to-end harness: the real engine program in a real GTK window on a
// private X server, driven with XTEST keys and looked at by window captures.
//
// Typical use (see e2e_engine_test.cpp; link the CMake target
// vantor_e2e_harness and add_dependencies(<test> vantor vantor_assets)):
//
//   e2e::Xvfb x(1920, 1080);                 // own server on a free display
//   e2e::RunDir dir;                         // temp folder with the data files
//   dir.write("Configuration.INI", "[settings]\nhasextracted = 402\n");
//   e2e::App app(x, dir);                    // build/bin/vantor started there
//   e2e::Client c(x);
//   c.answer_box();                          // the refresh-rate warning: Xvfb
//                                            // reports no rate, so it comes unless
//                                            // the configuration has
//                                            // "refreshnotice = 0" (shown once per rate)
//   e2e::Win w = c.wait_main_window();
//   c.menu(w.id, {"alt+h", "c"});            // Help > Controls, by mnemonics
//   e2e::Win d = c.wait_dialog(10, "Help");  // dialogs and boxes are transient
//   e2e::Image shot = c.capture(d.id);  e2e::save_png(shot, e2e::shot_path("controls"));
//   c.menu(d.id, {"Return"});
//   c.menu(w.id, {"Escape"});  int code = app.wait_exit(20);   // 0 on a clean close
//
// A file chooser takes a typed path: c.menu(chooser.id, {"ctrl+l"});
// c.type_text(path); c.key("Return"). There is no window manager: windows
// have no frames and keys go where `focus` (or `menu`) put the focus.
//
// Everything started is stopped by PID in the destructors.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace e2e {

// The title of the program's main window.
const char* const MAIN_WINDOW_TITLE = "VANTOR Game Engine v0.0.4.2d";

// A picture, pixels 0x00RRGGBB, row by row.
struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    bool empty() const { return w <= 0 || h <= 0; }
};
Image load_png(const std::string& path);  // empty on failure
bool save_png(const Image& img, const std::string& path);
// A file of the run folder (build/run), e.g. "Resources/StartScreen.PNG".
std::string installed_file(const std::string& name);
// A program of the build (build/bin), e.g. "vantor-import".
std::string program(const std::string& name);
// The bytes of a file; empty when it cannot be read.
std::vector<unsigned char> read_bytes(const std::string& path);
// Where a test's screenshots go: build/tests/e2e-shots/<name>.png.
std::string shot_path(const std::string& name);
// True when two colours differ by at most `tol` in every channel.
bool near(uint32_t a, uint32_t b, int tol = 8);
// The pixels where two pictures differ by more than `tol` in a channel; every
// pixel of the larger when their sizes differ.
int differing_pixels(const Image& a, const Image& b, int tol = 8);

// Tests wait for what they look for, with a deadline, never for a fixed time:
// checks `condition` every `poll_s` seconds until it holds (true) or
// `timeout_s` have passed (false).
bool wait_until(const std::function<bool()>& condition, double timeout_s, double poll_s = 0.05);

// A private X server (Xvfb) on a display number it chose itself.
class Xvfb {
public:
    explicit Xvfb(int width = 1920, int height = 1080);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool ok() const { return pid_ > 0; }
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A fresh temporary run folder holding a copy of the installed data files
// (build/run/Resources and build/run/PlugIns); removed afterwards.
class RunDir {
public:
    explicit RunDir(bool with_data = true);
    ~RunDir();
    RunDir(const RunDir&) = delete;
    RunDir& operator=(const RunDir&) = delete;
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& contents) const;
    std::string read(const std::string& name) const;  // empty when missing
    bool exists(const std::string& name) const;
    // Runs a shell command in the folder, its output added to "tools.log";
    // returns its exit status as std::system does.
    int run(const std::string& command) const;
    // Runs a program of the build (see `program`) with `args` the same way.
    int run_program(const std::string& name, const std::string& args) const;

private:
    std::string path_;
};

// The engine program (build/bin/vantor) started in a run folder on a display,
// its output in <run folder>/vantor.log. Killed by PID if still running at
// destruction. `argv`, when given, is the program to start (another copy,
// such as an installed one) and its arguments.
class App {
public:
    App(const Xvfb& x, const RunDir& dir, const std::vector<std::string>& env = {},
        const std::vector<std::string>& argv = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    pid_t pid() const { return pid_; }
    bool running();
    // The exit code, 128 + signal when killed by one, -1 on timeout.
    int wait_exit(double timeout_s);
    void kill_now();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// In the level player the main window's title is followed by " - " and the
// level's number and name.
bool is_main_title(const std::string& title);

// A top-level window.
struct Win {
    unsigned long id = 0;
    std::string title;
    int x = 0, y = 0, w = 0, h = 0;
    bool transient = false;  // a dialog or message box
    explicit operator bool() const { return id != 0; }
};

// An X client on the server: finds, focuses, drives and captures windows.
class Client {
public:
    explicit Client(const Xvfb& x);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::vector<Win> windows();  // mapped top-level windows
    Win find(const std::string& title, bool transient);
    // Waits for the main window (MAIN_WINDOW_TITLE, or a title that starts with it
    // and " - "); find(MAIN_WINDOW_TITLE, false) finds it so too. When w or h
    // is above 0, until it also has that width or height.
    Win wait_main_window(double timeout_s = 20, int w = 0, int h = 0);
    // Waits for a dialog or box (a transient window, or any top-level window
    // other than the main one), optionally by title.
    Win wait_dialog(double timeout_s = 20, const std::string& title = "");
    bool wait_gone(unsigned long id, double timeout_s = 10);
    // Waits for a box, focuses it and presses Return; false when none came.
    bool answer_box(double timeout_s = 20);

    void focus(unsigned long id);
    // One key combination: "Escape", "Return", "alt+v", "Control_R", "3",
    // pressed and released, then a short pause. Keys go to the focused window
    // (there is no window manager: call `focus` first), or to an open menu.
    void key(const std::string& combo);
    // Focuses `window` and types the keys in turn: a menu by its mnemonics,
    // e.g. menu(w, {"alt+e", "p", "1"}) for Engine > Priority > &1 Low.
    void menu(unsigned long window, const std::vector<std::string>& keys);
    // Types plain text (ASCII) into the focused window, e.g. a path into the
    // file chooser after "ctrl+l".
    void type_text(const std::string& text);
    void press(const std::string& keysym);
    void release(const std::string& keysym);
    // Focuses `window` and holds the key down for `seconds`: the engine reads
    // the keyboard once per tick, so a held key is seen by every tick meanwhile.
    void hold(unsigned long window, const std::string& keysym, double seconds);
    void move_pointer(int x, int y);
    // Asks the window to close, as its close box does.
    void close(unsigned long id);
    Image capture(unsigned long id);
    // Captures the window until `matches` holds for the picture or
    // `timeout_s` have passed; returns the last capture (empty when the
    // window is gone), so the test's own checks then explain a failure.
    Image wait_picture(unsigned long id, const std::function<bool(const Image&)>& matches, double timeout_s = 10);
    // Captures until the picture differs from `before` in at least
    // `min_pixels` pixels.
    Image wait_change(unsigned long id, const Image& before, int min_pixels = 1, double timeout_s = 10);
    // The visible pixels of the system's pointer as it is shown now (0 while
    // a blank pointer is set), -1 when the server cannot tell.
    int pointer_pixels();
    void sync();
    // X errors seen by this program so far (requests about a window that
    // had gone meanwhile); they fail only the request that caused them.
    static int x_errors();

private:
    Display* dpy_ = nullptr;
};

// Sleeps for `s` seconds: for holding a key and pacing input, not for
// waiting on the program (see wait_until).
void pause(double s);

}  // namespace e2e
