/*
 * Runs a program on a virtual X server of its own, in a temporary folder, and drives it with
 * synthetic keys while reading back window lists and pixels. An Xvfb comes first, then a RunDir;
 * App takes its display name and working folder from them, and Client opens a separate connection
 * to the same server. Declared in that order, they are torn down in reverse: the connection
 * closes, the program is stopped, the folder goes and the server ends last. Waits for a state poll
 * against a deadline, because nothing here listens for X events.
 */
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace e2e {

namespace {

// The steady clock keeps deadlines right when the system time is set during a run.
double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A variable that is set but empty counts as unset.
std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The build folder: VANTOR_BUILD_DIR, else the folder above the test
// program's own (tests are built into <build>/tests).
std::string build_dir() {
    std::error_code ec;
    // The link names the running test program, so <build>/tests/name gives <build> after two steps
    // up. When it cannot be read, the relative folder "build" is used.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return env_or("VANTOR_BUILD_DIR", ec ? std::string("build") : exe.parent_path().parent_path().string());
}
std::string run_dir() { return env_or("VANTOR_RUN_DIR", build_dir() + "/run"); }

// Stops a child: SIGTERM, then SIGKILL after a grace period; reaps it.
void stop_child(pid_t pid, int* status_out) {
    // To kill(), 0 and -1 mean a whole process group or every reachable process, so a child that
    // was never started must not get that far.
    if (pid <= 0) return;
    int status = 0;
    // A child that has already ended is only reaped, which keeps its own exit status instead of
    // one caused by a signal.
    if (waitpid(pid, &status, WNOHANG) == pid) {
        if (status_out) *status_out = status;
        return;
    }
    kill(pid, SIGTERM);
    // 100 polls of 20 ms give the child about 2 s to end by itself.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (status_out) *status_out = status;
            return;
        }
        pause(0.02);
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait may block; it also keeps the child from staying a
    // zombie.
    waitpid(pid, &status, 0);
    if (status_out) *status_out = status;
}

}  // namespace

void pause(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// Each of the three low bytes is compared alone and the top byte is ignored. With tol 8, 0x102030
// and 0x102838 are near (differences 0, 8, 8); 0x102039 in place of the second is not, as its last
// byte is 9 away.
bool near(uint32_t a, uint32_t b, int tol) {
    for (int sh = 0; sh < 24; sh += 8) {
        const int d = int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF);
        if (d > tol || d < -tol) return false;
    }
    return true;
}

int differing_pixels(const Image& a, const Image& b, int tol) {
    // Images of unequal size differ in every pixel of the larger one, so a resize counts as a big
    // change: 256x224 against 512x448 gives 229376.
    if (a.w != b.w || a.h != b.h) return std::max(a.w * a.h, b.w * b.h);
    int n = 0;
    for (size_t i = 0; i < a.px.size(); ++i) n += near(a.px[i], b.px[i], tol) ? 0 : 1;
    return n;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0, and
// once more after the last pause. The call can therefore outlast timeout_s by a poll and the time
// the condition takes.
bool wait_until(const std::function<bool()>& condition, double timeout_s, double poll_s) {
    const double deadline = now_s() + timeout_s;
    for (;;) {
        if (condition()) return true;
        if (now_s() >= deadline) return false;
        pause(poll_s);
    }
}

std::string installed_file(const std::string& name) { return run_dir() + "/" + name; }

std::string program(const std::string& name) { return build_dir() + "/bin/" + name; }

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string shot_path(const std::string& name) {
    const std::string dir = build_dir() + "/tests/e2e-shots";
    // Made on demand, so callers can write to the returned path at once. The soak test relies on
    // the four-character ending when it swaps in ".txt".
    fs::create_directories(dir);
    return dir + "/" + name + ".png";
}

// --- PNG --------------------------------------------------------------------------

Image load_png(const std::string& path) {
    Image img;
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, path.c_str())) return img;
    // On a little-endian machine these bytes read as 0xAARRGGBB words; masking the alpha below
    // leaves 0xRRGGBB.
    pi.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> buf(size_t(pi.width) * pi.height);
    // A row stride of 0 means rows without padding, which is how buf was sized. The size of img is
    // set only after this succeeds, so a failed read returns an untouched Image.
    if (!png_image_finish_read(&pi, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&pi);
        return img;
    }
    img.w = int(pi.width);
    img.h = int(pi.height);
    img.px = std::move(buf);
    for (uint32_t& p : img.px) p &= 0xFFFFFF;
    return img;
}

