/*
 * Keeps a text record of which archetypes have a physics table and answers lookups from it.
 * Writing lists the archetypes, formats them as hex pairs under a '#' heading and replaces the
 * file; a lookup reads the file back and parses it into one flag per archetype. Nothing is cached,
 * so a rewritten record counts at the next lookup.
 */
#include "level/physics_known.h"

#include "base/file_replace.h"
#include "rom/archetype_tables.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

const char* const PHYSICS_KNOWN_FILE = "Resources/Physmaps/Known.TXT";
const char* const PHYSICS_NOT_KNOWN_TEXT = "physics not known";

namespace {

// Each archetype named by the record's text; words that are not two hex
// digits are skipped.
std::vector<bool> parse_known(const std::string& text) {
    std::vector<bool> known(NUM_ARCHETYPES, false);
    size_t i = 0;
    while (i < text.size()) {
        // A '#' counts only where a word could start: in "03#x" it belongs to a four-character
        // word, which is dropped whole.
        if (text[i] == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::string word = text.substr(start, i - start);
        if (word.size() != 2 || !std::isxdigit(static_cast<unsigned char>(word[0])) ||
            !std::isxdigit(static_cast<unsigned char>(word[1])))
            continue;
        const long a = std::strtol(word.c_str(), nullptr, 16);
        // Two hex digits reach 255, so the value is checked before it indexes the flags; "0A" sets
        // flag 10.
        if (a < NUM_ARCHETYPES) known[size_t(a)] = true;
    }
    return known;
}

}  // namespace

std::vector<int> known_physics_archetypes(bool demo_image) {
    std::vector<int> known;
    for (int a = 0; a < NUM_ARCHETYPES; ++a)
        if (demo_image || physmaps[a] != 0) known.push_back(a);
    return known;
}

std::string physics_known_text(const std::vector<int>& archetypes) {
    std::string text = "# Archetypes whose physmap file holds a real physics table\n";
    for (size_t i = 0; i < archetypes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", archetypes[i] & 0xFF);
        // The space goes before each entry but the first: {0, 10} gives "00 0A".
        text += (i ? " " : "") + std::string(hex);
    }
    return text + "\n";
}

bool write_physics_known_file(bool demo_image) {
    const std::string text = physics_known_text(known_physics_archetypes(demo_image));
    return replace_file_contents(PHYSICS_KNOWN_FILE, text.data(), text.size());
}

bool physics_known(int archetype) {
    if (archetype < 0 || archetype >= NUM_ARCHETYPES) return false;
    FILE* f = std::fopen(PHYSICS_KNOWN_FILE, "rb");
    // Only a record that cannot be opened falls back to the table addresses; an empty one means no
    // archetype is known.
    if (!f) return physmaps[archetype] != 0;
    std::string text;
    char buf[256];
    size_t n;
    // The record is a line; anything past a few kilobytes is not one.
    while (text.size() < 4096 && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return parse_known(text)[size_t(archetype)];
}
