// The level generator: one level file per level number of the level table.
#pragma once

#include <string>

// Writes "Resources/Levels/XX.CDL" for one level number.
void build_level_file(int LEVEL_ID);
// The archetype (0 to 13) of a level number; 0 after an error box for a
// number that has none.
int GET_ARCHETYPE_DKC1(int levelid);
// The level's name as the game stores it, from the ROM stream.
std::string read_level_name(int LEVEL_ID);

// Longest name read: the game's names are far shorter, so this only stops a
// name whose end byte is missing.
constexpr int LEVEL_NAME_MAX = 255;
