// The gamepad, through SDL's game controller API (input only: GTK keeps the
// window). The first pad connected is used; a pad connected or disconnected
// while the program runs is picked up or let go. The controls snapshot reads
// it once per tick (frame/controls.h).
//
// Mapping: the d-pad and the left stick walk, running while X is held; A
// jumps; the shoulder buttons change level (right: next, left: previous);
// Start is the Menu key; the right stick moves the camera.
#pragma once

#include "frame/controls.h"

#include <bitset>
#include <string>

// Starts SDL's game controller subsystem (nothing else of SDL). False when
// it cannot be started; the program then runs with the keyboard only.
bool gamepad_start();
void gamepad_stop();
// Takes SDL's pending events (pads connected and disconnected) and reads the
// pad in use: the actions it holds down.
std::bitset<ACTION_COUNT> gamepad_actions();
// The pad in use, "" when none is connected.
std::string gamepad_name();
// The mapping and whether a pad is connected, for Help > Controls.
std::string gamepad_description();
