// The command-line import: a fixture image and a headered copy of it, the
// questions on the terminal, the identification, the options, refusals, and
// a second run.
#include "base/functions.h"
#include "base/pngfile.h"
#include "base/version.h"
#include "import/import_staging.h"
#include "rom/rom_identity.h"
#include "import_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace vantor_fixture;

// A status of -1 means that no normal exit was seen.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// The tool beside the tests: <build>/tests/import_tests -> <build>/bin/.
std::string tool_path() {
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string exe(self, static_cast<size_t>(n));
        const size_t slash = exe.rfind('/');
        // Two path components are removed: /b/tests/import_tests becomes /b/tests, then /b, and
        // the tool is /b/bin/vantor-import. The environment variable below is used only when the
        // link cannot be read.
        const std::string tests = exe.substr(0, slash);
        return tests.substr(0, tests.rfind('/')) + "/bin/vantor-import";
    }
    const char* build = std::getenv("VANTOR_BUILD_DIR");
    return std::string(build ? build : ".") + "/bin/vantor-import";
}

// Runs the tool with `input` on its standard input (none: /dev/null).
ToolRun run_tool(const std::string& args, const std::string& input = "") {
    // The arguments go to the shell unquoted so that it splits them, which means a file name with
    // spaces would need its own quotes. in.txt, out.txt and err.txt are written in the working
    // directory and replaced by the next run, so the result is read into strings straight away.
    const std::string tool = tool_path();
    std::string in = "/dev/null";
    if (!input.empty()) {
        write_file("in.txt", std::vector<unsigned char>(input.begin(), input.end()));
        in = "in.txt";
    }
    const std::string cmd = "'" + tool + "' " + args + " >out.txt 2>err.txt <" + in;
    const int raw = std::system(cmd.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto out = read_file("out.txt"), err = read_file("err.txt");
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ImportTool : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        install_headless();
    }
    ScopedTempDir dir;
    FixtureContent content = make_fixture_content(9);
    // Members are initialised in the order they are declared, so content has to stay above image.
    std::vector<uint8_t> image = build_fixture_rom(content);
};

TEST_F(ImportTool, ConvertsAnImageAndRunsAgainOverItsOwnResult) {
    ASSERT_TRUE(write_fixture_rom("game.smc", image));
    // The second pass imports over the files and the configuration left by the first, and has to
    // report the same counts with nothing on standard error.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const ToolRun r = run_tool("game.smc");
        EXPECT_EQ(r.status, 0) << r.err;
        // rfind with position 0 can match only at the very start, so this checks what the output
        // begins with.
        EXPECT_EQ(r.out.rfind("ROM image: supported: \"DONKEY KONG COUNTRY\", region 1 (North America), version 0 "
                              "(1.0), checksum ",
                              0),
                  0u)
            << r.out;
        EXPECT_TRUE(has(r.out, "Processing ROM, please wait...\n"));
        EXPECT_TRUE(has(r.out, "Generating DKC1 Banana Group Sets...\nGenerating level files...\nArchetype 1 of 14\n"
                               "Decompressing 8x8 graphics...\n"));
        EXPECT_TRUE(has(r.out, "Archetype 14 of 14\n"));
        EXPECT_TRUE(has(r.out, "   44 level files"));
        // 4471 is the sum of the fourteen tile counts listed in expected_physmap, 586 + 436 + ...
        // + 122, so tile 0 of each archetype is counted too.
        EXPECT_TRUE(has(r.out, " 4471 tile images"));
        EXPECT_TRUE(has(r.out, "    8 collision data files"));
        EXPECT_TRUE(has(r.out, "      1 banana group set file\n"));
        EXPECT_TRUE(has(r.out, "Time taken: "));
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    const auto ini = read_file("Configuration.INI");
    EXPECT_TRUE(has(std::string(ini.begin(), ini.end()), "hasextracted = 402"));
    // Level files are named by the level number in two hexadecimal digits: level 0x16 is 16.CDL.
    for (const FixtureLevel& l : content.levels)
        EXPECT_EQ(read_file("Resources/Levels/" + int2hexstr(l.id, 2) + ".CDL"), expected_level_file(l));
    // Archetype 13 has 122 tiles numbered from 0, so this is its last one. The folder name is in
    // hexadecimal, the tile number in decimal.
    EXPECT_EQ(load_png_rgba("Resources/Tilesets/0D/0121.PNG").px, expected_tile(content, 13, 121));
}

