// Keeps notices off the terminal that other libraries print and a user cannot
// act on.
#pragma once

// ALSA's error lines ("cannot find card", "Unknown PCM default"...) that
// appear when there is no sound card and the sound output falls back to the
// silent device. Affects every user of the ALSA library in this process.
void quiet_alsa_notices();
