// What the import shows and records while it runs: the progress screens, the
// files it wrote per kind, and the files it could not write.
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

enum class ImportFileKind { Level, BananaGroupSet, Physmap, Tile, Sprite, CollisionData, Count };
void import_note_written(ImportFileKind kind);
int import_written_count(ImportFileKind kind);
// The name of a kind of file, for summaries ("tile images").
const char* import_kind_name(ImportFileKind kind);

// Ends a record file written on slot 0 that was opened with result `opened`:
// closes the slot when it is open, then checks that the file on disk holds
// every byte written. Counts the file as written or as failed.
void import_finish_record_file(const std::string& path, int opened, ImportFileKind kind);