// While a VANTOR runs in the folder (here: this test, holding the folder as
// a running engine does) an import is refused with a message that says so,
// and nothing is written; once it has ended, the import goes ahead.
TEST_F(ImportTool, AnImportWhileAnotherVantorRunsInTheFolderIsRefused) {
    ASSERT_TRUE(write_fixture_rom("game.smc", image));
    {
        // The lock belongs to this open descriptor and not to the process, so the tool meets it as
        // a foreign one when it opens the folder itself. Closing the descriptor releases it, which
        // has to happen before the second run. With --yes the refusal cannot be a question left
        // unanswered.
        const int running = open(".", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(running, 0);
        ASSERT_EQ(flock(running, LOCK_SH), 0);
        const ToolRun r = run_tool("game.smc --yes");
        close(running);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(has(r.err, "Import refused: Another VANTOR is running in this folder, so the ROM image was not "
                               "imported"))
            << r.err;
        EXPECT_FALSE(file_exists("Resources/Levels/16.CDL"));
        EXPECT_FALSE(file_exists("Configuration.INI"));
    }
    const ToolRun r = run_tool("game.smc --yes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists("Resources/Levels/16.CDL"));
}

TEST_F(ImportTool, HeaderedCopyWithYesAndWithoutAnAnswer) {
    // The last argument puts a copier header in front of the image. The copy read next is the
    // reference for showing that a declined question leaves the file as it was.
    ASSERT_TRUE(write_fixture_rom("headered.smc", image, true));
    const auto original = read_file("headered.smc");

    // No terminal answer: the question is declined and nothing changes.
    ToolRun r = run_tool("headered.smc");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(has(r.err, "Important Notice: In order to operate this tool"));
    EXPECT_TRUE(has(r.err, "File Header Error: "));
    EXPECT_EQ(read_file("headered.smc"), original);
    EXPECT_FALSE(file_exists("Resources"));
    EXPECT_FALSE(file_exists("Configuration.INI"));

    r = run_tool("headered.smc --yes");
    EXPECT_EQ(r.status, 0) << r.err;
    // The header is removed from the user's file itself, which afterwards equals the plain image
    // byte for byte.
    EXPECT_EQ(read_file("headered.smc"), std::vector<unsigned char>(image.begin(), image.end()));
    EXPECT_EQ(read_file("Resources/Banana Group Sets/DKC1.BGS"), expected_bgs(content));
}

TEST_F(ImportTool, RefusedAndUnreadableImages) {
    write_file("short.smc", std::vector<unsigned char>(1000, 1));
    const struct {
        const char* args;
        const char* message;
    } cases[] = {{"short.smc", "Unusable ROM Image: "},
                 {"missing.smc", "Error Opening File: "},
                 {"", "usage: vantor-import [--yes] ROM\n"}};
    for (const auto& k : cases) {
        // The three runs share one folder, so a configuration written by any of them would also
        // show up in the checks that follow.
        const ToolRun r = run_tool(k.args);
        EXPECT_NE(r.status, 0) << k.args;
        EXPECT_TRUE(has(r.err, k.message)) << r.err;
        EXPECT_FALSE(file_exists("Configuration.INI")) << k.args;
    }
}

TEST_F(ImportTool, OptionsIdentificationAndWrongUse) {
    ASSERT_TRUE(write_fixture_rom("game.smc", image));
    // Only the identity differs from the supported image, so a different verdict can come only
    // from that.
    FixtureContent other = content;
    other.identity.title = "SOME OTHER GAME";
    ASSERT_TRUE(write_fixture_rom("other.smc", build_fixture_rom(other), true));
    FixtureContent demo = content;
    demo.identity = rom_demo_identity();
    ASSERT_TRUE(write_fixture_rom("demo.smc", build_fixture_rom(demo)));
    write_file("short.smc", std::vector<unsigned char>(1000, 1));
    // Kept to show that --identify reports on a headered image without removing its header.
    const auto headered = read_file("other.smc");

    // Status 0 stands for a supported image or the demo, 1 for an image that is unknown or cannot
    // be identified, and 2 for wrong use of the command line.
    const struct {
        const char* args;
        int status;
        const char* out;  // the start of standard output
        const char* err;  // a part of standard error, or "" for none at all
    } cases[] = {
        {"--help", 0, "usage: vantor-import [--yes] ROM\n       vantor-import --identify ROM\n", ""},
        {"--version", 0, "vantor-import (VANTOR) " VANTOR_VERSION "\n", ""},
        {"--identify game.smc", 0, "ROM image: supported: \"DONKEY KONG COUNTRY\"", ""},
        {"--identify demo.smc", 0, "ROM image: the VANTOR demo: \"VANTOR DEMO\", region 1", ""},
        {"--identify other.smc", 1, "ROM image: unknown: \"SOME OTHER GAME\", region 1", ""},
        {"--identify short.smc", 1, "ROM image: not identified: \"short.smc\" is 1000 bytes long", ""},
        {"--identify", 2, "", "usage: vantor-import [--yes] ROM\n"},
        {"--frobnicate game.smc", 2, "", "usage: vantor-import [--yes] ROM\n"},
        {"game.smc other.smc", 2, "", "usage: vantor-import [--yes] ROM\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args);
        const ToolRun r = run_tool(k.args);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.out.rfind(k.out, 0), 0u) << r.out;
        // An empty err demands silence on standard error. An empty out matches any output, so the
        // wrong-use cases say nothing about standard output.
        if (*k.err)
            EXPECT_TRUE(has(r.err, k.err)) << r.err;
        else
            EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(read_file("other.smc"), headered);
    EXPECT_FALSE(file_exists("Resources"));
    EXPECT_FALSE(file_exists("Configuration.INI"));
    // No question follows --identify: its line says why the image is unknown.
    EXPECT_TRUE(has(run_tool("--identify other.smc").out, "; unknown because its title is not \"DONKEY KONG COUNTRY\""));
}

TEST_F(ImportTool, UnknownImageIsImportedOnlyWhenTheTerminalSaysYes) {
    FixtureContent other = content;
    other.identity.title = "SOME OTHER GAME";
    // The changed title makes the image unknown and the header adds a second question, so this run
    // needs two answers.
    other.identity.version = 1;
    ASSERT_TRUE(write_fixture_rom("other.smc", build_fixture_rom(other), true));
    const auto original = read_file("other.smc");

    // Yes to removing the header, no to the image itself: nothing changes.
    ToolRun r = run_tool("other.smc", "y\nn\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("ROM image: unknown: \"SOME OTHER GAME\", region 1 (North America), version 1 (1.1)", 0), 0u)
        << r.out;
    EXPECT_TRUE(has(r.err, "Unknown ROM Image: This ROM image calls itself \"SOME OTHER GAME\""));
    // Why it is unknown, once: in the question, not in the line before it.
    EXPECT_FALSE(has(r.out, "because")) << r.out;
    EXPECT_TRUE(has(r.err, "It is not that image because its title is not")) << r.err;
    EXPECT_TRUE(has(r.err, "Import anyway?\n[y/N] "));
    // The header question was answered with yes, yet the file is unchanged: the header may be
    // removed only once the later question has been accepted as well.
    EXPECT_EQ(read_file("other.smc"), original);
    EXPECT_FALSE(file_exists("Resources"));
    EXPECT_FALSE(file_exists("Configuration.INI"));

    // Here the option stands before the file name, and it answers both questions. The notice about
    // the unknown image is still printed.
    r = run_tool("--yes other.smc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "Unknown ROM Image: "));
    EXPECT_TRUE(has(r.out, "Import complete.\n"));
    // The other image differs from content only in its identity, so the expected group sets are
    // the same.
    EXPECT_EQ(read_file("Resources/Banana Group Sets/DKC1.BGS"), expected_bgs(content));
}

TEST_F(ImportTool, ReadOnlyImages) {
    // Only removing a header needs to write the image.
    ASSERT_TRUE(write_fixture_rom("plain.smc", image));
    ASSERT_TRUE(write_fixture_rom("headered.smc", image, true));
    const auto headered = read_file("headered.smc");
    // Has to come before the chmod calls, since it gives everyone write permission on the whole
    // tree. The child needs that to create its own output files here.
    open_up_tree(dir.path());
    chmod("plain.smc", 0444);
    chmod("headered.smc", 0444);
    // A failed expectation inside the child would not reach this process, so the child returns 100
    // when a message is missing and otherwise passes on the tool's own status.
    const int refused = run_unprivileged([] {
        const ToolRun r = run_tool("--yes headered.smc");
        if (!has(r.err, "File Header Error: This ROM image has a 0x200 copier header") ||
            !has(r.err, "the file is read-only, so the header cannot be removed"))
            return 100;
        return r.status;
    });
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(read_file("headered.smc"), headered);
    EXPECT_FALSE(file_exists("Resources/Levels"));

    // The same missing write permission does not matter without a header: the image is only read,
    // and nothing may appear on standard error.
    const int imported = run_unprivileged([] {
        const ToolRun r = run_tool("plain.smc");
        if (!r.err.empty()) return 100;
        return r.status;
    });
    EXPECT_EQ(imported, 0);
    EXPECT_EQ(read_file("Resources/Banana Group Sets/DKC1.BGS"), expected_bgs(content));
}

TEST_F(ImportTool, FilesThatCannotBeWrittenGiveAFailingExit) {
    ASSERT_TRUE(write_fixture_rom("game.smc", image));
    CreateFolder("Resources");
    CreateFolder("Resources/Tilesets");
    open_up_tree(dir.path());
    // Set after the tree was opened up, which would have undone it. Resources itself stays
    // writable, so only this one folder resists being replaced.
    chmod("Resources/Tilesets", 0555);
    // The import is written whole elsewhere, but cannot replace the folder.
    const int status = run_unprivileged([] {
        const ToolRun r = run_tool("game.smc");
        if (!has(r.err, "The folder \"Resources/Tilesets/\" cannot be replaced by the new import's: Permission "
                        "denied.") ||
            !has(r.err, "Import incomplete: The import could not be put in place."))
            return 100;
        return r.status;
    });
    chmod("Resources/Tilesets", 0755);
    EXPECT_TRUE(std::filesystem::is_empty("Resources/Tilesets"));
    // One folder that cannot be replaced keeps the others out as well: no level file appears, and
    // the staging folder is gone.
    EXPECT_FALSE(file_exists("Resources/Levels/16.CDL"));
    EXPECT_FALSE(file_exists(IMPORT_STAGING_FOLDER));
    // Three separate failures are ruled out: the tool reporting success, a missing message (100),
    // and a child that did not end normally (-1).
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 100);
    EXPECT_NE(status, -1);
    const auto ini = read_file("Configuration.INI");
    EXPECT_FALSE(has(std::string(ini.begin(), ini.end()), "hasextracted"));
}

// The counts of the tool's "Files written:" summary, by kind name.
std::map<std::string, int> summary_counts(const std::string& out) {
    std::map<std::string, int> counts;
    // 15 is the length of the heading with its line break. The heading has to be present in the
    // output, since the result of find is used unchecked.
    std::istringstream in(out.substr(out.find("Files written:\n") + 15));
    std::string line;
    // The list ends at the first line not indented by two spaces. From "   44 level files" the
    // number 44 is read first and the rest, without its leading space, becomes the key.
    while (std::getline(in, line) && line.rfind("  ", 0) == 0) {
        std::istringstream fields(line);
        int n = 0;
        fields >> n;
        std::string name;
        std::getline(fields >> std::ws, name);
        counts[name] = n;
    }
    return counts;
}

TEST_F(ImportTool, UnderAFileSizeLimitTheSummaryCountsTheCompleteFiles) {
    // 1000 bytes: every level file fits, some physmaps and tile images do,
    // no sprite image. The tool does not die of SIGXFSZ: it ignores it, and
    // each write past the limit fails and is counted. The files written are
    // all complete, and stay in the staging folder, which is removed: an
    // import that is not whole puts nothing in place.
    ASSERT_TRUE(write_fixture_rom("game.smc", image));
    // The limit covers the tool but not cat, and a pipe has no file size, so the report can grow
    // past 1000 bytes where a redirect to a file would be cut. The pipeline returns cat's status,
    // which is why the tool's own is echoed into the text.
    const std::string cmd = "(prlimit --fsize=1000 '" + tool_path() + "' game.smc; echo \"exit=$?\") 2>&1 </dev/null | cat >out.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto raw = read_file("out.txt");
    const std::string out(raw.begin(), raw.end());
    // Stops here on any other status, because the counts below are only meaningful for an import
    // that ran to its summary.
    ASSERT_TRUE(has(out, "exit=3\n")) << out;
    EXPECT_TRUE(has(out, "the import is not recorded as done")) << out;
    const auto ini = read_file("Configuration.INI");
    EXPECT_FALSE(has(std::string(ini.begin(), ini.end()), "hasextracted"));

    const std::map<std::string, int> counts = summary_counts(out);
    EXPECT_FALSE(file_exists("Resources/Levels/16.CDL"));
    EXPECT_FALSE(file_exists(IMPORT_STAGING_FOLDER));
    // at() throws when a kind is missing from the summary, where operator[] would quietly give 0.
    const int levels = counts.at("level files"), physmaps = counts.at("physmap files"),
              tiles = counts.at("tile images"), sprites = counts.at("sprite images");
    // The limit bit into each kind but the level files.
    EXPECT_EQ(levels, 44);
    EXPECT_GT(physmaps, 0);
    EXPECT_LT(physmaps, 14);
    EXPECT_GT(tiles, 0);
    EXPECT_LT(tiles, 4471);
    EXPECT_EQ(sprites, 0);
    // Adds up the shortfall of the three kinds hit by the limit. With 5 physmaps and 4000 tile
    // images written it would be 9 + 471 + 8 = 488. The other kinds have to fit under the limit
    // for the sum to hold.
    const int failed = (14 - physmaps) + (4471 - tiles) + 8;
    EXPECT_TRUE(has(out, "Import incomplete: The import could not write " + std::to_string(failed) + " files")) << out;
}

TEST_F(ImportTool, AConfigurationThatCannotBeWrittenLeavesTheImportUnrecorded) {
    ASSERT_TRUE(write_fixture_rom("game.smc", image));
    // The file exists beforehand with an empty section and becomes read-only after the tree is
    // opened up, so the files of the import can be written while the record of it cannot.
    write_file("Configuration.INI", {'[', 's', 'e', 't', 't', 'i', 'n', 'g', 's', ']', '\n'});
    open_up_tree(dir.path());
    chmod("Configuration.INI", 0444);
    // Each check has its own number from 100 to 103, so a failing run tells which message was
    // wrong. When all of them hold, the tool's status comes through.
    const int status = run_unprivileged([] {
        const ToolRun r = run_tool("game.smc");
        if (!has(r.out, " 4471 tile images")) return 100;
        if (!has(r.err, "Import not recorded: Every file of the import was written, but the import could not be "
                        "recorded in \"Configuration.INI\"."))
            return 101;
        if (!has(r.err, "vantor-import: every file was written, but the import could not be recorded")) return 102;
        if (has(r.out, "Import complete.")) return 103;
        return r.status;
    });
    // The same status as for an import cut by the file size limit: in both cases nothing is
    // recorded as done, even though here every file was written.
    EXPECT_EQ(status, 3);
    const auto ini = read_file("Configuration.INI");
    EXPECT_FALSE(has(std::string(ini.begin(), ini.end()), "hasextracted"));
}

}  // namespace
