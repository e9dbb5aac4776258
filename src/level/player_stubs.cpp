// Placeholder until the level player is built.
#include "level/mode_levelplayer.h"

#include "engine/variables.h"

void LEVEL_PLAY_SUBFUNCTION() {
    // Without a level player there is nothing to show: back to the start screen.
    ENGINE_STATE = 0;
    LEVELMODEOVER = true;
    STATEOVER = true;
}
