// Writer of an archetype's physmap file "Resources/Physmaps/XX.APM".
#pragma once

class RomReader;

// `rom` is the prepared image.
void extract_physmap_file(RomReader& rom, int archetype);
