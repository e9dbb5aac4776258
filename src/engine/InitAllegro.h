// Start-up of the engine thread: graphics, configuration, sound, the music
// host, input, fonts, cursor, timer and pages.
#pragma once

void ALLEG_INIT();

// Posts the menu commands that bring the window in line with the stored
// settings (fpscount, miscvars, runimmediate, dispscale, apppriority).
void apply_stored_settings();

// The refresh-rate check: true when `hz` needs the warning (not 30 or 60).
bool refresh_rate_is_abnormal(int hz);
