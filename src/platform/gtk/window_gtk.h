// GTK 3 backend of the window-system layer: the real main window with its
// menu bar and drawing area, message boxes, dialogs and the file chooser.
//
// GTK runs on the window thread only (the thread that constructed the
// backend). Calls from other threads that need GTK (message boxes, menu item
// states, the menu bar, placement) are handed to the window thread and the
// caller waits; the window thread serves them wherever it runs the GTK main
// loop: in `get_message`, in modal dialogs and boxes, and in the closing wait.
#pragma once

#include "platform/window.h"

#include <memory>

// Creates the backend; call on the window thread after XInitThreads,
// gdk_set_allowed_backends("x11") and gtk_init. Null when GTK has no display.
WindowSystem* create_gtk_window_system();

// How many times the window has painted a presented page (for measuring).
unsigned long gtk_window_system_paint_count(WindowSystem* ws);
// How many rows of presented pages it has put to the X server so far.
unsigned long gtk_window_system_rows_put(WindowSystem* ws);

// Call on the window thread once its message loop has ended: from then on
// requests from other threads are answered with their defaults instead of
// waiting for a loop that no longer runs.
void gtk_window_system_shutdown(WindowSystem* ws);
