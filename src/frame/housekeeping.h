// Housekeeping that every mode does once per consumed tick: Esc closes the
// program, the Menu key shows or hides the menu bar over a full-screen view
// and pauses the level.
#pragma once

void Apllication_Critical_Functions();

// The Menu key's state from tick to tick: 0 up, 1 seen pressed (the next
// tick toggles the menu bar), 2 held, 3 released.
extern int menu_key_status;

// What the Menu-key pause does besides the flag: the engine installs the music
// pause and resume here at start-up (null: nothing more).
struct MenuPauseHooks {
    void (*pause)() = nullptr;
    void (*resume)() = nullptr;
};
void set_menu_pause_hooks(MenuPauseHooks hooks);

// Ends the Menu-key pause without touching the menu bar. The level player
// calls it when it is entered and when it is left, so that a pause begun in
// one full-screen level never carries over to the next start of the engine.
void end_menu_pause();
