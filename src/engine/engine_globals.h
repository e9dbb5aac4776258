// The engine folder's own globals: the View menu, the window thread's message,
// the program's run flags and the main window's sizes. Shared state lives in
// base/variables.h.
#pragma once

#include "platform/window.h"

#include <atomic>

extern HMENU hMenu;  // the View menu
extern MSG Msg;      // the message the window thread's loop dispatches

// The program is closing: the mode loop ends after the mode it is in.
extern std::atomic<bool> GAMEOVER;
// Set by the engine thread as its last act; the window thread's closing loop
// waits for it.
extern std::atomic<bool> readytoclose;
// Engine > AutoRun: the level player starts with the program.
extern std::atomic<bool> RUN_ENGINE_IMMEDIATELY;
// Engine > Import ROM Image... was chosen: the mode loop runs the import
// before the next mode.
extern std::atomic<bool> IMPORT_REQUESTED;

// The window's scale in the windowed and emulator-style modes.
extern std::atomic<int> global_view_x_scale;
extern std::atomic<int> global_view_y_scale;
// The window frame's system metrics, which size the windowed window.
extern int xwindowbordersize;
extern int ywindowbordersize;
extern int captionheight;
extern int menuheight;

// Reads the system metrics into the geometry globals (these and the display
// geometry of base/variables.h); called once at program start, before the
// main window is created.
void read_system_metrics();

// Puts every global above back to its value at program start. For tests,
// beside `reset_engine_globals`.
void reset_engine_folder_globals();
