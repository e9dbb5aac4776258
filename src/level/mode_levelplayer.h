// The level player mode (engine mode 1).
#pragma once

#include "base/notice.h"

// Plays levels until the mode ends. What goes wrong on the way (a level that
// cannot be loaded, its music, its tile images) goes to `notices` as it
// happens.
void LEVEL_PLAY_SUBFUNCTION(NoticeSink& notices);

// The Engine menu's Start and Stop items, which the mode enables and greys
// when it gives up on a level, are the menu bar's command ids.
#include "base/menu_commands.h"

#include <atomic>

// View > Physics Overlay (stored as `physoverlay`, on by default): whether
// the level player draws the physics overlay. Written by the menu command;
// key P in the level player posts that command.
extern std::atomic<bool> PHYSICS_OVERLAY_SHOWN;

