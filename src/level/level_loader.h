// Loading one level file: the header check and the camera built from the
// rest of the file. Shared by the level player and the level renderer.
#pragma once

#include "base/notice.h"
#include "level/tile_loading.h"

#include <string>

class CCamera;

struct LevelHeader {
    std::string id;
    unsigned version = 0;
    unsigned file_type = 0;
    std::string level_name;
    std::string level_author;
    unsigned flags = 0;
    int level_archetype = 0;
    int music_type = 0;
    int music_track = 0;
};

// The background colour the level player gives the camera.
unsigned long level_background_colour();

// Opens `path` in record slot 0, checks its header and builds the camera from
// the rest of the file. A file that cannot be used gives null. What went
// wrong is added to `notes` in the order the boxes are shown ("Error Loading
// Level" for a file that cannot be used; the camera's own notes). The record
// module is left as it was found (slot 0 closed, BFAR_disable called) in
// every case. The tile images are read as `loading` says; read in the
// background, their note comes later (CTileSet::report_when_loaded).
CCamera* load_level(const std::string& path, LevelHeader* header, Notices* notes,
                    TileLoading loading = TileLoading::WHOLE);

// What a level file says about its level, read without building it: the
// header, the camera start (pixels) and the size (blocks).
struct LevelSummary {
    LevelHeader header;
    int camera_x = 0, camera_y = 0;
    int width = 0, height = 0;
    std::string problem;  // why the file could not be read ("missing", or its message)
};

// Reads the summary of `path` without any message box (for listings); false,
// with `problem` set, for a missing or unusable file. Leaves the record
// module as it found it.
bool read_level_summary(const std::string& path, LevelSummary* out);
