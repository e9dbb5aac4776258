// The main window's program side: entry, window procedure, dialog procedures,
// window sizing and the engine thread.
#pragma once

#include "base/menu_commands.h"
#include "platform/window.h"

#include <atomic>
#include <string>
#include <vector>

// Posted by start-up after the commands of the stored settings; the window
// thread answers it by setting `settings_applied`, so the engine thread knows
// that every one of them has been carried out.
constexpr unsigned WM_SETTINGS_APPLIED = WM_APP + 1;
extern std::atomic<bool> settings_applied;
// The lParam of a WM_COMMAND that start-up posts for a stored setting (a
// menu command has 0).
constexpr LPARAM FROM_STORED_SETTING = 1;

// The menu bar: Engine, View, Help with their items and initial states.
std::vector<MenuItemDesc> main_menu_description();
// The help dialogs: About (400) and Known Issues (402).
DialogDesc about_dialog();
DialogDesc known_issues_dialog();
// Help > Controls: every action with its key; a row given a new key keeps it
// (in [controls]), unless another action has that key.
KeyDialogDesc controls_dialog();
// The dialog's rows (action, key, what it does) and what giving row `row`
// the key `key` (with Shift or not) says.
std::vector<std::vector<std::string>> controls_rows();
std::string rebind_action(int row, int key, bool shift);
struct LevelEntry;
// Engine > Go to Level...: the levels of the table, `current` chosen at first.
ListDialogDesc go_to_level_dialog(const std::vector<LevelEntry>& levels, int current);

// Runs the program on the installed window-system backend: creates the main
// window, starts the engine thread and runs the message loop until the window
// is gone. Returns the exit code.
int WinMain();

LRESULT WndProc(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);
intptr_t AboutDlgProc(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);
intptr_t TShootDlgProc(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);

// Applies the current display mode to the main window and the display area.
void window_resize(HWND hwnd);
// The placement `window_resize` gives the window in the current display mode.
WindowPlacement window_placement_for_mode();

// The engine thread's entry point.
void threadfunc(void* param);
// The mode loop (steps 5 to 7 of the engine thread): AutoRun, the modes until
// the program closes, the pages destroyed, `readytoclose`.
void run_modes_and_shut_down();
