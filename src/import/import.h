// The ROM import: called by the engine thread on the first run.
#pragma once

#include "rom/import_ledger.h"

#include <string>

// Shows the open-file dialog for the ROM image; the chosen path, or
// "NO_FILE_SELECTED".
std::string GetROMFileName();

// Chooses, checks, identifies and prepares the user's ROM image and opens it
// in `ROM`; true when a usable image is open. An image that is not the one
// VANTOR reads (nor its demo) is imported only when the user says so. `again`:
// the user asked for another import from the menu, so giving up the file
// choice is no error.
bool Open_DKC_ROM_File(bool again = false);

// Converts every archetype's tile graphics and the banana sprites into images,
// with its own progress screens.
void extract_all_tilesets();

// The whole first-run import of the engine thread: the notice, the ROM image,
// the folders, the progress screens, every converter, and `hasextracted`.
// On a refused image it sets GAMEOVER and posts the close request.
void Run_First_Time_Import();

// Engine > Import ROM Image...: the import once more, on the engine thread
// between two modes, with its menu item greyed while it runs. Giving up the
// file choice, or refusing the image, leaves the imported data as it was.
void Run_Menu_Import();

// The import proper, as the first run and the command-line tool run it: the
// ROM image (Open_DKC_ROM_File), the folders, every writer, then
// `hasextracted` = 0x402 in the current configuration only when every file
// was written (otherwise one box per folder that cannot be written and the
// "Import incomplete" box). An import that replaces an earlier one unmarks it
// first, so that one that does not finish is offered again. A configuration
// file that cannot be written gives the "Import not recorded" box and
// NotRecorded. The warnings (banana lists cut) are added to those boxes;
// after a complete import they are for the caller to show. SIGXFSZ is
// ignored while it runs. Closes `ROM`. `again` as for Open_DKC_ROM_File.
enum class ImportResult { Done, Refused, Incomplete, NotRecorded };
ImportResult run_rom_import(bool again = false);

// After a complete import in the window: one box with the import's warnings,
// when there are any.
void show_import_warnings();
