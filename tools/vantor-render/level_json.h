// vantor-render --json: a level's data as one JSON object.
#pragma once

#include <nlohmann/json.hpp>

struct LevelData;

// number (the two hex digits of its file name, null for another name), name,
// archetype, width and height in blocks, camera {x, y} and music; blocks:
// width x height entries {tile, hflip, vflip} in row order, each with
// physics [left, right] where the level's physics is known; bananas: the
// cells {x, y} in level pixels, in row order.
nlohmann::json level_json(const LevelData& level);
