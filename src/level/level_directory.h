// The levels of the level table by number and name, as the Engine menu's
// "Go to Level..." lists them and the window title and the level player's
// banner name them.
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

// The place in the table of the level played last (kept by the level
// player for the window thread); 0 before any.
void note_current_level(int index);
int current_level_index();

// A level chosen from the menu for the level player to go to, -1 for none.
// Set on the window thread, taken by the level player.
void request_level(int index);
// The pending request, cleared; -1 when there is none.
int take_level_request();
bool level_request_pending();
