// Keys of the window system to Allegro key codes.
#pragma once

// The Allegro key (KEY_A ...) for an X11 key event: by hardware keycode
// (evdev layout: right Ctrl 105, right Alt 108, Menu 135), else by key symbol;
// 0 for keys the engine does not know.
int allegro_key_for_x11(unsigned keycode, unsigned long keysym);
