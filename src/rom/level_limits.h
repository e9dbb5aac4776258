// Bounds on what a level file may hold, shared by the level writer and the
// level loader.
#pragma once

// The most banana records one level's list may have. The game's own lists
// hold a few hundred at most; the writer stops a list here, and the loader
// refuses a level whose list is longer.
constexpr int MAX_BANANA_RECORDS = 4096;
