// Keys of the window system to Allegro key codes.
#pragma once

#include <string>

// The Allegro key (KEY_A ...) for an X11 key event: by hardware keycode
// (evdev layout: right Ctrl 105, right Alt 108, Menu 135), else by key symbol;
// 0 for keys the engine does not know.
int allegro_key_for_x11(unsigned keycode, unsigned long keysym);

// The X key name of an Allegro key ("space", "Page_Up", "b", "F12"); empty
// for keys the engine does not know.
std::string x_key_name(int allegro_key);
// The Allegro key of an X key name, without regard to case; 0 when unknown.
int allegro_key_for_name(const std::string& name);
