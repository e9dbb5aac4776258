// Configuration.INI: the text check before the library parses it, moving a
// bad file aside, keys with empty values, and the one lock.
#include "base/configuration.h"
#include "base/file_replace.h"
#include "base/variables.h"
#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

namespace {

// VANTOR_SOURCE_DIR has to be set, because a std::string cannot be built from the null pointer
// getenv returns otherwise.
std::string source_dir() { return std::getenv("VANTOR_SOURCE_DIR"); }

// Built from the iterator range, not from a C string, so NUL bytes in the test file survive.
std::string hostile(const std::string& name) {
    const auto bytes = read_file(std::string(VANTOR_TEST_DATA) + "/" + name);
    return std::string(bytes.begin(), bytes.end());
}

// Binary mode keeps CR LF and NUL bytes as they are. A file that cannot be opened gives an empty
// string, so a missing file shows up as a failed comparison in the caller.
std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The limits are tested in pairs, one byte apart. "k = " and 4092 times x make 4096 bytes, which
// pass, and 4097 fail. With an accent, 4 + 2 + 249 = 255 bytes pass and 256 fail, so the accent
// counts as its two UTF-8 bytes. The oversized text is all newlines, so that no long line can be
// the reason instead. The NUL case gives its length, since the string would otherwise end at the
// NUL.
TEST(Configuration, TextCheck) {
    const std::string line4096(4096, 'x'), line4097(4097, 'x');
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;  // "" when plausible
    } cases[] = {
        {"empty", "", ""},
        {"the engine's own", "[settings]\nhasextracted = 402\ndispscale = 3\n", ""},
        {"CR LF, tabs, UTF-8 comment", "# Einstellungen \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n[settings]\r\n\tk = 1\r\n", ""},
        {"line of 4096 bytes", "k = " + line4096.substr(4) + "\n", ""},
        {"the file that hung the parser", hostile("Configuration_hang_min.INI"), "it holds bytes that are not text"},
        {"NUL", std::string("[settings]\n\0k = 1\n", 17), "it holds bytes that are not text"},
        {"escape", "k = \x1B[0m\n", "it holds bytes that are not text"},
        {"C1 control as UTF-8", "k = \xC2\x85\n", "it holds bytes that are not text"},
        {"overlong form", "k = \xC0\x80\n", "it holds bytes that are not text"},
        {"surrogate", "k = \xED\xA0\x80\n", "it holds bytes that are not text"},
        {"above U+10FFFF", "k = \xF4\x90\x80\x80\n", "it holds bytes that are not text"},
        {"cut sequence at the end", "k = \xE2\x82", "it holds bytes that are not text"},
        {"line of 4097 bytes", line4097, "it has a line longer than 4096 bytes"},
        {"line of 255 bytes with an accent", "k = \xC3\xA9" + std::string(249, 'x') + "\n", ""},
        {"line of 256 bytes with an accent", "k = \xC3\xA9" + std::string(250, 'x') + "\n",
         "it has a line of more than 255 bytes with characters beyond ASCII"},
        {"over 256 KiB", std::string(256 * 1024 + 1, '\n'), "it is larger than 256 KiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(implausible_configuration_reason(c.bytes), c.reason) << c.what;
}

// `dir` is a member, so the temporary folder exists before SetUp and outlives TearDown. The tests
// use relative names, which land in that folder.
class ConfigurationFile : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        ws = install_headless();
        // A made-up handle that is not null: the owner check would otherwise also pass for a box
        // without an owner.
        MAIN_WINDOW_HANDLE = reinterpret_cast<HWND>(0x1234);
    }
    void TearDown() override {
        // The library's current file is global state. Pointing it elsewhere while the folder still
        // exists keeps later tests from working on a file of this one.
        set_config_file("/dev/null");
        MAIN_WINDOW_HANDLE = nullptr;
    }
    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
};

