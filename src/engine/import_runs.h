// The ROM import as the engine runs it: the file chooser, then the import
// (import/import.h) with its questions and notes shown as boxes.
#pragma once

#include <string>

// Shows the open-file dialog for the ROM image; the chosen path, or
// "NO_FILE_SELECTED".
std::string GetROMFileName();

// The whole first-run import of the engine thread: the notice, the ROM image,
// the folders, the progress screens, every converter, and `hasextracted`.
// On a refused image it sets GAMEOVER and posts the close request.
void Run_First_Time_Import();

// Engine > Import ROM Image...: the import once more, on the engine thread
// between two modes, with its menu item greyed while it runs. Giving up the
// file choice, or refusing the image, leaves the imported data as it was.
void Run_Menu_Import();

// After a complete import in the window: one box with the import's warnings,
// when there are any.
void show_import_warnings();
