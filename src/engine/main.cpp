// Entry, window procedure, dialog procedures, window sizing and the engine
// thread.
#include "engine/main.h"
#include "engine/level_thumbnails.h"
#include "import/import_staging.h"

#include "base/configuration.h"
#include "base/functions.h"
#include "engine/message_boxes.h"
#include "base/resources.h"
#include "base/variables.h"
#include "engine/InitAllegro.h"
#include "engine/engine_globals.h"
#include "engine/mode_startupscreen.h"
#include "frame/frame_clock.h"
#include "engine/import_runs.h"
#include "import/import.h"
#include "level/level_directory.h"
#include "level/mode_levelplayer.h"

#include <allegro.h>

#include <thread>

namespace {

// Checks `chosen` and unchecks the rest of its group.
template <size_t N>
void check_only(HMENU menu, const StoredSetting (&group)[N], int chosen) {
    for (const StoredSetting& s : group)
        CheckMenuItem(menu, s.command, s.command == chosen ? MF_CHECKED : MF_UNCHECKED);
}

// Stores the display mode a command chose and checks its menu item.
void store_display_mode(int id) {
    config_set_int("dispscale", stored_for_command(DISPLAY_MODE_SETTINGS, id));
    check_only(hMenu, DISPLAY_MODE_SETTINGS, id);
}

void hide_menu_bar() {
    mainmenurevealed = false;
    menu_change = true;
}

// After a command that leaves the bar as it is: in full screen the bar
// stays shown, and so recorded, so that one Menu press hides it (the flag
// once said hidden while the bar stayed, and two presses were needed).
void keep_menu_bar() {
    if (WIN_SCREEN_MODE == SCREEN_WINDOWED) mainmenurevealed = false;
}

void toggle_option(HMENU menu, std::atomic<bool>& flag, const char* key, int id) {
    flag = !flag;
    config_set_int(key, flag ? 1 : 0);
    CheckMenuItem(menu, id, flag ? MF_CHECKED : MF_UNCHECKED);
    keep_menu_bar();
}

// The stored `apppriority` values 1 to 6 are the process priority levels
// from the lowest up.
ProcessPriority process_priority_for(int stored) { return ProcessPriority(stored - 1); }
int stored_for_priority(ProcessPriority p) { return int(p) + 1; }

// A priority item's label without its mnemonic marker: "3 High".
std::string priority_label(int stored) {
    static const char* const labels[] = {"0 Very Low", "1 Low", "2 Normal", "3 High", "4 Very High", "5 Real-Time"};
    return labels[stored - 1];
}

// `from_settings`: the stored choice applied at start-up, whose refusal the
// check mark shows without a box (the box came when it was chosen).
void set_priority(int id, bool from_settings) {
    const int wanted = stored_for_command(PRIORITY_SETTINGS, id);
    const bool done = window_system()->set_process_priority(process_priority_for(wanted));
    // The stored value is the user's choice, refused or not, so that a
    // choice back up from a lower priority is not lost; the check mark shows
    // the priority the process really has.
    config_set_int("apppriority", wanted);
    const int real = stored_for_priority(window_system()->process_priority());
    check_only(hMenu2, PRIORITY_SETTINGS, command_for_stored(PRIORITY_SETTINGS, real, PRIORITY_UNSET, PRIORITY_DEFAULT));
    keep_menu_bar();
    // Lowering is always allowed: a refusal is a raise without the right.
    if (!done && !from_settings)
        show_message_box(
                         "The system did not allow VANTOR to raise its priority to \"" + priority_label(wanted) +
                             "\" while it runs: raising the priority of a process needs the right to do so (running "
                             "as root, or a higher RLIMIT_NICE limit for your user, for example in "
                             "/etc/security/limits.conf).\n"
                             "VANTOR keeps the priority \"" + priority_label(real) + "\" for now. Your choice \"" +
                             priority_label(wanted) + "\" is stored and will apply at the next start.",
                         "Priority", MB_OK | MB_ICONWARNING);
}

void show_dialog(HWND hwnd, const DialogDesc& desc, DLGPROC proc, const char* failure) {
    if (window_system()->dialog_box(desc, hwnd, proc) == -1)
        show_message_box(hwnd, failure, "Error", MB_OK | MB_ICONINFORMATION);
    if (WIN_SCREEN_MODE != SCREEN_WINDOWED) hide_menu_bar();
}

// Engine > Stop: the level player ends and the start screen follows.
void stop_engine() {
    LEVELMODEOVER = true;
    ENGINE_STATE = ENGINE_MODE_START_SCREEN;
    STATEOVER = true;
    wake_engine();
    EnableMenuItem(hMenu2, ID_ENGINE_START, MF_ENABLED);
    EnableMenuItem(hMenu2, ID_ENGINE_STOP, MF_GRAYED);
    if (WIN_SCREEN_MODE != SCREEN_WINDOWED) hide_menu_bar();
}

void on_command(HWND hwnd, int id, bool from_settings = false);

// Engine > Go to Level...: the chosen level is played, from the start screen
// as from another level; the level player sees the change at its next tick.
void go_to_level(HWND hwnd) {
    const int chosen = window_system()->list_dialog_box(go_to_level_dialog(level_directory(), current_level_index()), hwnd);
    if (chosen >= 0) {
        set_current_level(chosen);
        if (ENGINE_STATE == ENGINE_MODE_LEVEL_PLAYER) {
            STATEOVER = true;
            wake_engine();
        } else {
            on_command(hwnd, ID_ENGINE_START);
        }
    }
    if (WIN_SCREEN_MODE != SCREEN_WINDOWED) hide_menu_bar();
}

void on_command(HWND hwnd, int id, bool from_settings) {
    switch (id) {
        case ID_ENGINE_START:
            ENGINE_STATE = ENGINE_MODE_LEVEL_PLAYER;
            STATEOVER = true;
            wake_engine();
            EnableMenuItem(hMenu2, ID_ENGINE_START, MF_GRAYED);
            EnableMenuItem(hMenu2, ID_ENGINE_STOP, MF_ENABLED);
            if (WIN_SCREEN_MODE != SCREEN_WINDOWED) hide_menu_bar();
            break;
        case ID_ENGINE_STOP:
            stop_engine();
            break;
        case ID_ENGINE_GOTO_LEVEL:
            go_to_level(hwnd);
            break;
        case ID_PRIORITY_REALTIME: case ID_PRIORITY_VERYHIGH: case ID_PRIORITY_HIGH:
        case ID_PRIORITY_NORMAL: case ID_PRIORITY_LOW: case ID_PRIORITY_VERYLOW:
            set_priority(id, from_settings);
            break;
        case ID_ENGINE_AUTORUN:
            toggle_option(hMenu2, RUN_ENGINE_IMMEDIATELY, "runimmediate", ID_ENGINE_AUTORUN);
            break;
        case ID_ENGINE_PLAYMODE:
            toggle_option(hMenu2, PLAY_MODE, "playmode", ID_ENGINE_PLAYMODE);
            // A level being played is entered again in the other mode, and
            // in full screen its menu bar goes as when a level is started.
            if (ENGINE_STATE == ENGINE_MODE_LEVEL_PLAYER) {
                STATEOVER = true;
                wake_engine();
                if (WIN_SCREEN_MODE != SCREEN_WINDOWED) hide_menu_bar();
            }
            break;
        case ID_ENGINE_EXIT:
            PostMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        case ID_ENGINE_IMPORT_ROM:
            // Leaves the running mode as Stop does; the mode loop then runs
            // the import and goes on to the start screen.
            IMPORT_REQUESTED = true;
            stop_engine();
            break;
        case ID_VIEW_SCALE_X1: case ID_VIEW_SCALE_X2: case ID_VIEW_SCALE_X3:
        case ID_VIEW_SCALE_X4: case ID_VIEW_SCALE_X5: {
            const int n = windowed_scale_of(id);
            global_view_x_scale = n;
            global_view_y_scale = n;
            WIN_SCREEN_MODE = SCREEN_WINDOWED;
            displayoffset_x = 0;
            displayoffset_y = 0;
            window_resize(hwnd);
            store_display_mode(id);
            menu_change = true;
            break;
        }
        case ID_VIEW_EMUSTYLE: {
            WIN_SCREEN_MODE = SCREEN_FULL_EMU_STYLE;
            const int sx = displaymonitorcx / 256, sy = displaymonitorcy / 256;
            const int s = sx < sy ? sx : sy;
            global_view_x_scale = s;
            global_view_y_scale = s;
            displayoffset_x = displaymonitorcx / 2 - 128 * s;
            displayoffset_y = displaymonitorcy / 2 - 112 * s;
            window_resize(hwnd);
            store_display_mode(id);
            hide_menu_bar();
            break;
        }
        case ID_VIEW_STRETCHED:
            WIN_SCREEN_MODE = SCREEN_FULL_STRETCHED;
            displayoffset_x = 0;
            displayoffset_y = 0;
            window_resize(hwnd);
            store_display_mode(id);
            hide_menu_bar();
            break;
        case ID_VIEW_FPS:
            toggle_option(hMenu, DISPLAY_FPS_COUNTER, "fpscount", ID_VIEW_FPS);
            break;
        case ID_VIEW_MISC:
            toggle_option(hMenu, DISPLAY_CAMERA_COORDINATES, "miscvars", ID_VIEW_MISC);
            break;
        case ID_VIEW_PHYSICS:
            toggle_option(hMenu, PHYSICS_OVERLAY_SHOWN, "physoverlay", ID_VIEW_PHYSICS);
            break;
        case ID_HELP_ABOUT:
            show_dialog(hwnd, about_dialog(), AboutDlgProc, "About Dialog failed!");
            break;
        case ID_HELP_CONTROLS:
            if (window_system()->key_dialog_box(controls_dialog(), hwnd) == -1)
                show_message_box(hwnd, "Dialog failed!", "Error", MB_OK | MB_ICONINFORMATION);
            if (WIN_SCREEN_MODE != SCREEN_WINDOWED) hide_menu_bar();
            break;
        case ID_HELP_ISSUES:
            show_dialog(hwnd, known_issues_dialog(), TShootDlgProc, "Dialog failed!");
            break;
        default:
            allegro_message("This fuction is not implemented.");
            break;
    }
}

// Esc held down posts a close request every tick: only the first one runs
// the hand-shake.
bool g_closing = false;

void on_close(HWND hwnd) {
    if (g_closing) return;
    g_closing = true;
    LEVELMODEOVER = true;
    // GAMEOVER before STATEOVER: the mode loop clears STATEOVER and then tests
    // GAMEOVER, so a close request can never be lost between the two.
    GAMEOVER = true;
    STATEOVER = true;
    wake_engine();
    while (!readytoclose) {
        MSG m;
        if (!GetMessage(&m)) break;
        DispatchMessage(&m);
    }
    DestroyWindow(hwnd);
    g_closing = false;
}

intptr_t common_dialog_proc(unsigned msg, WPARAM wParam) {
    if (msg == WM_INITDIALOG) return 1;
    if (msg == WM_COMMAND) return 1;  // OK and Cancel close the dialog
    (void)wParam;
    return 0;
}

// Never destroyed by exit processing: a fatal error ends the program with
// exit() on the engine thread itself, while this thread object still runs.
std::thread* g_engine_thread = nullptr;

}  // namespace

