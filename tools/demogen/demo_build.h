// Builds the demo image and its music from the readable sources under
// assets/demo/ (tile kinds, themes, levels, banana groups and sprite, tune):
// everything in it is drawn, laid out and composed for VANTOR.
#pragma once

#include "romimage/rom_image.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A fault in a source file: "FILE:LINE: what is wrong".
struct DemoSourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct DemoTheme {
    std::string name;
    std::vector<int> archetypes;
    int distinct_tiles = 0;   // different 32x32 tiles of its tile set
    int characters = 0;       // different 8x8 characters they are built from
    // The colours of its scenery (its backdrop palette) as the import
    // writes them, 0xRRGGBB: art in them stands behind the ground.
    std::vector<uint32_t> scenery_colours;
};

// One tune of the demo's music and the music tracks that play it.
struct DemoTuneInfo {
    std::string file, title, theme;
    std::vector<int> tracks;
    double loop_seconds = 0;  // how long it plays before it repeats
};

struct DemoMusic {
    std::map<std::string, std::vector<uint8_t>> files;  // "DKC/00.SPC" -> SPC file
    std::vector<DemoTuneInfo> tunes;
};

struct DemoBuild {
    std::vector<uint8_t> image;                             // the 4 MiB header-less image
    std::map<std::string, std::vector<uint8_t>> music;      // "DKC/00.SPC" -> SPC file
    std::vector<DemoTuneInfo> tunes;
    std::vector<DemoTheme> themes;
    std::vector<std::string> tile_names;                    // tile kinds in tile number order
    std::vector<RomLevel> levels;                           // in level table order
};

constexpr const char* DEMO_IMAGE_NAME = "VantorDemo.smc";

// Reads `assets` (the repository's assets/ folder: physics.txt and demo/).
// Throws DemoSourceError.
DemoBuild build_demo(const std::string& assets);

// Writes OUT/VantorDemo.smc and OUT/Music/<path> for every tune. False with
// a message on standard error when a file cannot be written.
bool write_demo(const DemoBuild& demo, const std::string& out);

// The SPC music files of the tunes in `music_dir` (one file per tune), one
// per music track the demo levels name, keyed by their path under
// Resources/Music/. Throws DemoSourceError.
DemoMusic build_demo_music(const std::string& music_dir, const std::vector<int>& tracks);

// How long a song of `steps` eighth notes plays at `tempo` before it repeats,
// in the sound processor's timer steps.
double demo_tune_loop_seconds(size_t steps, int tempo);
