// The menu bar and the texts of the help dialogs.
#include "engine/main.h"

#include "base/functions.h"
#include "base/resources.h"
#include "frame/controls.h"
#include "frame/gamepad.h"
#include "level/level_directory.h"

namespace {
// The base of the three kinds of entry: option and choice call it and then set only the mark. An
// entry made here directly keeps the default mark of MenuItemDesc.
MenuItemDesc item(int id, const char* label, bool checked = false, bool greyed = false) {
    MenuItemDesc d;
    d.id = id;
    d.label = label;
    d.checked = checked;
    d.greyed = greyed;
    return d;
}
// An entry that is switched on and off by itself, so its tick says nothing about its neighbours.
// It has no greyed parameter: an option starts out usable.
MenuItemDesc option(int id, const char* label, bool checked = false) {
    MenuItemDesc d = item(id, label, checked);
    d.mark = MenuItemDesc::Mark::Tick;
    return d;
}
// One of several entries that exclude each other. Nothing here enforces that, so whoever writes a
// list must pass checked = true for exactly one of its choices, as Priority does with Normal and
// Mode with Windowed Scale x1.
MenuItemDesc choice(int id, const char* label, bool checked = false, bool greyed = false) {
    MenuItemDesc d = item(id, label, checked, greyed);
    d.mark = MenuItemDesc::Mark::Radio;
    return d;
}
// The id keeps its default, since a submenu only opens its items. The list is taken by value and
// moved into place, which saves another copy of a nested tree.
MenuItemDesc submenu(const char* label, std::vector<MenuItemDesc> items) {
    MenuItemDesc d;
    d.label = label;
    d.items = std::move(items);
    return d;
}
MenuItemDesc separator() {
    MenuItemDesc d;
    d.separator = true;
    return d;
}
}  // namespace

// Builds a new tree at each call, from constants alone. The marks and greyed entries are therefore
// the state at program start, not the current settings; a later change has to be made on the menu
// itself. Start and Stop begin as opposites: Start can be chosen, Stop is greyed.
std::vector<MenuItemDesc> main_menu_description() {
    return {
        submenu("&Engine",
                {
                    item(ID_ENGINE_START, "&Start"),
                    item(ID_ENGINE_STOP, "&Stop", false, true),
                    item(ID_ENGINE_GOTO_LEVEL, "&Go to Level..."),
                    submenu("&Priority",
                            {
                                choice(ID_PRIORITY_REALTIME, "&5 Real-Time", false, true),
                                choice(ID_PRIORITY_VERYHIGH, "&4 Very High"),
                                choice(ID_PRIORITY_HIGH, "&3 High"),
                                choice(ID_PRIORITY_NORMAL, "&2 Normal", true),
                                choice(ID_PRIORITY_LOW, "&1 Low"),
                                choice(ID_PRIORITY_VERYLOW, "&0 Very Low"),
                            }),
                    option(ID_ENGINE_AUTORUN, "AutoRun"),
                    option(ID_ENGINE_PLAYMODE, "Play &Mode"),
                    item(ID_ENGINE_IMPORT_ROM, "&Import ROM Image..."),
                    separator(),
                    item(ID_ENGINE_EXIT, "&Exit"),
                }),
        submenu("&View",
                {
                    submenu("&Mode",
                            {
                                choice(ID_VIEW_SCALE_X1, "Windowed Scale x1", true),
                                choice(ID_VIEW_SCALE_X2, "Windowed Scale x2"),
                                choice(ID_VIEW_SCALE_X3, "Windowed Scale x3"),
                                choice(ID_VIEW_SCALE_X4, "Windowed Scale x4"),
                                choice(ID_VIEW_SCALE_X5, "Windowed Scale x5"),
                                choice(ID_VIEW_EMUSTYLE, "Fullscreen Emu-Style"),
                                choice(ID_VIEW_STRETCHED, "Fullscreen Stretched"),
                            }),
                    option(ID_VIEW_FPS, "&FPS Counter"),
                    option(ID_VIEW_MISC, "&Misc Variables"),
                    option(ID_VIEW_PHYSICS, "&Physics Overlay", true),
                }),
        submenu("&Help",
                {
                    item(ID_HELP_ABOUT, "&About..."),
                    item(ID_HELP_CONTROLS, "&Controls..."),
                    item(ID_HELP_ISSUES, "&Known Issues..."),
                }),
    };
}

DialogDesc about_dialog() {
    DialogDesc d;
    d.id = 400;
    d.caption = "About";
    d.group = "DISCLAIMER";
    // The literals before the + are joined at compile time into one C string. The std::string
    // around PROGRAM_TITLE makes the + a string concatenation, as two C strings cannot be added.
    d.text =
        "THIS PROGRAM INCLUDES NO ROM IMAGES AND NO DATA OWNED BY OTHERS.\n"
        "Its makers are not affiliated with or endorsed by the game's publisher, "
        "its developer or any other company.\n"
        "The makers are not responsible for anything that happens through the use "
        "of this engine, of the related data extraction tools or of any other part "
        "of their tool set.\n"
        "----------------------------------------\n" +
        std::string(PROGRAM_TITLE) +
        ", by the VANTOR developers, "
        "made with GCC, CMake, Allegro and GTK on Linux.";
    d.centred = true;
    return d;
}

