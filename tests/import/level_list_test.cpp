// vantor-render --list over the level files of a fixture import: each level
// of the table in its order with its number, name, archetype, size in blocks
// and the music file it plays.
#include "base/functions.h"
#include "base/variables.h"
#include "fixture_import.h"
#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vantor_fixture;

std::string render_tool() { return std::string(std::getenv("VANTOR_BUILD_DIR")) + "/bin/vantor-render"; }

int run_list(std::vector<std::string>* lines) {
    const int rc = std::system((render_tool() + " --list >list.out 2>list.err").c_str());
    const auto bytes = read_file("list.out");
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    lines->clear();
    for (std::string l; std::getline(in, l);) lines->push_back(l);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

TEST(LevelList, EveryLevelWithItsNameArchetypeSizeAndMusicFile) {
    ScopedTempDir dir;
    start_allegro_for_tests();
    HeadlessWindowSystem* ws = install_headless();
    set_config_file((dir.path() + "/Configuration.INI").c_str());
    FixtureContent content = make_fixture_content();
    for (FixtureLevel& l : content.levels) {
        // A name with a space, and a level of 17 x 16 blocks (archetype 0
        // stores its blocks in columns of 16).
        if (l.id == 0x16) {
            l.name = {'J', 'u', 'n', 'g', 'l', 'e', ' ', 'R', 'u', 'n' | 0x80};
            l.size = 0x201;
            l.blocks.clear();
            for (int b = 0; b < level_block_count(l, fixture_archetype_of(l.id)); ++b) l.blocks.push_back(uint16_t(b));
        }
    }
    const bool imported = import_fixture_image(ws, build_fixture_rom(content));
    for (const RecordedBox& b : ws->boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
    ASSERT_TRUE(imported);

    std::vector<std::string> lines;
    ASSERT_EQ(run_list(&lines), 0) << read_file("list.err").size();
    ASSERT_EQ(lines.size(), size_t(NUM_LEVELS + 1));
    EXPECT_EQ(words(lines[0]).front(), "#");
    for (int i = 0; i < NUM_LEVELS; ++i) {
        const int id = level_id_numbers[i];
        SCOPED_TRACE(lines[size_t(i) + 1]);
        const std::vector<std::string> w = words(lines[size_t(i) + 1]);
        ASSERT_GE(w.size(), 8u);
        EXPECT_EQ(w[0], std::to_string(i + 1));
        EXPECT_EQ(w[1], int2hexstr(id, 2));
        const size_t n = w.size();
        EXPECT_EQ(w[n - 5], std::to_string(fixture_archetype_of(id)));
        EXPECT_EQ(w[n - 3], "x");
        // The music group of every generated level is 1 (DKC/), its track the
        // archetype, except level 0x27's.
        const int track = id == 0x27 ? 9 : fixture_archetype_of(id);
        EXPECT_EQ(w[n - 1], "Resources/Music/DKC/" + int2hexstr(track, 2) + ".SPC");
    }
    const std::vector<std::string> first = words(lines[1]);
    EXPECT_EQ(first[2] + " " + first[3], "Jungle Run");
    EXPECT_EQ(first[5] + first[6] + first[7], "17x16");

    // A missing level file is named on its row and makes the list fail.
    ASSERT_EQ(std::remove("Resources/Levels/0C.CDL"), 0);
    EXPECT_EQ(run_list(&lines), 1);
    ASSERT_EQ(lines.size(), size_t(NUM_LEVELS + 1));
    EXPECT_NE(lines[2].find("Resources/Levels/0C.CDL: missing"), std::string::npos) << lines[2];
}

}  // namespace
