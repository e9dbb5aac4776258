// Placeholders until the music host is built.
#include "music/music.h"

void play_music(int, int) {}
void stop_music() {}
void pause_music() {}
void unpause_music() {}
void init_music_host() {}
