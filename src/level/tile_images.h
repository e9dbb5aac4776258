// Loading a tile set's images: the files are decoded on worker threads by
// the PNG module; the bitmaps are filled and failures reported on the
// calling thread.
#pragma once

#include <string>
#include <vector>

struct BITMAP;

// Copies the top-left 32 x 32 pixels of each file into the matching bitmap
// (32-bit, 32 x 32); where the picture does not reach, and for a file that
// cannot be loaded, the mask colour stays. Files that cannot be loaded are
// reported in one box "Error loading a PNG image!" that names the first of
// them and gives their count.
void load_tile_images(const std::vector<std::string>& paths, const std::vector<BITMAP*>& bitmaps);
