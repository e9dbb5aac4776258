// The level generator: one level file per level number of the level table.
#pragma once

#include "base/notice.h"

#include <string>

class RomReader;

// Writes "Resources/Levels/XX.CDL" for one level number from the image that
// `rom` reads; returns what went wrong (a level number without archetype).
[[nodiscard]] Notices build_level_file(RomReader& rom, int LEVEL_ID);
// The archetype (0 to 13) of a level number; 0, with the error noted in
// `notes`, for a number that has none.
int GET_ARCHETYPE_DKC1(int levelid, Notices* notes);
// The level's name as the game stores it, from the image.
std::string read_level_name(RomReader& rom, int LEVEL_ID);

// Longest name read: the game's names are far shorter, so this only stops a
// name whose end byte is missing.
constexpr int LEVEL_NAME_MAX = 255;