TEST_F(ConfigurationFile, ABinaryFileIsMovedAsideWithOneBoxAndDefaultsApply) {
    const std::string bad = hostile("Configuration_hang_min.INI");
    std::ofstream("Configuration.INI", std::ios::binary) << bad;
    const Notices notes = open_configuration_file();
    EXPECT_TRUE(ws->boxes().empty());  // the note is the caller's to show
    ASSERT_EQ(notes.size(), 1u);
    const Notice box = notes[0];
    EXPECT_EQ(box.caption, "Configuration");
    EXPECT_TRUE(box.owned);
    EXPECT_EQ(box.style, unsigned(MB_OK | MB_ICONWARNING));
    EXPECT_NE(box.text.find("\"Configuration.INI.bad\""), std::string::npos) << box.text;
    EXPECT_EQ(text_of("Configuration.INI.bad"), bad);
    EXPECT_FALSE(file_exists("Configuration.INI"));
    EXPECT_EQ(config_get_int("dispscale", -7), -7);
    // The defaults are stored in a new file.
    config_set_int("dispscale", 2);
    config_flush();
    EXPECT_NE(text_of("Configuration.INI").find("dispscale = 2"), std::string::npos);

    // A second bad file keeps the first one.
    set_config_file("/dev/null");
    std::ofstream("Configuration.INI", std::ios::binary) << std::string("\0\0\0", 3);
    const Notices again = open_configuration_file();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].text.find("\"Configuration.INI.bad.2\""), std::string::npos) << again[0].text;
    EXPECT_EQ(text_of("Configuration.INI.bad"), bad);
    EXPECT_EQ(text_of("Configuration.INI.bad.2"), std::string("\0\0\0", 3));
}

TEST_F(ConfigurationFile, ATextFileIsReadAndAnEmptyValueCountsAsPresent) {
    std::ofstream("Configuration.INI") << "[settings]\nhasextracted =\ndispscale = 3\n";
    EXPECT_TRUE(open_configuration_file().empty());
    EXPECT_FALSE(file_exists("Configuration.INI.bad"));
    EXPECT_EQ(config_get_int("dispscale", 0), 3);
    EXPECT_TRUE(config_has_key("hasextracted"));
    EXPECT_EQ(config_get_hex("hasextracted", -1), -1);
    EXPECT_FALSE(config_has_key("miscvars"));
}

// A section after [settings] without a blank line before it: a new settings
// key still lands in [settings] (the library ends a section at a blank line).
TEST_F(ConfigurationFile, ANewSettingsKeyStaysOutOfTheNextSection) {
    std::ofstream("Configuration.INI") << "[settings]\nhasextracted = 402\n[controls]\njump = space";
    EXPECT_TRUE(open_configuration_file().empty());
    config_set_int("dispscale", 2);
    config_set_section_string("controls", "menu", "F1");
    config_flush();
    EXPECT_EQ(config_section_entries("controls"),
              (std::vector<std::pair<std::string, std::string>>{{"jump", "space"}, {"menu", "F1"}}));
    EXPECT_EQ(config_get_int("dispscale", 0), 2);
    set_config_file("/dev/null");
    EXPECT_TRUE(open_configuration_file().empty());  // as the next start reads it
    EXPECT_EQ(config_section_entries("controls").size(), 2u) << text_of("Configuration.INI");
    EXPECT_EQ(config_get_int("dispscale", 0), 2);
}

// Each stored key reaches the file at once (settings were once written only
// at a normal exit, so a logout lost them), and only that key changes: the
// file is read as it stands on disk, so what another program wrote there
// meanwhile stays.
TEST_F(ConfigurationFile, EachKeyIsWrittenAtOnceAndOnlyItChanges) {
    std::ofstream("Configuration.INI") << "# mine\n\n[other]\ndispscale = 7\n\n[settings]\ndispscale = 3\n"
                                          "hasextracted = 402\n\n[sound]\nx = 2\n";
    EXPECT_TRUE(open_configuration_file().empty());
    const struct {
        const char* what;
        std::function<void()> change;
        const char* outside;  // written to the file by someone else first ("" for nothing)
        const char* file;
    } steps[] = {
        {"a key in place", [] { config_set_int("dispscale", 2); }, "",
         "# mine\n\n[other]\ndispscale = 7\n\n[settings]\ndispscale = 2\nhasextracted = 402\n\n[sound]\nx = 2\n"},
        {"a new key at the end of the section, after another's key", [] { config_set_hex("refreshnotice", 75); },
         "# mine\n\n[other]\ndispscale = 7\n\n[settings]\ndispscale = 2\nhasextracted = 402\nfpscount = 1\n\n[sound]\nx = 2\n",
         "# mine\n\n[other]\ndispscale = 7\n\n[settings]\ndispscale = 2\nhasextracted = 402\nfpscount = 1\n"
         "refreshnotice = 4B\n\n[sound]\nx = 2\n"},
        {"a key removed", [] { config_remove_key("hasextracted"); }, "",
         "# mine\n\n[other]\ndispscale = 7\n\n[settings]\ndispscale = 2\nfpscount = 1\nrefreshnotice = 4B\n\n"
         "[sound]\nx = 2\n"},
        {"the section added", [] { config_set_int("miscvars", 1); }, "[sound]\nx = 2\n",
         "[sound]\nx = 2\n\n[settings]\nmiscvars = 1\n"},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        if (*st.outside) std::ofstream("Configuration.INI", std::ios::trunc) << st.outside;
        st.change();
        EXPECT_EQ(text_of("Configuration.INI"), st.file);
    }
    EXPECT_EQ(config_get_int("miscvars", 0), 1);
    EXPECT_EQ(config_get_int("x", 0), 0);  // another section's key
    EXPECT_EQ(remove_stale_replacement_files("Configuration.INI"), 0);
}

