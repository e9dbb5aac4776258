#include "engine/engine_globals.h"

#include "base/variables.h"

HMENU hMenu = nullptr;
MSG Msg;

std::atomic<bool> GAMEOVER{false};
std::atomic<bool> readytoclose{false};
std::atomic<bool> RUN_ENGINE_IMMEDIATELY{false};
std::atomic<bool> IMPORT_REQUESTED{false};

std::atomic<int> global_view_x_scale{1};
std::atomic<int> global_view_y_scale{1};
int xwindowbordersize = 0;
int ywindowbordersize = 0;
int captionheight = 0;
int menuheight = 0;

void read_system_metrics() {
    displaymonitorcx = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    displaymonitorcy = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // The vertical border's width is the fixed frame's y metric and the
    // horizontal border's height its x metric; both are equal on every system.
    xwindowbordersize = GetSystemMetrics(SM_CYFIXEDFRAME);
    ywindowbordersize = GetSystemMetrics(SM_CXFIXEDFRAME);
    captionheight = GetSystemMetrics(SM_CYCAPTION);
    menuheight = GetSystemMetrics(SM_CYMENU);
    display_area_w = displaymonitorcx;
    display_area_h = displaymonitorcy;
}

void reset_engine_folder_globals() {
    hMenu = nullptr;
    Msg = MSG{};
    GAMEOVER = false;
    readytoclose = false;
    RUN_ENGINE_IMMEDIATELY = false;
    global_view_x_scale = 1;
    global_view_y_scale = 1;
    xwindowbordersize = 0;
    ywindowbordersize = 0;
    captionheight = 0;
    menuheight = 0;
}