bool save_png(const Image& img, const std::string& path) {
    if (img.empty()) return false;
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    pi.width = png_uint_32(img.w);
    pi.height = png_uint_32(img.h);
    pi.format = PNG_FORMAT_BGRA;
    // Image pixels carry a zero top byte, which PNG would show as fully transparent; a copy gets
    // full alpha and the caller's image stays as it was.
    std::vector<uint32_t> opaque(img.px);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    return png_image_write_to_file(&pi, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

// --- Xvfb ----------------------------------------------------------------------------

Xvfb::Xvfb(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The pipe is made before the fork and without close-on-exec, so the server inherits the write
    // end under the same number that -displayfd is given.
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const std::string fd = std::to_string(fds[1]);
        // The server picks a free display number and writes it to the pipe.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio buffers copied from the test program, which
        // would otherwise run or be flushed twice.
        _exit(127);
    }
    // While the parent held a write end, the read below could never report end of file, and a
    // server that failed to start would cost the full 20 s.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    std::string number;
    char c;
    const double deadline = now_s() + 20;
    // Without blocking, the loop can keep its deadline: -1 is taken as nothing written yet, 0 as
    // the server having closed its end.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (now_s() < deadline) {
        const ssize_t n = read(fds[0], &c, 1);
        if (n == 1) {
            // The newline completes the number: "99" and a newline become display ":99".
            if (c == '\n') break;
            number += c;
        } else if (n == 0) {
            break;
        } else {
            pause(0.01);
        }
    }
    close(fds[0]);
    if (number.empty()) {
        stop_child(pid, nullptr);
        return;
    }
    pid_ = pid;
    display_ = ":" + number;
}

Xvfb::~Xvfb() { stop_child(pid_, nullptr); }

// --- run folder ---------------------------------------------------------------------

RunDir::RunDir(bool with_data) {
    std::string tmpl = env_or("TMPDIR", "/tmp") + "/vantor-e2e-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends in a
    // null.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // On failure path_ stays empty, which the destructor takes as nothing to remove.
    if (!mkdtemp(buf.data())) return;
    path_ = buf.data();
    if (!with_data) return;
    const std::string run = run_dir();
    std::error_code ec;
    // Each test gets its own copies, so it can change or delete them, as the test without plug-ins
    // does, and leave the installed folder whole. A subfolder that is not installed is skipped.
    for (const char* sub : {"Resources", "PlugIns"})
        if (fs::exists(run + "/" + sub))
            fs::copy(run + "/" + sub, path_ + "/" + sub, fs::copy_options::recursive, ec);
}

RunDir::~RunDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Entries can be removed only from a folder that is writable, so the owner's rights are put
    // back first in case a test took them away. Errors go to ec, since a destructor must not
    // throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void RunDir::write(const std::string& name, const std::string& contents) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out << contents;
}

// A missing file reads as an empty string, so a log can be put into a failure message without
// checking for it.
std::string RunDir::read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool RunDir::exists(const std::string& name) const { return fs::exists(path_ + "/" + name); }

// Returns the raw status of std::system, not an exit code: 0 is success, but an exit code of 1
// shows as 256 on Linux. The cd comes first, so tools.log lands in the run folder, and each
// command appends to it.
int RunDir::run(const std::string& command) const {
    return std::system(("cd '" + path_ + "' && " + command + " >> tools.log 2>&1").c_str());
}

// Only the program path is quoted; args reaches the shell as written, so "fixture.smc --yes"
// becomes two arguments.
int RunDir::run_program(const std::string& name, const std::string& args) const {
    return run("'" + program(name) + "' " + args);
}

// --- the program -------------------------------------------------------------------------

