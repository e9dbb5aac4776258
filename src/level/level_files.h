// Writers of the level, banana group set and physmap files (first-run import).
#pragma once

// Writes "Resources/Banana Group Sets/DKC1.BGS".
void save_banana_maps_file();
// Writes the 44 level files "Resources/Levels/XX.CDL".
void Generate_Levels_DKC1();
