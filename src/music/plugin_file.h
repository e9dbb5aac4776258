// Opening a plug-in library so that the file checked is the file loaded: a
// plug-in runs with the user's rights, so one that another user could have
// put there or changed is never loaded. The library and the folder it lies in
// must belong to the user or to root, and neither may be writable by group
// or others; the library must be a regular file, not a link. The checks are
// made on the open descriptors, and the library is then loaded through its
// descriptor (/proc/self/fd/N), so nothing can be swapped in between.
#pragma once

#include <string>

// The library at `path` (a path with a folder), opened for reading: its
// descriptor, or -1. `*refusal` is set (and -1 returned) when the file or its
// folder could be changed by others, saying why; it stays empty when there is
// no such file or it is no regular file.
int open_plugin_file(const std::string& path, std::string* refusal);

// Loads the library open as `fd` (from open_plugin_file), which it takes
// over, with dlopen's `flags`; null when the loader refuses it. The loader
// knows the library by the descriptor's name, /proc/self/fd/N, and would take
// a later library opened as the same N for this one: the descriptor stays
// open, reserving N, for as long as the library stays loaded.
void* load_plugin_descriptor(int fd, int flags);

// Unloads a library loaded by load_plugin_descriptor.
void unload_plugin(void* lib);
