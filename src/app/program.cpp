// The engine program's entry: the command line, the window system, then the
// program.
#include "base/functions.h"
#include "base/version.h"
#include "engine/import_runs.h"
#include "engine/main.h"
#include "engine/message_boxes.h"
#include "engine/user_folder.h"
#include "platform/gtk/window_gtk.h"
#include "platform/library_notices.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char USAGE[] =
    "usage: vantor [--demo]\n"
    "       vantor --help | --version\n"
    "Plays the levels converted from your own ROM image in a window.\n"
    "  --demo      play the demo levels that come with VANTOR\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n";

struct CommandLine {
    bool help = false, version = false, demo = false;
};

// False for anything the program does not take.
bool parse_command_line(int argc, char** argv, CommandLine* cl) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) cl->help = true;
        else if (!std::strcmp(a, "--version")) cl->version = true;
        else if (!std::strcmp(a, "--demo")) cl->demo = true;
        else {
            std::fprintf(stderr, "vantor: %s '%s'\n", a[0] == '-' ? "unknown option" : "unexpected argument", a);
            return false;
        }
    }
    return true;
}

// GLib's notices that the settings store is missing or cannot be written
// (no session bus, a read-only home): the program keeps its own settings
// and the user can do nothing about them.
GLogWriterOutput filter_glib_notices(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer data) {
    const char* domain = "";
    const char* message = "";
    for (gsize i = 0; i < n; ++i) {
        if (!std::strcmp(fields[i].key, "GLIB_DOMAIN") && fields[i].length < 0)
            domain = static_cast<const char*>(fields[i].value);
        if (!std::strcmp(fields[i].key, "MESSAGE") && fields[i].length < 0)
            message = static_cast<const char*>(fields[i].value);
    }
    const bool settings_store = !std::strcmp(domain, "dconf") ||
                                (!std::strcmp(domain, "GLib-GIO") && std::strstr(message, "GSettings"));
    if (settings_store && !(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))) return G_LOG_WRITER_HANDLED;
    return g_log_writer_default(level, fields, n, data);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine cl;
    if (!parse_command_line(argc, argv, &cl)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (cl.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("vantor (VANTOR) %s\n", VANTOR_VERSION);
        return 0;
    }
    g_log_set_writer_func(filter_glib_notices, nullptr, nullptr);
    quiet_alsa_notices();
    // The window paints with X images and never with OpenGL; without this,
    // GTK's OpenGL probe loads a graphics driver stack of some 55 MB. A
    // setting of the user's own is kept.
    setenv("GDK_GL", "disable", 0);

    // Allegro and the engine thread touch X only through the window thread,
    // but GDK's X connection must be ready for more than one thread.
    XInitThreads();
    gdk_set_allowed_backends("x11");
    // GTK's own options (--display...) are not taken: argv is not passed on.
    int no_args = 1;
    char** args = argv;
    if (!gtk_init_check(&no_args, &args)) {
        std::fprintf(stderr, "VANTOR needs an X11 display (is DISPLAY set?).\n");
        return 1;
    }
    WindowSystem* ws = create_gtk_window_system();
    if (!ws) {
        std::fprintf(stderr, "VANTOR could not open the display.\n");
        return 1;
    }
    set_window_system(ws);
    // The installed engine works in the user's folder; a build where it was
    // started. From here on every path is relative to the working folder.
    std::string notice, error;
    const bool entered = enter_working_folder(cl.demo, &notice, &error);
    if (!notice.empty()) {
        notice.pop_back();  // the last line's end
        std::fprintf(stderr, "vantor: %s\n", notice.c_str());
        show_message_box(nullptr, notice, "VANTOR", MB_OK | MB_ICONINFORMATION);
    }
    if (!entered) {
        std::fprintf(stderr, "vantor: %s\n", error.c_str());
        show_message_box(nullptr, error, "VANTOR", MB_OK | MB_ICONERROR);
        gtk_window_system_shutdown(ws);
        return 1;
    }
    const int code = WinMain();
    gtk_window_system_shutdown(ws);
    // The demo levels chosen at the first run: the program again, as
    // `vantor --demo` (never from the demo itself, which could only come
    // back here).
    if (demo_was_chosen() && !cl.demo) {
        std::fflush(nullptr);
        char demo_flag[] = "--demo";
        char* again[] = {argv[0], demo_flag, nullptr};
        execv("/proc/self/exe", again);
        std::fprintf(stderr, "vantor: could not start the demo levels: %s\n", std::strerror(errno));
        return 1;
    }
    return code;
}
