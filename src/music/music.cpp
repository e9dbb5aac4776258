// A level's music: start-up of the plug-in host and the four requests the
// engine makes of it.
#include "music/music.h"

#include "base/functions.h"
#include "base/resources.h"
#include "base/variables.h"
#include "music/winamp.h"

#include <cstdio>

namespace {

const char* const MUSIC_ERROR = "WinAMP Error";

}  // namespace

void play_music(int typ, int num) {
    if (!SNESAMP) return;
    char path[260];
    snprintf(path, sizeof path, "%s", music_file_path(typ, num).c_str());
    if (SNESAMP->Play(path) == -1) Error_Message("File not found. Music will not play.", MUSIC_ERROR);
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

void init_music_host() {
    SNESAMP = new Winamp();
    const char* failure = nullptr;
    if (!SNESAMP->LoadInputPlugin("PlugIns/in_snes.so", nullptr))
        failure = "Can't load input plugin! Program should exit abruptly.";
    else if (!SNESAMP->LoadOutputPlugin("PlugIns/out_wave.so", nullptr))
        failure = "Can't load output plugin! Program should exit abruptly.";
    else if (!SNESAMP->PreparePlugin("testfile.spc", MAIN_WINDOW_HANDLE))
        failure = "Can't get adequately plugin for this file type! Program should exit abruptly.";
    if (!failure) return;
    // The program runs on without music: every music request then does nothing.
    Error_Message(failure, MUSIC_ERROR);
    delete SNESAMP;
    SNESAMP = nullptr;
}
