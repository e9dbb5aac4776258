// Checks of installed files before they are handed to libraries that trust
// their input: the font grabber crashes on a truncated BMP, and the dynamic
// loader dies by SIGBUS on a truncated shared library. These look only at the
// file's structure; what passes is then the library's to decode.
#pragma once

#include <cstddef>
#include <string>

// A complete BMP or PNG image: a BMP whose headers, palette and pixel rows lie
// inside the file; a PNG whose chunks, from IHDR to IEND, lie inside it.
bool image_file_is_complete(const std::string& path);
bool image_bytes_are_complete(const unsigned char* data, size_t size);

// A complete ELF shared library for this machine (class, byte order and
// machine of the running program): its program and section header tables
// and the file range of every segment lie inside the file.
bool shared_library_is_complete(const std::string& path);
bool elf_bytes_are_complete(const unsigned char* data, size_t size);
