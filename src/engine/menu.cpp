// The menu bar and the texts of the help dialogs.
#include "engine/main.h"

const char* const MAIN_WINDOW_TITLE = "VANTOR Game Engine v0.0.4.2d";

namespace {
MenuItemDesc item(int id, const char* label, bool checked = false, bool greyed = false) {
    MenuItemDesc d;
    d.id = id;
    d.label = label;
    d.checked = checked;
    d.greyed = greyed;
    return d;
}
MenuItemDesc option(int id, const char* label) {
    MenuItemDesc d = item(id, label);
    d.mark = MenuItemDesc::Mark::Tick;
    return d;
}
MenuItemDesc choice(int id, const char* label, bool checked = false, bool greyed = false) {
    MenuItemDesc d = item(id, label, checked, greyed);
    d.mark = MenuItemDesc::Mark::Radio;
    return d;
}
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

std::vector<MenuItemDesc> main_menu_description() {
    return {
        submenu("&Engine",
                {
                    item(9001, "&Start"),
                    item(9002, "&Stop", false, true),
                    submenu("&Priority",
                            {
                                choice(9003, "&5 Real-Time", false, true),
                                choice(9004, "&4 Very High"),
                                choice(9005, "&3 High"),
                                choice(9006, "&2 Normal", true),
                                choice(9007, "&1 Low"),
                                choice(9008, "&0 Very Low"),
                            }),
                    option(9009, "AutoRun"),
                    separator(),
                    item(9010, "&Exit"),
                }),
        submenu("&View",
                {
                    submenu("&Mode",
                            {
                                choice(9020, "Windowed Scale x1", true),
                                choice(9021, "Windowed Scale x2"),
                                choice(9022, "Windowed Scale x3"),
                                choice(9023, "Windowed Scale x4"),
                                choice(9024, "Windowed Scale x5"),
                                choice(9025, "Fullscreen Emu-Style"),
                                choice(9026, "Fullscreen Stretched"),
                            }),
                    option(9027, "&FPS Counter"),
                    option(9028, "&Misc Variables"),
                }),
        submenu("&Help",
                {
                    item(9040, "&About..."),
                    item(9041, "&Controls..."),
                    item(9042, "&Known Issues..."),
                }),
    };
}

DialogDesc about_dialog() {
    DialogDesc d;
    d.id = 400;
    d.caption = "About";
    d.group = "DISCLAIMER";
    d.text =
        "THIS PROGRAM INCLUDES NO ROM IMAGES AND NO DATA OWNED BY OTHERS.\n"
        "Its makers are not affiliated with or endorsed by the game's publisher, "
        "its developer or any other company.\n"
        "The makers are not responsible for anything that happens through the use "
        "of this engine, of the related data extraction tools or of any other part "
        "of their tool set.\n"
        "----------------------------------------\n"
        "VANTOR Game Engine v0.0.4.2d, by the VANTOR developers, "
        "made with GCC, CMake, Allegro and GTK on Linux.";
    d.centred = true;
    return d;
}

DialogDesc controls_dialog() {
    DialogDesc d;
    d.id = 401;
    d.caption = "Help";
    d.group = "Controls";
    d.text = "ESC\nMENU\nArrow Keys\nRight Ctrl\nRight Alt\nPage Up/Down";
    d.text2 =
        "Exits the Program\nDisplays menu when in Full-Screen\nScrolls the screen.\n"
        "Scroll Speed x4\nScroll Speed x8\nSwitches levels";
    d.centred = false;
    return d;
}

DialogDesc known_issues_dialog() {
    DialogDesc d;
    d.id = 402;
    d.caption = "Help";
    d.group = "Known Issues";
    d.text =
        "Please ensure that the ''Data Execution Prevention'' feature in Windows is set for "
        "only windows applications. If it affects all applications, then you may see this "
        "program randomly crashing.";
    d.centred = true;
    return d;
}
