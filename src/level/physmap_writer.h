// Writer of an archetype's physmap file "Resources/Physmaps/XX.APM".
#pragma once

void extract_physmap_file(int archetype);
