// The import's ledger: the files it wrote per kind, the files it could not
// write, and the warnings for its summary. The level, banana group set and
// physmap writers and the image converters all report here; the import is
// recorded as done only when no file failed. A file counts as written only
// when every byte of it and its close succeeded; one that failed is removed
// by its writer.
#pragma once

#include <memory>
#include <string>
#include <vector>

enum class ImportFileKind { Level, BananaGroupSet, Physmap, Tile, Sprite, CollisionData, Count };
void import_note_written(ImportFileKind kind);
int import_written_count(ImportFileKind kind);
// The name of a kind of file, for summaries: "tile images", or for a count
// of 1 "tile image".
const char* import_kind_name(ImportFileKind kind, int count = 2);

// Removes an earlier file of the import at `path` before it is written
// again. A fresh file rather than a truncated old one: the file system then
// need not write the old file's replacement out at once on close, which
// makes a second import several times slower. Safe on any thread.
void import_remove_old_file(const std::string& path);

// Opens a record file for writing on slot 0 and makes slot 0 current. A file
// that does not open shows no box: import_finish_record_file counts it.
int import_open_record_file(const std::string& path);
// Ends a record file written on slot 0 that was opened with result `opened`:
// closes the slot when it is open and counts the file as written when every
// byte and the close succeeded; otherwise counts it as failed and removes it.
void import_finish_record_file(const std::string& path, int opened, ImportFileKind kind);

// While notes are held, every note is kept in the order made and counted at
// import_release_notes(); a note made with import_note_when_known counts as
// written or failed by the outcome `outcomes[index]` has by then (set by a
// worker thread before the release). The import holds its notes while its
// images are encoded in the background, so that the ledger reads as if
// every file had been written one after another.
void import_hold_notes();
bool import_notes_held();
void import_note_when_known(ImportFileKind kind, const std::string& path,
                            std::shared_ptr<const std::vector<char>> outcomes, size_t index);
void import_release_notes();

// Clears the whole ledger for a new import.
void import_reset_failures();
void import_note_failed_write(const std::string& path);
int import_failed_count();
std::string import_first_failed();

// The failed files grouped by the folder they should have gone to, for each
// such folder that cannot be written (read-only, or not the user's); a
// folder that could not be made counts as its nearest existing parent. In
// the order of the first failure in each.
struct ImportFolderFailure {
    std::string folder;  // with its trailing '/'
    int files;
};
std::vector<ImportFolderFailure> import_unwritable_folders();

// A level whose banana list was cut at MAX_BANANA_RECORDS records. Not a
// failure: the import stays complete.
void import_note_cut_banana_list(int level_id);
// A level of `width` x `height` blocks, more than MAX_LEVEL_BLOCKS in either
// direction, written cut to that size.
void import_note_cut_level(int level_id, long width, long height);
// A sprite the image has no picture for (its data pointer is null): no
// image file is written for it, and an earlier one is removed.
void import_note_sprite_without_image(int sprite);
// The warning lines for the summary (none when nothing was cut and every
// sprite got its picture).
std::vector<std::string> import_warnings();
