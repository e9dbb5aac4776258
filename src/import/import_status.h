// The progress screens the import shows while it runs.
#pragma once

#include <string>
#include <vector>

constexpr const char* IMPORT_PROGRESS_TITLE = "Processing ROM, please wait...";

// Clears `active_page` to the progress colour, writes the lines at x 1,
// y 1, 9, 17, ... in black with Allegro's default font and shows the page.
// Without a page nothing is drawn; the progress hook sees the lines in every
// case.
void import_progress_screen(const std::vector<std::string>& lines);

// The screen of an archetype's step: the title, "Archetype n of 14" and the
// step's text.
void import_archetype_progress(int archetype, const char* step);

// A listener for the progress texts (the command-line tool prints them).
using ImportProgressHook = void (*)(const std::vector<std::string>& lines);
void set_import_progress_hook(ImportProgressHook hook);
