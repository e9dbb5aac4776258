// The command ids of the menu bar, shared by the window procedure, the menu
// description, start-up and the modes that enable or grey menu items.
#pragma once

// Command ids of the menu bar.
enum MenuCommand : int {
    ID_ENGINE_START = 9001,
    ID_ENGINE_STOP = 9002,
    ID_PRIORITY_REALTIME = 9003,
    ID_PRIORITY_VERYHIGH = 9004,
    ID_PRIORITY_HIGH = 9005,
    ID_PRIORITY_NORMAL = 9006,
    ID_PRIORITY_LOW = 9007,
    ID_PRIORITY_VERYLOW = 9008,
    ID_ENGINE_AUTORUN = 9009,
    ID_ENGINE_EXIT = 9010,
    ID_VIEW_SCALE_X1 = 9020,
    ID_VIEW_SCALE_X5 = 9024,
    ID_VIEW_EMUSTYLE = 9025,
    ID_VIEW_STRETCHED = 9026,
    ID_VIEW_FPS = 9027,
    ID_VIEW_MISC = 9028,
    ID_HELP_ABOUT = 9040,
    ID_HELP_CONTROLS = 9041,
    ID_HELP_ISSUES = 9042,
};
