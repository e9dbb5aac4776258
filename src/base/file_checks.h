// Checks of installed files before they are handed to libraries that trust
// their input: the font grabber crashes on a truncated BMP, and the dynamic
// loader dies by SIGBUS on a truncated shared library. These look only at the
// file's structure; what passes is then the library's to decode.
#pragma once

#include <cstddef>
#include <string>

struct BITMAP;
struct FONT;

// A complete BMP or PNG image: a BMP whose headers, palette and pixel rows lie
// inside the file; a PNG whose chunks, from IHDR to IEND, lie inside it.
bool image_file_is_complete(const std::string& path);
bool image_bytes_are_complete(const unsigned char* data, size_t size);

// A complete ELF shared library for this machine (class, byte order and
// machine of the running program): its program and section header tables
// and the file range of every segment lie inside the file.
bool shared_library_is_complete(const std::string& path);
bool elf_bytes_are_complete(const unsigned char* data, size_t size);

// The glyph boxes of a font grid picture as the font grabber looks for them:
// a box's top-left corner has the border colour (255 in an 8-bit picture,
// yellow in any other) on it, right of it and below it, and another colour
// inside.
int font_grid_glyph_count(BITMAP* grid);

// An installed font: a complete BMP or PNG whose grid holds at least one
// glyph box (the grabber crashes on a picture without one), grabbed as the
// library's font loader grabs it: an 8-bit grid gives a font drawn in the
// colour asked for, any other a font in its own colours at 32 bits. Null
// when the file cannot be used.
FONT* load_checked_font(const std::string& path);
