// Loading a tile set's images: the files are decoded on worker threads by
// the PNG module; the bitmaps are filled and failures reported on the
// calling thread.
#pragma once

#include <string>
#include <vector>

struct BITMAP;

// Copies the top-left 32 x 32 pixels of each file into the matching bitmap
// (32-bit, 32 x 32); where the picture does not reach, and for a file that
// cannot be loaded, the mask colour stays. A file that cannot be loaded is
// reported with "Error loading a PNG image!".
void load_tile_images(const std::vector<std::string>& paths, const std::vector<BITMAP*>& bitmaps);
