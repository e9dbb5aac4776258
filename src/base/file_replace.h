// Replacing a file's contents so that it is never lost: the new contents go
// to a temporary file beside it ("<name>.tmp-XXXXXX"), which is renamed over
// the file only once it is complete. The temporary file is removed when
// anything fails, and also when SIGINT, SIGTERM or SIGHUP end the program
// while it is being written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// True when `path` now holds exactly `size` bytes from `data`; false with the
// file unchanged otherwise. The new file keeps the old one's permissions.
// Stale temporary files of an earlier, interrupted replacement of the same
// file are removed first.
bool replace_file_contents(const std::string& path, const void* data, size_t size);

// Removes the temporary files "<name>.tmp-XXXXXX" (six letters or digits)
// beside `path`; the number removed.
int remove_stale_replacement_files(const std::string& path);

// For tests: called once the temporary file exists, before it is written.
void set_file_replace_hook(std::function<void()> hook);
