// The globals that several folders share: one instance each for the whole
// program. Flags and geometry shared between the window thread and the engine
// thread are atomics, so every test reads memory afresh. A global that one
// folder alone uses lives in that folder (docs/DESIGN.md, "Where state lives").
#pragma once

#include "platform/window.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

struct BITMAP;
struct FONT;

// Window and menu handles.
extern HWND MAIN_WINDOW_HANDLE;
extern HMENU MAIN_MENU_HANDLE;
extern HMENU hMenu2;  // the Engine menu

// Engine mode and the flags that steer it.
constexpr int ENGINE_MODE_START_SCREEN = 0;  // values of ENGINE_STATE
constexpr int ENGINE_MODE_LEVEL_PLAYER = 1;
extern std::atomic<int> ENGINE_STATE;
extern std::atomic<bool> STATEOVER;
extern std::atomic<bool> LEVELMODEOVER;
// Engine > Play Mode (`playmode`): the character plays the level's physics.
extern std::atomic<bool> PLAY_MODE;
extern std::atomic<bool> ENGINE_MPAUSE;
extern std::atomic<bool> mainmenurevealed;
extern std::atomic<bool> menu_change;
extern std::atomic<bool> DISPLAY_FPS_COUNTER;
extern std::atomic<bool> DISPLAY_CAMERA_COORDINATES;

// The level table.
constexpr int NUM_LEVELS = 44;
extern const int level_id_numbers[NUM_LEVELS];

// Frame clock.
extern std::atomic<int> gametime;
extern int frames[60];
extern int16_t fps;

// Pages.
extern BITMAP* pages[3];
extern BITMAP* active_page;

// Display geometry (written by the window thread, read while drawing).
constexpr int SCREEN_WINDOWED = 0;  // values of WIN_SCREEN_MODE
constexpr int SCREEN_FULL_STRETCHED = 1;
constexpr int SCREEN_FULL_EMU_STYLE = 2;
extern std::atomic<int> WIN_SCREEN_MODE;
extern std::atomic<int> display_area_w;
extern std::atomic<int> display_area_h;
extern std::atomic<int> displayoffset_x;
extern std::atomic<int> displayoffset_y;
extern int displaymonitorcx;
extern int displaymonitorcy;

// Fonts and cursor, loaded at start-up.
extern FONT* MicroFont;
extern FONT* MicroCounterFontRed;
extern FONT* MicroCounterFontGreen;
extern FONT* MicroCounterFontBlue;
extern BITMAP* CursorBMP;

// Puts every global above back to its value at program start: the handles,
// the flags, the frame clock and the display geometry. The loaded resources
// (pages, fonts, cursor) are left to their owners, which free them. For tests, between runs of the modes; each folder that owns globals
// of its own has a reset of the same kind beside them.
void reset_engine_globals();
