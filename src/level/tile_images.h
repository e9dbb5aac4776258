// Loading a tile set's images: the common kind of PNG (8-bit truecolour, as
// the import writes them) is decoded on worker threads with libpng; any
// other file, and any file that fails there, goes through load_png on the
// calling thread, which also reports a file that cannot be loaded.
#pragma once

#include <string>
#include <vector>

struct BITMAP;

// Copies the top-left 32 x 32 pixels of each file into the matching bitmap
// (32-bit, 32 x 32, cleared to the mask colour first). A file that cannot be
// loaded is reported with "Error loading a PNG image!" and leaves its bitmap
// transparent. Every pixel ends up exactly as load_png would give it.
void load_tile_images(const std::vector<std::string>& paths, const std::vector<BITMAP*>& bitmaps);

// One file through libpng alone; false when the file is not of the kind
// decoded this way. Exposed for tests.
bool decode_tile_png(const std::string& path, unsigned* pixels /* 32 x 32 */);