intptr_t AboutDlgProc(HWND, unsigned msg, WPARAM w, LPARAM) { return common_dialog_proc(msg, w); }
intptr_t TShootDlgProc(HWND, unsigned msg, WPARAM w, LPARAM) { return common_dialog_proc(msg, w); }

std::atomic<bool> settings_applied{false};

LRESULT WndProc(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SETTINGS_APPLIED:
            settings_applied = true;
            return 0;
        case WM_CLOSE:
            on_close(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_COMMAND:
            on_command(hwnd, int(wParam & 0xFFFF), lParam == FROM_STORED_SETTING);
            return 0;
        default:
            return 0;
    }
}

WindowPlacement window_placement_for_mode() {
    WindowPlacement p;
    const int sx = global_view_x_scale, sy = global_view_y_scale;
    if (WIN_SCREEN_MODE == SCREEN_WINDOWED) {
        p.style = WindowStyle::Windowed;
        p.x = displaymonitorcx / 2 - 128 * sx - 4;
        p.y = 0;
        p.w = 256 * sx + 2 * xwindowbordersize;
        p.h = 224 * sy + 2 * ywindowbordersize + menuheight + captionheight;
        p.topmost = false;
    } else {
        p.style = WindowStyle::Popup;
        p.x = 0;
        p.y = 0;
        p.w = displaymonitorcx;
        p.h = displaymonitorcy;
        p.topmost = true;
    }
    return p;
}