// A setting stored while the import works inside its staging folder (the
// window thread takes menu commands meanwhile) goes to the file the program
// opened, not to a new one in the folder the import is in.
TEST_F(ConfigurationFile, ASettingStoredFromAnotherFolderReachesTheOpenedFile) {
    std::ofstream("Configuration.INI") << "[settings]\nhasextracted = 402\n";
    EXPECT_TRUE(open_configuration_file().empty());
    ASSERT_EQ(mkdir("Resources.staging", 0777), 0);
    ASSERT_EQ(chdir("Resources.staging"), 0);
    config_set_int("fpscount", 1);
    config_flush();
    EXPECT_FALSE(file_exists("Configuration.INI"));
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(text_of("Configuration.INI"), "[settings]\nhasextracted = 402\nfpscount = 1\n");
}

// Two VANTORs in one folder: each write reads the file and changes only its
// own key, under the lock beside it, so that neither erases the other's
// settings (the last to write once replaced the whole file).
TEST_F(ConfigurationFile, TwoProgramsWritingTheFileKeepEachOthersKeys) {
    std::ofstream("Configuration.INI") << "[settings]\nhasextracted = 402\n";
    EXPECT_TRUE(open_configuration_file().empty());
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        for (int i = 0; i < 40; ++i) config_set_int(("other" + std::to_string(i)).c_str(), i);
        _exit(0);
    }
    for (int i = 0; i < 40; ++i) config_set_int(("mine" + std::to_string(i)).c_str(), i);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string text = text_of("Configuration.INI");
    for (int i = 0; i < 40; ++i) {
        EXPECT_NE(text.find("\nother" + std::to_string(i) + " = " + std::to_string(i) + "\n"), std::string::npos) << i;
        EXPECT_NE(text.find("\nmine" + std::to_string(i) + " = " + std::to_string(i) + "\n"), std::string::npos) << i;
    }
    EXPECT_NE(text.find("hasextracted = 402\n"), std::string::npos);
}

// Menu commands write keys on the window thread while the engine thread reads
// and flushes: through the lock, neither sees the library's lists half
// changed (the sanitized build reports it otherwise), nor does one write of
// the file lose the other's key. (Each write replaces the file, so the loops
// are shorter than they were while keys stayed in memory.)
TEST_F(ConfigurationFile, WritesFromTwoThreadsKeepEveryKey) {
    EXPECT_TRUE(open_configuration_file().empty());
    std::thread writer([] {
        for (int i = 0; i < 400; ++i) config_set_int(("w" + std::to_string(i % 50)).c_str(), i);
    });
    for (int i = 0; i < 400; ++i) {
        config_set_hex(("e" + std::to_string(i % 50)).c_str(), i);
        if (i % 100 == 0) config_flush();
    }
    writer.join();
    config_flush();
    const std::string text = text_of("Configuration.INI");
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(config_get_int(("w" + std::to_string(k)).c_str(), -1), 350 + k);
        EXPECT_NE(text.find("e" + std::to_string(k) + " = "), std::string::npos);
    }
}

// Only the configuration module calls the library's configuration functions;
// anything else would bypass its lock.
TEST(Configuration, NoOtherUnitCallsTheLibrarysConfigurationFunctions) {
    // Matches a whole name followed by an opening parenthesis. The module's own config_get_int(
    // passes, because the library's names have get or set in front of config. The search is on
    // plain text, so a comment that spells out such a call fails as well.
    const std::regex call(R"(\b((get|set)_config_(int|hex|string|float|id)|flush_config_file|set_config_file|)"
                          R"(set_config_data|override_config_file|list_config_entries)\s*\()");
    int scanned = 0;
    for (const char* top : {"src", "tools"})
        for (const auto& e : std::filesystem::recursive_directory_iterator(source_dir() + "/" + top)) {
            const std::string p = e.path().string();
            if (!e.is_regular_file() || (e.path().extension() != ".cpp" && e.path().extension() != ".h")) continue;
            if (e.path() == std::filesystem::path(source_dir()) / "src/base/configuration.cpp") continue;
            ++scanned;
            const std::string text = text_of(p);
            EXPECT_FALSE(std::regex_search(text, call)) << p;
        }
    // If the walk found no sources, the loop would pass without checking anything.
    EXPECT_GT(scanned, 20);
}

}  // namespace
