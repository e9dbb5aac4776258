/*
 * Turns an already loaded level into JSON, walking its blocks and then its banana cells; it opens
 * no file itself.
 */
#include "level_json.h"

#include "base/functions.h"
#include "level/level_data.h"
#include "level/level_directory.h"

nlohmann::json level_json(const LevelData& level) {
    nlohmann::json j;
    j["number"] = level.number >= 0 ? nlohmann::json(int2hexstr(level.number, 2)) : nlohmann::json();
    j["name"] = printable_level_name(level.header.level_name);
    j["archetype"] = level.header.level_archetype;
    j["width"] = level.width;
    j["height"] = level.height;
    j["camera"] = {{"x", level.camera_x}, {"y", level.camera_y}};
    j["music"] = level.music_file();
    j["physics_known"] = level.physics_known;
    nlohmann::json blocks = nlohmann::json::array();
    // Rows outermost, so block (x, y) lands at index y * width + x: in a level 16 wide, (3, 2) is
    // entry 35.
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) {
            const LevelBlock& b = level.block(x, y);
            nlohmann::json e = {{"tile", b.tile}, {"hflip", b.hflip()}, {"vflip", b.vflip()}};
            // The tile indexes the physics table, so a tile number at or past tile_count gets no
            // "physics" key.
            if (level.physics_known && b.tile < level.tile_count)
                e["physics"] = {level.physics[b.tile][0], level.physics[b.tile][1]};
            blocks.push_back(std::move(e));
        }
    j["blocks"] = std::move(blocks);
    nlohmann::json bananas = nlohmann::json::array();
    // Cells are 8 pixels apart: cell (3, 2) is written as x 24, y 16.
    for (int cy = 0; cy < level.banana_rows(); ++cy)
        for (int cx = 0; cx < level.banana_columns(); ++cx)
            if (level.banana_at(cx, cy)) bananas.push_back({{"x", cx * 8}, {"y", cy * 8}});
    j["bananas"] = std::move(bananas);
    return j;
}
