// Loading one level to play or draw: its data (level/level_data.h) and the
// camera built from it. Shared by the level player and the level renderer.
#pragma once

#include "base/notice.h"
#include "level/level_data.h"
#include "level/tile_loading.h"

#include <string>

class CCamera;

// The background colour the level player gives the camera.
unsigned long level_background_colour();

// Loads the level file `path` and builds the camera from it. A file that
// cannot be used gives null. What went wrong is added to `notes` in the order
// the boxes are shown ("Error Loading Level" or "Could not open" for a file
// that cannot be used; otherwise the level's and the camera's notes). The
// header goes to `*header` when given. The tile images are read as `loading`
// says; read in the background, their note comes later
// (CTileSet::report_when_loaded).
CCamera* load_level(const std::string& path, LevelHeader* header, Notices* notes,
                    TileLoading loading = TileLoading::WHOLE);
