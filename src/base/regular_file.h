// Opening files that come from outside the program (the user's ROM image,
// level and record files, settings, music, plug-ins) so that no kind of file
// can hold the program up: opening a FIFO for reading waits for a writer, and
// a device may wait or never end. The file is opened without waiting
// (O_NONBLOCK) and kept only when the descriptor is a regular file.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

// A descriptor of the regular file at `path`, opened with `flags` (O_RDONLY,
// O_RDWR; O_NOFOLLOW refuses a link), close-on-exec, or -1 with errno set:
// EINVAL for something that is not a regular file (ENOENT, EACCES, ... as
// open gives them otherwise). `st`, when given, receives the file's status.
int open_regular_file(const std::string& path, int flags, struct stat* st = nullptr);

// The same as a stream, for "rb" or "r+b".
FILE* fopen_regular_file(const std::string& path, const char* mode);

// True when `path` is a regular file that opens for reading.
bool regular_file_opens(const std::string& path);
