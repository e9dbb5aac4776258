// Bounds on what a level file may hold, shared by the level writer and the
// level loader.
#pragma once

// The most banana records one level's list may have. The game's own lists
// hold a few hundred at most; the writer stops a list here, and the loader
// refuses a level whose list is longer.
constexpr int MAX_BANANA_RECORDS = 4096;

// Levels are at most this many blocks wide and high: the player keeps sizes
// in pixels in 16 bits. The writer cuts a larger level to this size (only a
// wrong image has one), and the loader refuses a file that is larger.
constexpr int MAX_LEVEL_BLOCKS = 2047;
