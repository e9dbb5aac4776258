/*
 * Holds the fixed paths and builds the numbered ones from a folder, a number of set width and an
 * extension. The functions only join text; none opens a file or looks whether it exists. A tile's
 * path starts from its tileset folder's path, so a change to that folder reaches both.
 */
#include "base/resources.h"

#include "base/functions.h"

#include <allegro.h>

const char* const PROGRAM_TITLE = "VANTOR Game Engine v0.0.4.2d";

// makeacol32 packs by the shifts Allegro holds when called, so the colour is computed on each
// call; a value stored before Allegro's start could have another layout.
uint32_t mask_colour() { return uint32_t(makeacol32(255, 0, 255, 0)); }

const char* const RESOURCE_FOLDERS[] = {
    "Resources/",         "Resources/Tilesets/", "Resources/Levels/",           "Resources/Sprites/",
    "Resources/Sprites/Collision Data/", "Resources/Banana Group Sets/", "Resources/Physmaps/",
};
// The header declares the array without a size, so other files need this count; it follows the
// list.
const int NUM_RESOURCE_FOLDERS = int(sizeof RESOURCE_FOLDERS / sizeof RESOURCE_FOLDERS[0]);
const char* const BANANA_GROUP_SET_FILE = "Resources/Banana Group Sets/DKC1.BGS";

const char* const LEVEL_THUMBNAIL_FOLDER = "Resources/Cache/Thumbnails/";

// Table places count from 0 but file names from 1: place 0 gives 01.png, place 43 gives 44.png.
std::string level_thumbnail_path(int table_index) {
    return LEVEL_THUMBNAIL_FOLDER + int2string(table_index + 1, 2) + ".png";
}

std::string level_file_path(int level_number) { return "Resources/Levels/" + int2hexstr(level_number, 2) + ".CDL"; }

std::string physmap_file_path(int archetype) { return "Resources/Physmaps/" + int2hexstr(archetype, 2) + ".APM"; }

std::string tileset_folder_path(int archetype) { return "Resources/Tilesets/" + int2hexstr(archetype, 2) + "/"; }

std::string tile_image_path(int archetype, int tile) {
    return tileset_folder_path(archetype) + int2string(tile, 4) + ".PNG";
}

std::string sprite_image_path(const std::string& prefix, int sprite_number) {
    return "Resources/Sprites/" + prefix + int2hexstr(sprite_number, 4) + ".PNG";
}

std::string collision_data_path(int sprite_number) {
    return "Resources/Sprites/Collision Data/" + int2hexstr(sprite_number, 4) + ".SCD";
}

const char* const MICRO_FONT_FILE = "Resources/MicroFont.bmp";
const char* const MICRO_COUNTER_FONT_RED_FILE = "Resources/MicroCounterFontRed.bmp";
const char* const MICRO_COUNTER_FONT_GREEN_FILE = "Resources/MicroCounterFontGreen.bmp";
const char* const MICRO_COUNTER_FONT_BLUE_FILE = "Resources/MicroCounterFontBlue.bmp";
const char* const CURSOR_IMAGE_FILE = "Resources/Cursor.PNG";
const char* const START_SCREEN_IMAGE_FILE = "Resources/StartScreen.PNG";
const char* const PHYSICS_PICTURE_FILE = "Resources/Physmaps/Phys.PNG";
const char* const FRAME_MISSED_SOUND_FILE = "Resources/FrameMissed.wav";
const char* const INPUT_PLUGIN_FILE = "PlugIns/in_snes.so";
const char* const OUTPUT_PLUGIN_FILE = "PlugIns/out_wave.so";

std::string music_file_path(int music_type, int track) {
    static const char* const group_folders[] = {"Special/", "DKC/", "DKC2/", "DKC3/"};
    // The test keeps a type outside 0 to 3 from indexing past the array: type 1 with track 0x16
    // gives Resources/Music/DKC/16.SPC, type 4 gives Resources/Music/16.SPC.
    const char* folder = music_type >= 0 && music_type < 4 ? group_folders[music_type] : "";
    return std::string("Resources/Music/") + folder + int2hexstr(track, 2) + ".SPC";
}
