// The ROM import as the engine runs it: the file chooser, then the import
// (import/import.h) with its questions and notes shown as boxes.
#pragma once

#include <string>

// Shows the open-file dialog for the ROM image; the chosen path, or
// "NO_FILE_SELECTED".
std::string GetROMFileName();

// The whole first-run import of the engine thread: the notice, the ROM image,
// the folders, the progress screens, every converter, and `hasextracted`.
// The notice offers the demo levels instead, and so does giving up the file
// choice; when they are chosen, or the image is refused, it sets GAMEOVER
// and posts the close request.
void Run_First_Time_Import();
// True once the demo levels were chosen at the first run: the program then
// starts again as `vantor --demo`.
bool demo_was_chosen();

// Engine > Import ROM Image...: the import once more, on the engine thread
// between two modes, with its menu item greyed while it runs. Giving up the
// file choice, or refusing the image, leaves the imported data as it was.
void Run_Menu_Import();

// After a complete import in the window: one box with the import's warnings,
// when there are any.
void show_import_warnings();
