// The Tiled export: a level as a Tiled map (TMX) with its tile sets (TSX and
// PNG) in a folder beside it, so that the map opens anywhere without the
// program's Resources/.
#pragma once

#include <string>

class CCamera;

// Which layers the map holds.
struct TiledMapLayers {
    bool tiles = true;    // tile layer "tiles": every block's tile and flips
    bool physics = true;  // tile layer "physics": the composed overlay images, where the level has any
    bool bananas = true;  // object layer "bananas": one tile object per banana cell
};

// `s` with the characters that XML (and HTML) markup gives a meaning
// written as entities.
std::string xml_escaped(const std::string& s);

// The folder beside `tmx_path` that holds the map's tile sets: the map's
// path without ".tmx".
std::string tiled_map_folder(const std::string& tmx_path);

// Writes the level the camera was built from (its tile images read whole) as
// the Tiled map `tmx_path` and its tile sets. The map is orthogonal with
// 32 x 32 tiles; a block's flips are the gid's flip bits (31 left-right, 30
// top-bottom); the map's properties hold the level's number, name,
// archetype, music file and camera start. False, with the reason in
// `*error`, when a file cannot be written.
bool write_tiled_map(const CCamera& camera, const std::string& tmx_path, const TiledMapLayers& layers,
                     std::string* error);
