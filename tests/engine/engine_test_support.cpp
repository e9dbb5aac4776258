/*
 * Brings the engine to a known state for tests without a screen: headless_layer resets the globals
 * and installs the window layer, open_window builds the main window on it, and dispatch_pending
 * then runs its queued messages in the calling thread.
 */
#include "engine_test_support.h"

#include "base/resources.h"
#include "base/variables.h"
#include "engine/engine_globals.h"
#include "engine/main.h"
#include "frame/controls.h"
#include "frame/frame_clock.h"
#include "level/level_directory.h"

#include <allegro.h>

#include <cstdlib>
#include <filesystem>

void reset_engine_state() {
    reset_engine_globals();
    set_current_level(0);
    reset_engine_folder_globals();
    reset_frame_globals();
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
    clear_controls();
}

HeadlessWindowSystem* headless_layer() {
    reset_engine_state();
    return install_headless();
}

void open_window(HeadlessWindowSystem* ws) {
    // Read here and not in headless_layer, so a test can still change the layer's metrics between
    // the two calls.
    read_system_metrics();
    MAIN_WINDOW_HANDLE = ws->create_window(PROGRAM_TITLE, window_placement_for_mode(),
                                           main_menu_description(), WndProc);
    MAIN_MENU_HANDLE = GetMenu(MAIN_WINDOW_HANDLE);
    hMenu = GetSubMenu(MAIN_MENU_HANDLE, 1);
    hMenu2 = GetSubMenu(MAIN_MENU_HANDLE, 0);
}

int dispatch_pending(HeadlessWindowSystem* ws) {
    int n = 0;
    MSG m;
    // Messages posted by a handler during the loop are taken and counted too.
    while (ws->peek_message(&m)) {
        ++n;
        if (m.message != WM_QUIT) ws->dispatch_message(&m);
    }
    return n;
}

void install_data_files() {
    // VANTOR_RUN_DIR, else <build>/run beside <build>/tests where the test runs from.
    const char* run = std::getenv("VANTOR_RUN_DIR");
    std::string dir;
    if (run && *run) {
        dir = run;
    } else {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        // For example /b/tests/x gives /b/run; if the link cannot be read, the path is empty and
        // this becomes the relative "run".
        dir = (exe.parent_path().parent_path() / "run").string();
    }
    // Throws when a file is already there, so call it once per fresh working directory.
    std::filesystem::copy(dir + "/Resources", "Resources", std::filesystem::copy_options::recursive);
}