void window_resize(HWND hwnd) {
    const WindowPlacement p = window_placement_for_mode();
    window_system()->place_window(hwnd, p);
    switch (WIN_SCREEN_MODE.load()) {
        case SCREEN_WINDOWED:
        case SCREEN_FULL_EMU_STYLE:
            display_area_w = 256 * global_view_x_scale;
            display_area_h = 224 * global_view_y_scale;
            break;
        default:
            display_area_w = displaymonitorcx;
            display_area_h = displaymonitorcy;
            break;
    }
}

void run_modes_and_shut_down() {
    if (RUN_ENGINE_IMMEDIATELY) {
        ENGINE_STATE = ENGINE_MODE_LEVEL_PLAYER;
        EnableMenuItem(hMenu2, ID_ENGINE_START, MF_GRAYED);
        EnableMenuItem(hMenu2, ID_ENGINE_STOP, MF_ENABLED);
    }
    while (!GAMEOVER) {
        STATEOVER = false;
        if (GAMEOVER) break;
        if (IMPORT_REQUESTED.exchange(false)) {
            Run_Menu_Import();
            continue;
        }
        // The Go to Level dialog lists what the level files hold now (an
        // import may just have written them).
        refresh_level_directory();
        update_level_thumbnails();
        if (ENGINE_STATE == ENGINE_MODE_START_SCREEN)
            STARTUP_SCREEN_SUBFUNCTION();
        else if (ENGINE_STATE == ENGINE_MODE_LEVEL_PLAYER)
            LEVEL_PLAY_SUBFUNCTION(message_box_sink());
    }
    finish_level_thumbnails();
    for (BITMAP*& page : pages) {
        if (page) destroy_bitmap(page);
        page = nullptr;
    }
    active_page = nullptr;
    readytoclose = true;
    // The window thread may be waiting for this in its closing loop.
    window_system()->wake();
}