App::App(const Xvfb& x, const RunDir& dir, const std::vector<std::string>& env,
         const std::vector<std::string>& argv) {
    std::vector<std::string> args = argv;
    if (args.empty()) args.push_back(build_dir() + "/bin/vantor");
    std::vector<char*> c_args;
    // The pointers lead into the strings of args, so args must be complete before this loop and
    // must not change until the exec.
    for (std::string& a : args) c_args.push_back(&a[0]);
    c_args.push_back(nullptr);
    const std::string log = dir.path() + "/vantor.log";
    pid_t pid = fork();
    if (pid == 0) {
        // The child reports its own failures as exit codes that wait_exit() passes on: 126 when
        // the folder cannot be entered, 127 when the program cannot be run.
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        // The log is truncated, so a second App in the same folder replaces the first one's
        // output.
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        setenv("DISPLAY", x.display().c_str(), 1);
        // putenv keeps the pointer instead of copying the text, hence the strdup. These entries
        // follow DISPLAY and can override it.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        execv(c_args[0], c_args.data());
        _exit(127);
    }
    pid_ = pid;
}

App::~App() { kill_now(); }

void App::kill_now() {
    // A status_ below 0 means the child has not been reaped. Once it has, the system may give its
    // pid to another process, so it must not be signalled again.
    if (pid_ > 0 && status_ < 0) stop_child(pid_, &status_);
}

bool App::running() {
    if (pid_ <= 0 || status_ >= 0) return false;
    int st;
    // A child can be reaped only once, so its status is stored here for wait_exit() and
    // kill_now(), and later calls answer from it.
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = st;
        return false;
    }
    return true;
}

