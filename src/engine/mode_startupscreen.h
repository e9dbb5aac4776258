// Engine mode 0: the start screen.
#pragma once

void STARTUP_SCREEN_SUBFUNCTION();
