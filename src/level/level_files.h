// Writers of the level, banana group set and physmap files (first-run import).
#pragma once

#include "base/notice.h"

class RomReader;

// The writers read the prepared image through `rom`.
// Writes "Resources/Banana Group Sets/DKC1.BGS".
void save_banana_maps_file(RomReader& rom);
// Writes the 44 level files "Resources/Levels/XX.CDL"; returns what went
// wrong besides the files that failed (which the import ledger counts).
[[nodiscard]] Notices Generate_Levels_DKC1(RomReader& rom);
