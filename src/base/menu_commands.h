// The command ids of the menu bar, shared by the window procedure, the menu
// description, start-up and the modes that enable or grey menu items, and the
// one table between the stored settings and the commands that set them.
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
    ID_ENGINE_GOTO_LEVEL = 9011,
    ID_ENGINE_IMPORT_ROM = 9012,  // "Import ROM Image...": the import once more
    ID_ENGINE_PLAYMODE = 9013,    // "Play Mode": the character plays the level's physics
    ID_VIEW_SCALE_X1 = 9020,
    ID_VIEW_SCALE_X2 = 9021,
    ID_VIEW_SCALE_X3 = 9022,
    ID_VIEW_SCALE_X4 = 9023,
    ID_VIEW_SCALE_X5 = 9024,
    ID_VIEW_EMUSTYLE = 9025,
    ID_VIEW_STRETCHED = 9026,
    ID_VIEW_FPS = 9027,
    ID_VIEW_MISC = 9028,
    ID_VIEW_PHYSICS = 9029,  // "Physics Overlay": on by default, key P in the level player
    ID_HELP_ABOUT = 9040,
    ID_HELP_CONTROLS = 9041,
    ID_HELP_ISSUES = 9042,
};

// The windowed scale (1 to 5) of a scale command, 0 for any other command.
constexpr int windowed_scale_of(int command) {
    return command >= ID_VIEW_SCALE_X1 && command <= ID_VIEW_SCALE_X5 ? command - ID_VIEW_SCALE_X1 + 1 : 0;
}

// A stored value of Configuration.INI and the menu command that stands for it.
struct StoredSetting {
    int stored;
    MenuCommand command;
};

// `dispscale`: the value each display-mode command stores. A stored 0 counts
// as 1 (windowed scale x1).
constexpr StoredSetting DISPLAY_MODE_SETTINGS[] = {
    {1, ID_VIEW_SCALE_X1}, {2, ID_VIEW_SCALE_X2}, {3, ID_VIEW_SCALE_X3},   {4, ID_VIEW_SCALE_X4},
    {5, ID_VIEW_SCALE_X5}, {14, ID_VIEW_EMUSTYLE}, {15, ID_VIEW_STRETCHED},
};
constexpr int DISPLAY_MODE_UNSET = 0, DISPLAY_MODE_DEFAULT = 1;

// `apppriority`: the value each priority command stores, from the highest
// priority down. A stored 0 counts as 3 (normal).
constexpr StoredSetting PRIORITY_SETTINGS[] = {
    {6, ID_PRIORITY_REALTIME}, {5, ID_PRIORITY_VERYHIGH}, {4, ID_PRIORITY_HIGH},
    {3, ID_PRIORITY_NORMAL},   {2, ID_PRIORITY_LOW},      {1, ID_PRIORITY_VERYLOW},
};
constexpr int PRIORITY_UNSET = 0, PRIORITY_DEFAULT = 3;

// The command for a stored value. `unset`, and a value that stands for no
// command (one the menu cannot store, written by hand), are read as
// `fallback`, whose command then stores it.
template <unsigned N>
constexpr int command_for_stored(const StoredSetting (&table)[N], int value, int unset, int fallback) {
    if (value == unset) value = fallback;
    for (const StoredSetting& s : table)
        if (s.stored == value) return s.command;
    return value == fallback ? 0 : command_for_stored(table, fallback, unset, fallback);
}

// The value a command stores; -1 for a command outside the table.
template <unsigned N>
constexpr int stored_for_command(const StoredSetting (&table)[N], int command) {
    for (const StoredSetting& s : table)
        if (s.command == command) return s.stored;
    return -1;
}
