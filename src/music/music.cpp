// A level's music: start-up of the plug-in host and the four requests the
// engine makes of it.
#include "music/music.h"

#include "base/regular_file.h"
#include "base/resources.h"
#include "base/variables.h"
#include "music/winamp.h"


#include <cstdio>

bool missing_music_reported = false;

namespace {

const char* const MUSIC_ERROR = "WinAMP Error";

// The SPC files are the user's own: a missing one is reported once, naming it
// and saying where they belong.
Notices report_missing_music(const char* path) {
    if (missing_music_reported) return {};
    missing_music_reported = true;
    return {error_notice(std::string("The music file \"") + path +
                      "\" was not found, so this level plays without music.\n"
                      "VANTOR plays the levels' music from SPC files that you supply: put them in the folder "
                      "Resources/Music where VANTOR runs, in its subfolders Special, DKC, DKC2 and DKC3, each named "
                      "by its track number in two hexadecimal digits (for example Resources/Music/DKC/0A.SPC).\n"
                      "Further missing music files are not reported in this run.",
                  MUSIC_ERROR)};
}

}  // namespace

Notices play_music(int typ, int num) {
    if (!SNESAMP) return {};
    char path[260];
    snprintf(path, sizeof path, "%s", music_file_path(typ, num).c_str());
    // A missing file never reaches a ready host, whose own box would come on
    // every level entry.
    if (SNESAMP->IsReady() && !regular_file_opens(path)) return report_missing_music(path);
    if (SNESAMP->Play(path) == -1) return {error_notice("File not found. Music will not play.", MUSIC_ERROR)};
    return {};
}

void stop_music() {
    if (SNESAMP) SNESAMP->Stop();
}

void pause_music() {
    if (SNESAMP) SNESAMP->Pause();
}

void unpause_music() {
    if (SNESAMP) SNESAMP->UnPause();
}

Notices init_music_host(NoticeSink* notices) {
    SNESAMP = new Winamp(notices);
    const char* failure = nullptr;
    if (!SNESAMP->LoadInputPlugin(INPUT_PLUGIN_FILE, nullptr))
        failure = "Can't load input plugin! Program should exit abruptly.";
    else if (!SNESAMP->LoadOutputPlugin(OUTPUT_PLUGIN_FILE, nullptr))
        failure = "Can't load output plugin! Program should exit abruptly.";
    else if (!SNESAMP->PreparePlugin("testfile.spc", MAIN_WINDOW_HANDLE))
        failure = "Can't get adequately plugin for this file type! Program should exit abruptly.";
    if (!failure) return {};
    // The program runs on without music: every music request then does nothing.
    // A refused plug-in's own box has said so already.
    const bool refused = SNESAMP->LoadWasRefused();
    delete SNESAMP;
    SNESAMP = nullptr;
    if (refused) return {};
    return {error_notice(failure, MUSIC_ERROR)};
}
