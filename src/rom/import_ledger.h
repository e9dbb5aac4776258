// The import's ledger: the files it wrote per kind and the files it could not
// write. The level, banana group set and physmap writers and the image
// converters all report here; the import is recorded as done only when no
// file failed.
#pragma once

#include <string>

enum class ImportFileKind { Level, BananaGroupSet, Physmap, Tile, Sprite, CollisionData, Count };
void import_note_written(ImportFileKind kind);
int import_written_count(ImportFileKind kind);
// The name of a kind of file, for summaries: "tile images", or for a count
// of 1 "tile image".
const char* import_kind_name(ImportFileKind kind, int count = 2);

// Ends a record file written on slot 0 that was opened with result `opened`:
// closes the slot when it is open, then checks that the file on disk holds
// every byte written. Counts the file as written or as failed.
void import_finish_record_file(const std::string& path, int opened, ImportFileKind kind);

// Files that an import step could not write; the import is recorded as done
// only when there are none.
void import_reset_failures();
void import_note_failed_write(const std::string& path);
int import_failed_count();
std::string import_first_failed();