void threadfunc(void*) {
    ALLEG_INIT();
    for (int& f : frames) f = 0;
    // An import that ended before it was done is finished or removed first.
    recover_staged_import();
    if (config_get_hex("hasextracted", -1) != 0x402) Run_First_Time_Import();
    run_modes_and_shut_down();
}

int WinMain() {
    read_system_metrics();
    WindowPlacement first = window_placement_for_mode();
    first.x = first.y = 0;
    HWND hwnd = window_system()->create_window(PROGRAM_TITLE, first, main_menu_description(),
                                               WndProc);
    if (!hwnd) {
        show_message_box(nullptr, "Window Creation Failed!", "Error!", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    MAIN_WINDOW_HANDLE = hwnd;
    MAIN_MENU_HANDLE = GetMenu(hwnd);
    hMenu = GetSubMenu(MAIN_MENU_HANDLE, 1);
    hMenu2 = GetSubMenu(MAIN_MENU_HANDLE, 0);
    window_system()->show_window(hwnd);

    g_engine_thread = new std::thread(threadfunc, nullptr);

    int code = 0;
    while (GetMessage(&Msg)) DispatchMessage(&Msg);
    code = int(Msg.wParam);
    // The engine thread set `readytoclose` as its last act; wait for it to end.
    g_engine_thread->join();
    delete g_engine_thread;
    g_engine_thread = nullptr;
    return code;
}
