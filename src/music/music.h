// A level's music: played through the plug-in host SNESAMP. With no host
// (a plug-in failed at start-up) every call does nothing.
#pragma once

#include "base/notice.h"

class Winamp;

// The plug-in host, created by `init_music_host`; null when it failed.
extern Winamp* SNESAMP;

// Plays the level's track. Returns what went wrong for the caller to report
// (the level player, once the level shows): the first missing music file of
// the run (later ones are not reported), or a file that cannot be read or
// that the host could not play, each such file once per run.
[[nodiscard]] Notices play_music(int typ, int num);
// Set once the first missing music file of the run has been reported; later
// ones are silent.
extern bool missing_music_reported;
void stop_music();
void pause_music();
void unpause_music();

// Start-up: creates SNESAMP, loads "PlugIns/in_snes.so" and
// "PlugIns/out_wave.so" and prepares them. The host and its modules tell
// `notices` (for the rest of the run) what goes wrong inside them. On a
// failure it returns one notice that names the plug-in and says that VANTOR
// runs on without music, and leaves no host.
[[nodiscard]] Notices init_music_host(NoticeSink* notices);
