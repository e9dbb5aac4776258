/*
 * Defines the shared globals with their values at program start and puts most of them back on
 * request. The initial values are constants, so they are in place before any start-up code runs.
 * The values stand twice, here and in the reset, and must be changed together.
 */
#include "base/variables.h"

HWND MAIN_WINDOW_HANDLE = nullptr;
HMENU MAIN_MENU_HANDLE = nullptr;
HMENU hMenu2 = nullptr;

std::atomic<int> ENGINE_STATE{0};
std::atomic<bool> STATEOVER{false};
std::atomic<bool> LEVELMODEOVER{false};
std::atomic<bool> PLAY_MODE{false};
std::atomic<bool> ENGINE_MPAUSE{false};
std::atomic<bool> mainmenurevealed{true};
std::atomic<bool> menu_change{false};
std::atomic<bool> DISPLAY_FPS_COUNTER{false};
std::atomic<bool> DISPLAY_CAMERA_COORDINATES{false};

// The 44 levels in play order (index → level number).
const int level_id_numbers[NUM_LEVELS] = {
    0x16, 0x0C, 0x01, 0xBF, 0x17, 0xE0, 0xD9, 0x2E, 0x07, 0x31, 0x42,  //
    0xE1, 0xA5, 0xA4, 0xD0, 0x43, 0x0D, 0xDE, 0xE5, 0x24, 0x6D, 0xA7,  //
    0x3E, 0x14, 0xCE, 0xE2, 0x40, 0x2F, 0x18, 0x22, 0x27, 0x41, 0xE3,  //
    0x30, 0x12, 0x0A, 0x36, 0x2B, 0xE4, 0x68, 0x6C, 0xA6, 0xD2, 0xD3,  //
};

std::atomic<int> gametime{0};
int frames[60] = {};
int16_t fps = 0;

// Null means not made yet: ALLEG_INIT tests pages[0] after InitializeScreenUpdate and reports a
// lack of memory when it is still null.
BITMAP* pages[3] = {nullptr, nullptr, nullptr};
BITMAP* active_page = nullptr;

std::atomic<int> WIN_SCREEN_MODE{0};
std::atomic<int> display_area_w{0};
std::atomic<int> display_area_h{0};
std::atomic<int> displayoffset_x{0};
std::atomic<int> displayoffset_y{0};
int displaymonitorcx = 0;
int displaymonitorcy = 0;

FONT* MicroFont = nullptr;
FONT* MicroCounterFontRed = nullptr;
FONT* MicroCounterFontGreen = nullptr;
FONT* MicroCounterFontBlue = nullptr;
BITMAP* CursorBMP = nullptr;

// Call it only while no other thread uses these globals: the handles, frames and fps are plain
// variables, and the atomics are stored one by one, so a reader could meet a half-reset state.
void reset_engine_globals() {
    MAIN_WINDOW_HANDLE = nullptr;
    MAIN_MENU_HANDLE = nullptr;
    hMenu2 = nullptr;

    ENGINE_STATE = ENGINE_MODE_START_SCREEN;
    STATEOVER = false;
    LEVELMODEOVER = false;
    PLAY_MODE = false;
    ENGINE_MPAUSE = false;
    mainmenurevealed = true;
    menu_change = false;
    DISPLAY_FPS_COUNTER = false;
    DISPLAY_CAMERA_COORDINATES = false;

    gametime = 0;
    for (int& f : frames) f = 0;
    fps = 0;

    WIN_SCREEN_MODE = SCREEN_WINDOWED;
    display_area_w = 0;
    display_area_h = 0;
    displayoffset_x = 0;
    displayoffset_y = 0;
    displaymonitorcx = 0;
    displaymonitorcy = 0;
}
