// The levels of the level table by number and name, as the Engine menu's
// "Go to Level..." lists them and the window title and the level player's
// banner name them; and which of them is the current level.
#pragma once

#include <string>
#include <vector>

struct LevelEntry {
    int index = 0;      // place in the level table, 0 to 43
    int number = 0;     // the level number of the table, as in the file name
    std::string name;   // from the level file; empty when it cannot be read
    bool present = false;
};

// A level name as it can be shown: bytes outside printable ASCII become '?'.
std::string printable_level_name(const std::string& name);

// "Level 16: NAME" (the number in the two hex digits of its file name).
std::string level_caption(int number, const std::string& name);

// Reads the names of the 44 level files again (engine thread: it uses the
// record module). Missing or damaged files are entries without a name.
void refresh_level_directory();
// The entries as last read; any thread.
std::vector<LevelEntry> level_directory();

// True when the thumbnail of the level at place `index` of the table
// (level_thumbnail_path) is missing or older than its level file; false for
// a level without a file.
bool level_thumbnail_stale(int index);

// The current level: its place in the level table, the one the level player
// plays (Page Up and Page Down move it, Go to Level sets it from the window
// thread; the level player ends the level it plays when it changes). Any
// thread; 0 at start.
int current_level_index();
void set_current_level(int index);  // ignored outside 0 .. NUM_LEVELS - 1
// Its level file, derived from the index.
std::string current_level_file();