int App::wait_exit(double timeout_s) {
    const double deadline = now_s() + timeout_s;
    while (running() && now_s() < deadline) pause(0.02);
    // -1 means still running at the deadline; the program is left alone. A death by signal gives
    // 128 plus its number, such as 143 for SIGTERM (15).
    if (running()) return -1;
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

// --- X client --------------------------------------------------------------------------------

namespace {
// A window may go between listing it and asking about it (a box closing, the
// program ending). Xlib's default handler ends the test program on such a
// BadWindow, before any destructor stops the program and the server; this
// one counts the error, and the request that caused it fails as usual.
std::atomic<int> g_x_errors{0};
int count_x_error(Display*, XErrorEvent*) {
    g_x_errors.fetch_add(1);
    return 0;
}
}  // namespace

int Client::x_errors() { return g_x_errors.load(); }

Client::Client(const Xvfb& x) {
    // The handler belongs to the whole process, so all Clients share one error count.
    XSetErrorHandler(count_x_error);
    // Tries for about 5 s. If the display never opens, dpy_ stays null and the methods that use it
    // return early.
    for (int i = 0; i < 100 && !dpy_; ++i) {
        dpy_ = XOpenDisplay(x.display().c_str());
        if (!dpy_) pause(0.05);
    }
}

Client::~Client() {
    if (dpy_) XCloseDisplay(dpy_);
}

void Client::sync() {
    if (dpy_) XSync(dpy_, False);
}

std::vector<Win> Client::windows() {
    std::vector<Win> out;
    if (!dpy_) return out;
    ::Window root = DefaultRootWindow(dpy_), parent, *children = nullptr;
    unsigned n = 0;
    // Nothing here starts a window manager, so the programs' top-level windows are direct children
    // of the root. The server lists them from the bottom of the stack to the top, an order find()
    // and wait_dialog() depend on.
    if (!XQueryTree(dpy_, root, &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        // A window that vanished since the listing fails this call and is skipped. Hidden windows
        // are left out, and so are override-redirect ones, the kind used for popup menus and
        // tooltips.
        if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable ||
            a.override_redirect)
            continue;
        Win w;
        w.id = children[i];
        // The UTF-8 title where the window has one (GTK sets it), else the
        // plain one, which cannot hold every character.
        const Atom utf8_name = XInternAtom(dpy_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* utf8_title = nullptr;
        // The length counts 32-bit units, so up to 4096 bytes of title are read. A property of
        // another type still returns Success, which is why type and format are checked too.
        if (XGetWindowProperty(dpy_, children[i], utf8_name, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &utf8_title) == Success &&
            utf8_title && type == utf8 && format == 8)
            w.title.assign(reinterpret_cast<char*>(utf8_title), items);
        if (utf8_title) XFree(utf8_title);
        char* name = nullptr;
        if (w.title.empty() && XFetchName(dpy_, children[i], &name) && name) w.title = name;
        if (name) XFree(name);
        ::Window tf = 0;
        w.transient = XGetTransientForHint(dpy_, children[i], &tf) && tf != 0;
        w.x = a.x;
        w.y = a.y;
        w.w = a.width;
        w.h = a.height;
        out.push_back(w);
    }
    if (children) XFree(children);
    return out;
}

// Accepts the bare title or the title followed by " - " and more; a longer title without that
// separator is not the main window.
bool is_main_title(const std::string& title) {
    return title == MAIN_WINDOW_TITLE || title.rfind(std::string(MAIN_WINDOW_TITLE) + " - ", 0) == 0;
}

// Later matches overwrite earlier ones, so the topmost window wins. An empty title matches any,
// and the main title also matches its longer forms.
Win Client::find(const std::string& title, bool transient) {
    Win found;
    for (const Win& w : windows())
        if (w.transient == transient &&
            (title.empty() || w.title == title || (title == MAIN_WINDOW_TITLE && is_main_title(w.title))))
            found = w;
    return found;
}

Win Client::wait_main_window(double timeout_s, int w, int h) {
    const double deadline = now_s() + timeout_s;
    Win last;
    do {
        // Looked up afresh on each poll, so a window that is replaced during a mode change is
        // still found.
        last = find(MAIN_WINDOW_TITLE, false);
        // A size of 0 or less matches any: w = 512 with h = 0 takes a window 512 wide of whatever
        // height.
        if (last && (w <= 0 || last.w == w) && (h <= 0 || last.h == h)) return last;
        pause(0.05);
    } while (now_s() < deadline);
    return (w <= 0 && h <= 0) ? last : Win{};
}

// Returns the first match, the lowest in the stack when several boxes are up, where find() returns
// the highest. The list is read at least once, so a very short timeout works as a quick check.
Win Client::wait_dialog(double timeout_s, const std::string& title) {
    const double deadline = now_s() + timeout_s;
    do {
        // Boxes without an owner (the music host's) are not transient: any
        // other top-level window than the main one counts as well.
        for (const Win& w : windows())
            if ((w.transient || !is_main_title(w.title)) && (title.empty() || w.title == title))
                return w;
        pause(0.05);
    } while (now_s() < deadline);
    return Win{};
}

// Gone means no longer listed by windows(), so a window that is merely hidden counts too.
bool Client::wait_gone(unsigned long id, double timeout_s) {
    const double deadline = now_s() + timeout_s;
    do {
        bool present = false;
        for (const Win& w : windows()) present = present || w.id == id;
        if (!present) return true;
        pause(0.05);
    } while (now_s() < deadline);
    return false;
}

bool Client::answer_box(double timeout_s) {
    Win box = wait_dialog(timeout_s);
    if (!box) return false;
    // A box that is not ready for input yet loses the key: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        pause(0.2);
        focus(box.id);
        key("Return");
        // Only the box leaving the list proves that the key arrived; otherwise the same box gets
        // focus and Return again, five times at most.
        if (wait_gone(box.id, 3)) return true;
    }
    return false;
}

void Client::focus(unsigned long id) {
    if (!dpy_) return;
    XRaiseWindow(dpy_, id);
    // Synthetic keys go to whichever window has the focus, and with no window manager to assign
    // it, it must be set here. The pause after it gives the program time to notice.
    XSetInputFocus(dpy_, id, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
    pause(0.15);
}

namespace {
unsigned keycode_of(Display* d, const std::string& name) {
    KeySym ks = XStringToKeysym(name.c_str());
    // Punctuation has key names of its own ("slash" for "/"), so a single character without a
    // match is taken by its code. The result 0 means no such key, and press() and release() then
    // send nothing.
    if (ks == NoSymbol && name.size() == 1) ks = KeySym(static_cast<unsigned char>(name[0]));
    return ks == NoSymbol ? 0 : XKeysymToKeycode(d, ks);
}
}  // namespace

void Client::press(const std::string& keysym) {
    if (!dpy_) return;
    if (unsigned kc = keycode_of(dpy_, keysym)) XTestFakeKeyEvent(dpy_, kc, True, CurrentTime);
    XSync(dpy_, False);
}

void Client::release(const std::string& keysym) {
    if (!dpy_) return;
    if (unsigned kc = keycode_of(dpy_, keysym)) XTestFakeKeyEvent(dpy_, kc, False, CurrentTime);
    XSync(dpy_, False);
}

// Focuses the window first, unlike key(), which types into whatever has the focus.
void Client::hold(unsigned long window, const std::string& keysym, double seconds) {
    focus(window);
    press(keysym);
    pause(seconds);
    release(keysym);
}

void Client::key(const std::string& combo) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : combo) {
        // A plus sign separates only when text precedes it, so the plus key itself can be named:
        // "ctrl++" gives "ctrl" and "+".
        if (c == '+' && !cur.empty()) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    auto sym = [](const std::string& p) -> std::string {
        if (p == "alt") return "Alt_L";
        if (p == "ctrl") return "Control_L";
        if (p == "shift") return "Shift_L";
        return p;
    };
    // Held for a few of the engine's ticks, so that a program that polls the
    // key state once per tick sees it even when it runs late.
    for (const std::string& p : parts) {
        press(sym(p));
        pause(0.03);
    }
    pause(0.1);
    // Released in reverse order, so that a modifier stays down until the key it modifies is up.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        release(sym(*it));
        pause(0.03);
    }
    // Leaves time for a menu or box to open before the next key of a sequence.
    pause(0.25);
}

