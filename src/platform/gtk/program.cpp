// The engine program's entry: the window system first, then the program.
#include "engine/main.h"
#include "platform/gtk/window_gtk.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
    // Allegro and the engine thread touch X only through the window thread,
    // but GDK's X connection must be ready for more than one thread.
    XInitThreads();
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "VANTOR needs an X11 display (is DISPLAY set?).\n");
        return 1;
    }
    WindowSystem* ws = create_gtk_window_system();
    if (!ws) {
        std::fprintf(stderr, "VANTOR could not open the display.\n");
        return 1;
    }
    set_window_system(ws);
    // The command line is ignored.
    const int code = WinMain();
    gtk_window_system_shutdown(ws);
    return code;
}
