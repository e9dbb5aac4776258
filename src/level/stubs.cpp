// Placeholders until the level writers and the level player are built.
#include "level/level_files.h"
#include "level/mode_levelplayer.h"

#include "engine/variables.h"

void save_banana_maps_file() {}
void Generate_Levels_DKC1() {}
void LEVEL_PLAY_SUBFUNCTION() {
    // Without a level player there is nothing to show: back to the start screen.
    ENGINE_STATE = 0;
    LEVELMODEOVER = true;
    STATEOVER = true;
}
