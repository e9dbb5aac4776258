// A level's music: played through the plug-in host SNESAMP. With no host
// (a plug-in failed at start-up) every call does nothing.
#pragma once

void play_music(int typ, int num);
// Set once the first missing music file of the run has been reported; later
// ones are silent.
extern bool missing_music_reported;
void stop_music();
void pause_music();
void unpause_music();

// Start-up: creates SNESAMP, loads "PlugIns/in_snes.so" and
// "PlugIns/out_wave.so" and prepares them; on a failure shows its box and
// leaves no host.
void init_music_host();
