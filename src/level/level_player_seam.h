// The level player's test seam: a call into its frame loop and what it counts,
// for tests that drive the mode and watch it. Nothing in the program sets the
// hook or reads the counts.
#pragma once

class CCamera;

struct LevelPlayerSeam {
    // Called once on every pass of the frame loop, before pending ticks are
    // processed (null: nothing is called).
    void (*loop_hook)() = nullptr;
    // The camera of the level being played, null between levels.
    CCamera* camera = nullptr;
    // How many ticks were processed late (the frame-missed sound's count).
    int frames_missed = 0;
    // How many levels have been loaded and started since the program began.
    int levels_started = 0;
};

// The one seam of the level player.
LevelPlayerSeam& level_player_seam();
