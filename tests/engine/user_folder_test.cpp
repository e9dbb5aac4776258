// The installed engine's own folder: what is copied into it from the
// installation, what is never touched, and the demo folder's one import.
#include "engine/user_folder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fake installation in a temporary folder: share/vantor with two data files
// and the demo, lib/vantor with a plug-in (and a file that is none), bin.
class UserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        from.data = tmp.path() + "/share/vantor";
        from.plugins = tmp.path() + "/lib/vantor";
        from.programs = tmp.path() + "/bin";
        put(from.data + "/Resources/MicroFont.bmp", "font v1");
        put(from.data + "/Resources/Physmaps/Phys.PNG", "physics v1");
        put(from.data + "/demo/Resources/Music/DKC/00.SPC", "tune");
        put(from.plugins + "/in_snes.so", "plug-in");
        put(from.plugins + "/README", "not a plug-in");
        folder = tmp.path() + "/home/.local/share/vantor";
    }

    bool provide(bool demo = false) {
        error.clear();
        return provide_installed_files(from, folder, demo, &error);
    }

    ScopedTempDir tmp;
    InstalledFiles from;
    std::string folder, error;
};

TEST_F(UserFolder, FirstStartCreatesTheFolderWithTheInstalledFiles) {
    ASSERT_TRUE(provide()) << error;
    EXPECT_EQ(get(folder + "/Resources/MicroFont.bmp"), "font v1");
    EXPECT_EQ(get(folder + "/Resources/Physmaps/Phys.PNG"), "physics v1");
    EXPECT_EQ(get(folder + "/PlugIns/in_snes.so"), "plug-in");
    EXPECT_FALSE(fs::exists(folder + "/PlugIns/README"));
    // The demo's music belongs to the demo folder only.
    EXPECT_FALSE(fs::exists(folder + "/Resources/Music"));
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// What the user and the import put in the folder survives every start, the
// ones after a new installation included; the installed files follow the
// installation.
TEST_F(UserFolder, InstalledFilesFollowTheInstallationAndUserFilesStay) {
    const struct {
        const char* path;
        const char* text;
    } own[] = {
        {"Configuration.INI", "[settings]\nhasextracted = 402\ndispscale = 3\n"},
        {"Resources/Levels/16.CDL", "level"},
        {"Resources/Physmaps/00.APM", "physmap"},
        {"Resources/Music/DKC/00.SPC", "the user's music"},
    };
    for (const auto& f : own) put(folder + "/" + f.path, f.text);
    ASSERT_TRUE(provide()) << error;

    // Same installation: a changed copy is left alone, a missing one comes back.
    put(folder + "/Resources/MicroFont.bmp", "changed here");
    fs::remove(folder + "/Resources/Physmaps/Phys.PNG");
    ASSERT_TRUE(provide()) << error;
    EXPECT_EQ(get(folder + "/Resources/MicroFont.bmp"), "changed here");
    EXPECT_EQ(get(folder + "/Resources/Physmaps/Phys.PNG"), "physics v1");

    // A new installation: every installed file is copied again.
    put(from.data + "/Resources/MicroFont.bmp", "font v2, longer");
    ASSERT_TRUE(provide()) << error;
    EXPECT_EQ(get(folder + "/Resources/MicroFont.bmp"), "font v2, longer");

    for (const auto& f : own) EXPECT_EQ(get(folder + "/" + f.path), f.text) << f.path;
    EXPECT_TRUE(fs::exists(folder + "/" + PROVIDED_STAMP));
}

TEST_F(UserFolder, AFolderThatCannotBeMadeIsNamed) {
    put(tmp.path() + "/home/.local/share", "a file where a folder belongs");
    EXPECT_FALSE(provide());
    EXPECT_NE(error.find(tmp.path() + "/home/.local/share\""), std::string::npos) << error;
}

TEST_F(UserFolder, TheUserFolderFollowsXdgDataHome) {
    const char* old_home = std::getenv("HOME");
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    const std::string saved_home = old_home ? old_home : "", saved_xdg = old_xdg ? old_xdg : "";
    const struct {
        const char* xdg;  // null: unset
        const char* expected;
    } cases[] = {
        {"/data/u", "/data/u/vantor"},
        {nullptr, "/home/u/.local/share/vantor"},
        {"", "/home/u/.local/share/vantor"},
        {"relative/path", "/home/u/.local/share/vantor"},  // not absolute: ignored, as the desktop does
    };
    setenv("HOME", "/home/u", 1);
    for (const auto& c : cases) {
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(user_data_folder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    setenv("HOME", saved_home.c_str(), 1);
    if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

// The demo folder: its music, one import of a copy of the installed image
// (by a stand-in for vantor-import that counts its runs), and AutoRun.
TEST_F(UserFolder, TheDemoIsImportedOnceIntoItsOwnFolderWithAutoRun) {
    const std::string demo = folder + "/demo";
    error.clear();
    ASSERT_TRUE(provide_installed_files(from, demo, true, &error)) << error;
    EXPECT_EQ(get(demo + "/Resources/Music/DKC/00.SPC"), "tune");
    EXPECT_FALSE(import_demo_once(from, demo, &error));
    EXPECT_NE(error.find("demo levels are not installed"), std::string::npos) << error;

    put(from.data + "/demo/VantorDemo.smc", "image");
    put(from.programs + "/vantor-import",
        "#!/bin/sh\n"
        "[ \"$1\" = VantorDemo.smc ] && [ \"$2\" = --yes ] && [ -f VantorDemo.smc ] || exit 9\n"
        "echo run >> runs.txt\n"
        "printf '[settings]\\nhasextracted = 402\\n' > Configuration.INI\n");
    fs::permissions(from.programs + "/vantor-import", fs::perms::owner_all);
    for (int start = 0; start < 2; ++start) {
        error.clear();
        ASSERT_TRUE(import_demo_once(from, demo, &error)) << error << get(demo + "/import.log");
    }
    EXPECT_EQ(get(demo + "/runs.txt"), "run\n");
    EXPECT_FALSE(fs::exists(demo + "/VantorDemo.smc")) << "the copy stays behind";
    EXPECT_EQ(get(demo + "/Configuration.INI"), "[settings]\nhasextracted = 402\nrunimmediate = 1\n");

    // AutoRun switched off by the user stays off, also as a key without a
    // value (which once got another line at every start); a new demo image
    // is imported again.
    put(demo + "/Configuration.INI", "[settings]\nhasextracted = 402\nrunimmediate = 0\n");
    put(from.data + "/demo/VantorDemo.smc", "a newer image");
    ASSERT_TRUE(import_demo_once(from, demo, &error)) << error;
    EXPECT_EQ(get(demo + "/runs.txt"), "run\nrun\n");
    put(demo + "/Configuration.INI", "[settings]\r\nhasextracted = 402\r\nrunimmediate =  \r\n");
    for (int start = 0; start < 2; ++start) ASSERT_TRUE(import_demo_once(from, demo, &error)) << error;
    EXPECT_EQ(get(demo + "/Configuration.INI"), "[settings]\r\nhasextracted = 402\r\nrunimmediate =  \r\n");

    // A failed import is reported with its log.
    put(from.programs + "/vantor-import", "#!/bin/sh\necho broken image >&2\nexit 1\n");
    put(from.data + "/demo/VantorDemo.smc", "a broken image");
    EXPECT_FALSE(import_demo_once(from, demo, &error));
    EXPECT_NE(error.find("import.log"), std::string::npos) << error;
    EXPECT_EQ(get(demo + "/import.log"), "broken image\n");
}

}  // namespace

namespace {

// Secures the user folder `folder` after `arrange` has prepared it (with
// `folder` and a folder `elsewhere` beside it).
struct SecureCase {
    const char* name;
    std::function<void(const std::string& folder, const std::string& elsewhere)> arrange;
    const char* refused;  // the entry named in the error, or nullptr when it passes
    const char* reason;
};

}  // namespace

// The user folder is the user's alone: one open to others is made private
// with a notice, and links to folders or folders of another user among its
// Resources and PlugIns are refused, naming them, before anything is written.
TEST_F(UserFolder, OnlyRealFoldersOfTheUsersOwnAreUsed) {
    const uid_t other = 65534;
    const SecureCase cases[] = {
        {"missing", [](const std::string&, const std::string&) {}, nullptr, ""},
        {"file link below", [](const std::string& f, const std::string& e) {
             put(e + "/00.SPC", "music kept elsewhere");
             fs::create_directories(f + "/Resources/Music/DKC");
             fs::create_symlink(e + "/00.SPC", f + "/Resources/Music/DKC/00.SPC");
         }, nullptr, ""},
        {"Resources a link", [](const std::string& f, const std::string& e) {
             fs::create_directories(f);
             fs::create_symlink(e, f + "/Resources");
         }, "Resources", "is a link"},
        {"PlugIns a link", [](const std::string& f, const std::string& e) {
             fs::create_directories(f + "/Resources");
             fs::create_symlink(e, f + "/PlugIns");
         }, "PlugIns", "is a link"},
        {"a folder below a link", [](const std::string& f, const std::string& e) {
             fs::create_directories(f + "/Resources/Tilesets");
             fs::create_directory_symlink(e, f + "/Resources/Tilesets/00");
         }, "Resources/Tilesets/00", "is a link"},
        {"a link leading nowhere", [](const std::string& f, const std::string& e) {
             fs::create_directories(f + "/Resources");
             fs::create_symlink(e + "/gone", f + "/Resources/Levels");
         }, "Resources/Levels", "is a link"},
        {"Resources a file", [](const std::string& f, const std::string&) { put(f + "/Resources", "x"); },
         "Resources", "is not a folder"},
        {"a folder of another user", [other](const std::string& f, const std::string&) {
             fs::create_directories(f + "/Resources/Levels");
             ASSERT_EQ(chown((f + "/Resources/Levels").c_str(), other, other), 0);
         }, "Resources/Levels", "belongs to another user (user id 65534)"},
        {"the user folder of another user", [other](const std::string& f, const std::string&) {
             fs::create_directories(f);
             ASSERT_EQ(chown(f.c_str(), other, other), 0);
         }, "", "belongs to another user (user id 65534)"},
    };
    for (const SecureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        const std::string f = dir.path() + "/vantor", elsewhere = dir.path() + "/elsewhere";
        fs::create_directories(elsewhere);
        c.arrange(f, elsewhere);
        chmod(f.c_str(), 0700);  // private, as it is made
        std::string notice, err;
        EXPECT_EQ(secure_user_folder(f, &notice, &err), c.refused == nullptr) << err;
        EXPECT_EQ(notice, "");
        if (!c.refused) continue;
        const std::string named = "\"" + f + (*c.refused ? "/" : "") + c.refused + "\" ";
        EXPECT_EQ(err.rfind(named + c.reason, 0), 0u) << err;
    }
}

TEST_F(UserFolder, AFolderOpenToOthersIsMadePrivateWithANotice) {
    for (const mode_t mode : {mode_t(0777), mode_t(0750), mode_t(0701)}) {
        SCOPED_TRACE(mode);
        ScopedTempDir dir;
        const std::string f = dir.path() + "/vantor";
        fs::create_directories(f + "/Resources");
        ASSERT_EQ(chmod(f.c_str(), mode), 0);
        std::string notice, err;
        EXPECT_TRUE(secure_user_folder(f, &notice, &err)) << err;
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        char shown[8];
        std::snprintf(shown, sizeof shown, "%04o", unsigned(mode));
        EXPECT_EQ(notice, "The folder \"" + f + "\" was open to other users (mode " + shown + ")" +
                              (mode & 022 ? ", who could have changed VANTOR's files and plug-ins in it" : "") +
                              ". It is now yours alone (0700).\n");
        notice.clear();
        EXPECT_TRUE(secure_user_folder(f, &notice, &err)) << err;
        EXPECT_EQ(notice, "") << "a private folder needs no notice";
    }
}
