// The level player mode (engine mode 1).
#pragma once

void LEVEL_PLAY_SUBFUNCTION();
