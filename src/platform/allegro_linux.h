// Allegro's Linux integration. Allegro runs without its own X11 system driver
// (the window-system layer owns the window); this file supplies what that
// choice leaves out.
#pragma once

// Starts Allegro for the engine and for the tools: no system driver of its own,
// 32-bit colour with the pixel layout the window layer paints directly
// (0x00RRGGBB, alpha in the top byte), and `allegro_message` routed to the
// window layer's message box. Safe to call more than once. False on failure.
bool platform_allegro_init();

// The caption of library messages.
extern const char* const ALLEGRO_MESSAGE_CAPTION;
