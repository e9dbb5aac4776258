// The ROM import: called by the engine thread on the first run.
#pragma once

#include "base/notice.h"
#include "rom/import_ledger.h"

#include <cstdio>
#include <string>

class RomReader;

// The import's questions (removing a copier header, importing an image that
// is not the one VANTOR reads) are notices with Yes and No, asked of the
// `questions` sink its caller hands it: the engine shows them as boxes,
// vantor-import on the terminal. Only IDNO refuses.

// Checks, identifies and prepares the ROM image at `path`; true when a
// usable image is open, its stream in `*opened` for the caller to read and
// close. An image that is not the one VANTOR reads (nor its demo) is imported
// only when the user says so. A refusal adds its note to `notes` and leaves
// nothing open.
bool Open_DKC_ROM_File(const std::string& path, NoticeSink& questions, Notices* notes, FILE** opened);
// True when the image Open_DKC_ROM_File last opened is the VANTOR demo (by
// its internal header).
bool opened_rom_is_demo();

// True when the configuration file on disk (not only the library's copy in
// memory) records the import as done: hasextracted = 402 in [settings].
bool import_recorded_on_disk();

// Converts every archetype's tile graphics and the banana sprites into images,
// with its own progress screens.
void extract_all_tilesets(RomReader& rom);

// The import proper, as the first run and the command-line tool run it: the
// ROM image at `path` (Open_DKC_ROM_File), the folders, every writer, all
// into the staging folder (import/import_staging.h); only when every file
// was written are the new folders moved into place and then `hasextracted` =
// 0x402 stored in the current configuration (otherwise one note per folder
// that cannot be written and the "Import incomplete" note). An import that
// fails or is killed leaves the earlier one as it was, whole and recorded. A
// configuration file that cannot be written gives the "Import not recorded"
// note and NotRecorded. What went wrong is added to `notes` in the order the
// boxes are shown. The warnings (banana lists cut) are added to those notes;
// after a complete import they are for the caller to show
// (import_warning_lines). SIGXFSZ is ignored while it runs. The image is
// read through one RomReader and closed before it returns.
enum class ImportResult { Done, Refused, Incomplete, NotRecorded };
ImportResult run_rom_import(const std::string& path, NoticeSink& questions, Notices* notes);

// The import's warnings, each on a line of its own after a line break; empty
// when there are none.
std::string import_warning_lines();
