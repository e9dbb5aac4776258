// Placeholders until the level file writers are built.
#include "level/level_files.h"

void save_banana_maps_file() {}
void Generate_Levels_DKC1() {}
