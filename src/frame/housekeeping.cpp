/*
 * Runs the per-tick check of the close and menu actions. A small state machine turns a menu key
 * press into one toggle of `mainmenurevealed` and raises `menu_change`; the second half of the
 * same call consumes that request, setting the menu bar, the pause flag and the music through the
 * installed hooks.
 */
#include "frame/housekeeping.h"

#include "base/variables.h"
#include "frame/controls.h"
#include "platform/window.h"

#include <allegro.h>

int menu_key_status = 0;

namespace {
MenuPauseHooks g_menu_pause_hooks;

void pause_music_for_menu() {
    if (g_menu_pause_hooks.pause) g_menu_pause_hooks.pause();
}

void resume_music_for_menu() {
    if (g_menu_pause_hooks.resume) g_menu_pause_hooks.resume();
}
}  // namespace

void set_menu_pause_hooks(MenuPauseHooks hooks) { g_menu_pause_hooks = hooks; }

// Clears the flag only; the resume hook is not called.
void end_menu_pause() { ENGINE_MPAUSE = false; }

void Apllication_Critical_Functions() {
    if (controls().down(Action::close)) {
        PostMessage(MAIN_WINDOW_HANDLE, WM_CLOSE, 0, 0);
        return;
    }

    // Menu key edge detector: a press toggles the wanted menu bar state once,
    // in the tick after the press was first seen.
    const bool down = controls().down(Action::menu);
    // A key held for three ticks goes 0, 1, 2, 2 and toggles once; a one-tick tap goes 0, 1, 3, 0
    // and still toggles.
    switch (menu_key_status) {
        case 0: menu_key_status = down ? 1 : 0; break;
        case 1:
            mainmenurevealed = !mainmenurevealed;
            menu_change = true;
            menu_key_status = down ? 2 : 3;
            break;
        case 2: menu_key_status = down ? 2 : 3; break;
        default: menu_key_status = down ? 1 : 0; break;
    }

    if (menu_change) {
        menu_change = false;
        // The start screen gets its menu bar whichever way the toggle went, and nothing is paused.
        if (ENGINE_STATE == ENGINE_MODE_START_SCREEN) {
            SetMenu(MAIN_WINDOW_HANDLE, MAIN_MENU_HANDLE);
        } else if (WIN_SCREEN_MODE == SCREEN_WINDOWED) {
            SetMenu(MAIN_WINDOW_HANDLE, MAIN_MENU_HANDLE);
            // In a window the bar stays attached, so the toggle is undone and any pause lifted.
            mainmenurevealed = false;
            ENGINE_MPAUSE = false;
            resume_music_for_menu();
        } else if (mainmenurevealed) {
            ENGINE_MPAUSE = true;
            SetMenu(MAIN_WINDOW_HANDLE, MAIN_MENU_HANDLE);
            pause_music_for_menu();
        } else {
            ENGINE_MPAUSE = false;
            SetMenu(MAIN_WINDOW_HANDLE, nullptr);
            resume_music_for_menu();
        }
    }
}
