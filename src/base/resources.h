// The one place for the files the engine reads and writes (paths relative to
// the working directory) and for the constants every part shares.
#pragma once

#include <cstdint>
#include <string>

// The program's title: the main window's caption and the caption of the
// graphics library's messages.
extern const char* const PROGRAM_TITLE;

// The mask colour of 32-bit pictures: magenta with alpha 0. Every image the
// import writes uses it, and masked and translucent drawing skip it. Valid
// once the graphics library has set its 32-bit pixel layout.
uint32_t mask_colour();

// --- files the import writes ---------------------------------------------------
// The folders the import creates, parents first.
extern const char* const RESOURCE_FOLDERS[];
extern const int NUM_RESOURCE_FOLDERS;
extern const char* const BANANA_GROUP_SET_FILE;  // "Resources/Banana Group Sets/DKC1.BGS"
// "Resources/Levels/" + 2 hex digits + ".CDL".
std::string level_file_path(int level_number);
// "Resources/Physmaps/" + 2 hex digits + ".APM".
std::string physmap_file_path(int archetype);
// "Resources/Tilesets/" + 2 hex digits + "/": an archetype's tile images.
std::string tileset_folder_path(int archetype);
// The tileset folder + 4 decimal digits + ".PNG".
std::string tile_image_path(int archetype, int tile);
// "Resources/Sprites/" + prefix + 4 hex digits + ".PNG".
std::string sprite_image_path(const std::string& prefix, int sprite_number);
// "Resources/Sprites/Collision Data/" + 4 hex digits + ".SCD".
std::string collision_data_path(int sprite_number);

// --- the cache of pictures made from the imported files ------------------------
extern const char* const LEVEL_THUMBNAIL_FOLDER;  // "Resources/Cache/Thumbnails/"
// The thumbnail of the level at place `table_index` (0 to 43) of the level
// table: the folder + its place from 01 + ".png".
std::string level_thumbnail_path(int table_index);

// --- installed data files, read and never written ------------------------------------
extern const char* const MICRO_FONT_FILE;
extern const char* const MICRO_COUNTER_FONT_RED_FILE;
extern const char* const MICRO_COUNTER_FONT_GREEN_FILE;
extern const char* const MICRO_COUNTER_FONT_BLUE_FILE;
extern const char* const CURSOR_IMAGE_FILE;
extern const char* const START_SCREEN_IMAGE_FILE;
extern const char* const PHYSICS_PICTURE_FILE;
extern const char* const FRAME_MISSED_SOUND_FILE;
// The plug-ins of the music host.
extern const char* const INPUT_PLUGIN_FILE;   // "PlugIns/in_snes.so"
extern const char* const OUTPUT_PLUGIN_FILE;  // "PlugIns/out_wave.so"
// "Resources/Music/" + group folder + 2 hex digits + ".SPC"; the group folder
// of music type 0 to 3 is "Special/", "DKC/", "DKC2/", "DKC3/", of any other
// type none.
std::string music_file_path(int music_type, int track);
