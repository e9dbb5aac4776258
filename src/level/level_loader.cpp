/*
 * Reads a level file and, only when that succeeds, builds from it a camera that the caller must
 * delete.
 */
#include "level/level_loader.h"

#include "level/classes.h"

#include <allegro.h>

#include <utility>

unsigned long level_background_colour() { return unsigned(makeacol32(32, 32, 32, 0)); }

CCamera* load_level(const std::string& path, LevelHeader* header, Notices* notes, TileLoading loading) {
    LevelData data;
    LevelLoadError error;
    if (!load_level_data(path, &data, &error)) {
        notes->push_back(error.notice);
        return nullptr;
    }
    // Must come before the camera is built, since data is moved into it.
    if (header) *header = data.header;
    CCamera* camera = new CCamera(std::move(data), level_background_colour(), loading);
    append_notices(notes, take_notices(&camera->notes));
    return camera;
}
