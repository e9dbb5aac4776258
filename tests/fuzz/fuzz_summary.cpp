// The level summaries: a level file read for its header alone, as the Go to
// Level names and vantor-render --list read it, and the level directory
// built from it. The directory must name the level exactly when the summary
// could be read, with the same name (as it is shown).
//
// Input: the level file (level 16, the first of the level table).
#include "fuzz_support.h"

#include "base/resources.h"
#include "level/level_data.h"
#include "level/level_directory.h"
#include "level_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const LEVEL_FILE = "Resources/Levels/16.CDL";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    static const bool folders = (make_resource_folders(), true);
    (void)folders;
    fuzz_write_file(LEVEL_FILE, data, size);

    LevelData level;
    LevelLoadError error;
    const bool read = load_level_data(LEVEL_FILE, &level, &error, LevelParts::SUMMARY);
    if (!read && error.problem.empty()) std::abort();  // a refusal always says why

    refresh_level_directory();
    const std::vector<LevelEntry> entries = level_directory();
    if (entries.empty() || entries[0].number != 0x16) std::abort();
    if (entries[0].present != read) std::abort();
    if (read && entries[0].name != printable_level_name(level.header.level_name)) std::abort();
    for (const LevelEntry& e : entries) {
        const std::string shown = printable_level_name(e.name);
        for (char c : shown)
            if (c < 0x20 || c > 0x7E) std::abort();
        level_caption(e.number, shown);
    }
    fuzz_take_box_count();
    return 0;
}