void Client::menu(unsigned long window, const std::vector<std::string>& keys) {
    focus(window);
    for (const std::string& k : keys) key(k);
}

void Client::type_text(const std::string& text) {
    if (!dpy_) return;
    for (char ch : text) {
        // Latin-1 key symbols equal their character codes.
        const KeySym ks = KeySym(static_cast<unsigned char>(ch));
        const KeyCode kc = XKeysymToKeycode(dpy_, ks);
        // A character that has no key in the server's layout is left out of the text.
        if (!kc) continue;
        // Shift is needed when the key's plain symbol is another one: "A" sits on the key whose
        // plain symbol is "a".
        const bool shifted = XkbKeycodeToKeysym(dpy_, kc, 0, 0) != ks;
        const KeyCode shift = XKeysymToKeycode(dpy_, XK_Shift_L);
        if (shifted) XTestFakeKeyEvent(dpy_, shift, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, kc, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, kc, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(dpy_, shift, False, CurrentTime);
        XSync(dpy_, False);
        pause(0.02);
    }
    pause(0.2);
}

void Client::move_pointer(int x, int y) {
    if (!dpy_) return;
    // Screen -1 stands for the screen the pointer is on already.
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XSync(dpy_, False);
    pause(0.1);
}

void Client::close(unsigned long id) {
    if (!dpy_) return;
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    // Sends the request a window manager's close button would send. The program decides what to do
    // with it, so the window may stay open.
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, id, False, NoEventMask, &ev);
    XSync(dpy_, False);
}

Image Client::wait_picture(unsigned long id, const std::function<bool(const Image&)>& matches, double timeout_s) {
    Image last;
    wait_until(
        [&] {
            // The last picture is returned whether it matched or not. A caller that must know
            // tests it again, as the soak does with differing_pixels().
            last = capture(id);
            return !last.empty() && matches(last);
        },
        timeout_s, 0.05);
    return last;
}

Image Client::wait_change(unsigned long id, const Image& before, int min_pixels, double timeout_s) {
    // The comparison is always with the same earlier picture, so slow changes add up until they
    // reach min_pixels, and a change of window size counts in full.
    return wait_picture(
        id, [&](const Image& now) { return differing_pixels(now, before) >= min_pixels; }, timeout_s);
}

Image Client::capture(unsigned long id) {
    Image img;
    if (!dpy_) return img;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, id, &a)) return img;
    // The X server refuses this when part of the window lies off the screen; the result is then an
    // empty Image, as for a window that is gone.
    XImage* xi = XGetImage(dpy_, id, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!xi) return img;
    img.w = a.width;
    img.h = a.height;
    img.px.resize(size_t(img.w) * size_t(img.h));
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) img.px[size_t(y) * size_t(img.w) + size_t(x)] = uint32_t(XGetPixel(xi, x, y)) & 0xFFFFFF;
    XDestroyImage(xi);
    return img;
}

int Client::pointer_pixels() {
    if (!dpy_) return -1;
    XSync(dpy_, False);
    XFixesCursorImage* ci = XFixesGetCursorImage(dpy_);
    if (!ci) return -1;
    int n = 0;
    // The top byte of each cursor pixel is its alpha, so this counts the visible ones: 0 is a
    // pointer that shows nothing, while -1 above means no cursor image was available.
    for (int i = 0; i < int(ci->width) * int(ci->height); ++i) n += (ci->pixels[i] >> 24) != 0;
    XFree(ci);
    return n;
}

}  // namespace e2e
