// Helpers for the engine shell's headless tests.
#pragma once

#include "support/test_support.h"

// Every engine global back to its value at program start.
void reset_engine_state();
// A fresh headless window layer (1920 x 1080, 3-pixel frames, 19-pixel caption
// and menu bar unless `metrics` are changed before calling `open_window`).
HeadlessWindowSystem* headless_layer();
// Creates the main window with the real menu bar and WndProc, as WinMain
// does, and sets the handle globals.
void open_window(HeadlessWindowSystem* ws);
// Dispatches every queued message to WndProc; returns how many there were
// (WM_QUIT is taken but not dispatched).
int dispatch_pending(HeadlessWindowSystem* ws);
// Copies the installed data files (build/run/Resources) into the working
// directory.
void install_data_files();
