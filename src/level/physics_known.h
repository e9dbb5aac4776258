// Whether an archetype's physics is known. The physmap files are copied from
// the ROM image as they stand; only some of them come from a real physics
// table. An image of the game has one for archetype 0 alone: the others'
// table address is 0, so their files hold the image's first bytes. The demo
// image carries a real table for every archetype. The import records which
// archetypes are known in PHYSICS_KNOWN_FILE; the tile layer draws no
// physics overlay for the others, and the level player says so.
#pragma once

#include <string>
#include <vector>

// "Resources/Physmaps/Known.TXT": the known archetypes as two hex digits
// each, separated by white space; a line starting with '#' is a comment.
extern const char* const PHYSICS_KNOWN_FILE;

// True when the physmap file of `archetype` holds real physics, as the
// import recorded it. Without the record (an import made before it was
// written) only archetype 0 is known.
bool physics_known(int archetype);

// The archetypes whose physics an image's import knows: every one for the
// demo image, archetype 0 for any other.
std::vector<int> known_physics_archetypes(bool demo_image);

// The record's text for `archetypes`.
std::string physics_known_text(const std::vector<int>& archetypes);

// Writes the record for the image just imported; false when the file could
// not be written (the import counts it as a failed file).
bool write_physics_known_file(bool demo_image);

// Shown in the level banner of a level whose physics is not known.
extern const char* const PHYSICS_NOT_KNOWN_TEXT;  // "physics not known"
