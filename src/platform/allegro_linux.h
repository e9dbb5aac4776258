// Allegro's Linux integration. Allegro runs without its own X11 system driver
// (the window-system layer owns the window); this file supplies what that
// choice leaves out: mutex hooks, the Unix timer driver, keyboard and mouse
// drivers that the window layer feeds, the sound driver lists, and
// `allegro_message` routed to the window layer's message box.
#pragma once

#include "platform/window.h"

// Starts Allegro for the engine and for the tools: no system driver of its own,
// 32-bit colour with the pixel layout the window layer paints directly
// (0x00RRGGBB, alpha in the top byte), and `allegro_message` routed to the
// window layer's message box. Safe to call more than once. False on failure.
bool platform_allegro_init();

// Library messages are owned by the window `owner` returns at the time of the
// message (the engine passes its main window; null: no owner).
void platform_allegro_set_message_owner(HWND (*owner)());
// The caption of library messages (the program's title; empty until set).
void platform_allegro_set_message_caption(const char* caption);

// Makes Allegro's Unix sound drivers (ALSA and the others Debian ships as
// modules) available to `install_sound`; without this only the silent driver
// exists. Call after `platform_allegro_init` and before `install_sound`.
void platform_allegro_enable_sound();

// --- input fed by the window layer (any thread) ---------------------------
// Press or release of an Allegro key code (KEY_A ...); ignored when out of range.
void platform_key_event(int allegro_key, bool down);
// The engine has read the key state for one tick: releases that came before
// any tick saw their press take effect now.
void platform_keys_seen();
// Releases every key that is down (focus lost, a menu or dialog grabbed the
// keyboard).
void platform_clear_keys();
// The pointer moved to (x, y) in page coordinates.
void platform_mouse_event(int x, int y);