namespace {

// What each action does, in the order of `Action`.
const char* const ACTION_TEXTS[ACTION_COUNT] = {
    "Runs right",
    "Walks right",
    "Jumps (held: higher)",
    "Walks left",
    "Runs left",
    "Quick easing",
    "Slow easing",
    "Scrolls left",
    "Scrolls right",
    "Scrolls up",
    "Scrolls down",
    "Scroll speed x4",
    "Scroll speed x8",
    "Next level (the one after this in the level list)",
    "Previous level (the one before this in the level list)",
    "Displays menu when in Full-Screen",
    "Saves a screenshot",
    "Starts or stops a clip",
    "Physics overlay on / off",
    "Exits the Program",
};

}  // namespace

// Reads the bindings in force at the time of the call, so calling it again after a change gives
// the new key names. Row i is Action(i), and rebind_action turns a row back into its action by the
// same rule: sorting or leaving out rows here would give keys to the wrong actions.
std::vector<std::vector<std::string>> controls_rows() {
    std::vector<std::vector<std::string>> rows;
    // A new action needs its text at the same place in ACTION_TEXTS, because the loop reads one
    // entry for every value below ACTION_COUNT.
    for (int i = 0; i < ACTION_COUNT; ++i)
        rows.push_back({action_name(Action(i)), binding_name(current_binding(Action(i))), ACTION_TEXTS[i]});
    return rows;
}

std::string rebind_action(int row, int key, bool shift) {
    // Row numbers run from 0 to ACTION_COUNT - 1; the check comes before the cast, so no value
    // outside the enumeration reaches try_binding. The empty answer means that nothing was
    // changed.
    if (row < 0 || row >= ACTION_COUNT) return "";
    const KeyBinding b{key, shift};
    // An empty reason means that the key was accepted. On a refusal the function returns before
    // store_bindings, so the stored keys stay as they were.
    const std::string why = try_binding(Action(row), b);
    if (!why.empty()) return "Not changed: " + why;
    store_bindings();
    return std::string(action_name(Action(row))) + " is now " + binding_name(b) + ".";
}

KeyDialogDesc controls_dialog() {
    KeyDialogDesc d;
    d.caption = "Controls";
    d.prompt =
        "Select an action and press Return (or double-click it), then press its new key. "
        "Keys are kept in Configuration.INI under [controls].";
    d.columns = {"Action", "Key", "Does"};
    // The function itself is handed over, not its result, so the dialog can ask for the rows again
    // after a new key or a reset. The notes below are text made once, when the description is
    // built.
    d.rows = controls_rows;
    d.notes = gamepad_description();
    d.on_key = rebind_action;
    // The reset comes first because store_bindings takes no argument and saves the bindings in
    // force; the other way round, the old keys would be stored and return at the next start.
    d.on_reset = [] {
        reset_bindings();
        store_bindings();
        return std::string("Every action has its default key again.");
    };
    return d;
}

DialogDesc known_issues_dialog() {
    DialogDesc d;
    d.id = 402;
    d.caption = "Help";
    d.group = "Known Issues";
    // The height for Scale x5 follows from the game picture's 224 lines: 5 x 224 = 1120, and 1150
    // leaves 30 pixels for the menu bar and the frame. A change of the picture size or the scales
    // must be carried into this text by hand.
    d.text =
        "Abnormal refresh rate: the notice at start-up means that the screen reports a rate "
        "other than 30 or 60 Hz, or none at all (virtual displays report none). VANTOR keeps "
        "its own 60 Hz pace, so the levels still run at the right speed. The notice comes once "
        "for each rate.\n\n"
        "Windowed Scale x5 needs a screen at least 1150 pixels tall: the picture alone is "
        "1120 pixels high, and the menu bar and the window's frame come on top.\n\n"
        "Raising the priority (to High or above, or back to Normal after Low) needs the right "
        "to do so: root, or a higher RLIMIT_NICE for your user. Without it the system refuses, "
        "and VANTOR says so and keeps the priority it has.";
    d.centred = true;
    return d;
}

// Rows and images are filled by two loops over the same table, so entry n of one belongs to entry
// n of the other. Skipping a level in only one loop would shift the thumbnails against the names.
// An empty table gives a list without rows.
ListDialogDesc go_to_level_dialog(const std::vector<LevelEntry>& levels, int current) {
    ListDialogDesc d;
    d.caption = "Go to Level";
    d.prompt = "Choose the level to play (in the order of Page Up and Page Down):";
    d.columns = {"#", "Level", "Name"};
    // The first column counts from 1, so index 0 is shown as "1". A level without a file keeps its
    // row and shows a placeholder for its name.
    for (const LevelEntry& e : levels)
        d.rows.push_back({std::to_string(e.index + 1), int2hexstr(e.number, 2),
                          e.present ? e.name : std::string("(no level file)")});
    d.selected = current;
    // The underscore marks the access key in the GTK manner, where the menu labels use an
    // ampersand.
    d.choose_label = "_Go";
    // The thumbnails made so far (engine/level_thumbnails.h).
    for (const LevelEntry& e : levels) d.images.push_back(level_thumbnail_path(e.index));
    d.filter = true;
    return d;
}
