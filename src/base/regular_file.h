// Opening files that come from outside the program (the user's ROM image,
// level and record files, settings, music, plug-ins) so that no kind of file
// can hold the program up: opening a FIFO for reading waits for a writer, and
// a device may wait or never end. The file is opened without waiting
// (O_NONBLOCK) and kept only when the descriptor is a regular file.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

// A descriptor of the regular file at `path`, opened with `flags` (O_RDONLY,
// O_RDWR; O_NOFOLLOW refuses a link), close-on-exec, or -1 with errno set:
// EINVAL for something that is not a regular file (ENOENT, EACCES, ... as
// open gives them otherwise). `st`, when given, receives the file's status.
int open_regular_file(const std::string& path, int flags, struct stat* st = nullptr);

// A descriptor for reading a file that a folder listing has just shown to be
// regular, opened without waiting (and close-on-exec) and not asked about
// again: for a reader that refuses whatever is not its format, so that
// something else put there since cannot hold it up or pass for the file.
int open_listed_file(const std::string& path);

// The same as a stream, for "rb" or "r+b".
FILE* fopen_regular_file(const std::string& path, const char* mode);

// A stream that writes the regular file at `path` from its start, created
// (0666 less the umask) or emptied; null with errno set when something else
// is there (EINVAL) or it cannot be opened.
FILE* fopen_regular_file_to_write(const std::string& path);

// True when `path` is a regular file that opens for reading.
bool regular_file_opens(const std::string& path);

enum class ReadResult { Read, TooLarge, Unreadable };

// Reads the whole regular file at `path` into `out` when it holds at most
// `limit` bytes; TooLarge (with `out` empty) when it holds more, Unreadable
// when it cannot be opened or read or is not a regular file.
ReadResult read_regular_file(const std::string& path, size_t limit, std::vector<unsigned char>* out);

// The same for an open descriptor, read from its current position to its
// end; the descriptor stays open.
ReadResult read_descriptor(int fd, size_t limit, std::vector<unsigned char>* out);

// Writes all `size` bytes at `data` to `fd`, through interrupted and short
// writes; false with errno set when it cannot (ENOSPC when the file takes no
// more).
bool write_descriptor(int fd, const void* data, size_t size);
