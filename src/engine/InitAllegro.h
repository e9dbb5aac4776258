// Start-up of the engine thread: graphics, configuration, sound, the music
// host, input, fonts, cursor, timer and pages.
#pragma once

#include <string>
#include <vector>

void ALLEG_INIT();

// Posts the menu commands that bring the window in line with the stored
// settings (fpscount, miscvars, runimmediate, dispscale, apppriority).
void apply_stored_settings();

// The refresh-rate check: true when `hz` needs the warning (not 30 or 60).
bool refresh_rate_is_abnormal(int hz);
// The key of Configuration.INI that holds the refresh rate (in Hz, 0 for a
// screen that reports none) the abnormal-rate notice was last shown for.
constexpr const char* REFRESH_NOTICE_KEY = "refreshnotice";
// True when the notice is to be shown for `hz`: an abnormal rate other than
// the one it was last shown for, which `hz` then becomes.
bool refresh_notice_due(int hz);

// The installed data files and plug-ins missing from the working folder, by
// the names the engine opens them with.
std::vector<std::string> missing_installed_files();
// The one box about them: which folder was looked in and what is missing.
std::string missing_files_message(const std::string& folder, const std::vector<std::string>& missing);
