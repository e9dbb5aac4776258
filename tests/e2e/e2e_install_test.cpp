// The installed program: `cmake --install` into a temporary prefix, the
// installed vantor started in another folder with a home of its own, the
// desktop entry, and an uninstall by the install manifest.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string build_dir() { return std::getenv("VANTOR_BUILD_DIR"); }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The output and status of a shell command.
int run(const std::string& cmd, std::string* out = nullptr) {
    std::string text;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) text += buf;
    const int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A temporary installation with a home of its own: PREFIX, HOME, the
// XDG_DATA_HOME of the user and the manifest of the installed files.
class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.path().size());
        prefix = root_.path() + "/prefix";
        home = root_.path() + "/home";
        data_home = root_.path() + "/data";
        fs::create_directories(home);
        // Installs of the same build write one manifest: one at a time.
        const std::string b = build_dir();
        std::string out;
        ASSERT_EQ(run("flock '" + b + "/install.lock' sh -c \"cmake --install '" + b + "' --prefix '" + prefix +
                          "' >/dev/null && cp '" + b + "/install_manifest.txt' '" + root_.path() + "/manifest'\"",
                      &out),
                  0)
            << out;
        std::istringstream lines(slurp(root_.path() + "/manifest"));
        for (std::string l; std::getline(lines, l);)
            if (!l.empty()) manifest.push_back(l);
    }

    std::vector<std::string> user_env() const { return {"HOME=" + home, "XDG_DATA_HOME=" + data_home}; }

    e2e::RunDir root_{false};
    std::string prefix, home, data_home;
    std::vector<std::string> manifest;
};

TEST_F(Installation, PutsEveryPartInItsPlace) {
    for (const char* f : {"bin/vantor", "bin/vantor-import", "bin/vantor-render", "lib/vantor/in_snes.so",
                          "lib/vantor/out_wave.so", "share/vantor/Resources/MicroFont.bmp",
                          "share/vantor/Resources/Physmaps/Phys.PNG", "share/applications/vantor.desktop",
                          "share/icons/hicolor/256x256/apps/vantor.png", "share/man/man1/vantor.1",
                          "share/man/man1/vantor-import.1", "share/man/man1/vantor-render.1"})
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + f)) << f;

    // The desktop entry is valid and offers the demo levels as an action.
    const std::string entry = prefix + "/share/applications/vantor.desktop";
    std::string out;
    EXPECT_EQ(run("desktop-file-validate '" + entry + "'", &out), 0) << out;
    EXPECT_EQ(out, "");
    const std::string text = slurp(entry);
    EXPECT_NE(text.find("Name=Demo levels"), std::string::npos);
    EXPECT_NE(text.find("Exec=vantor --demo"), std::string::npos);
    EXPECT_NE(text.find("Icon=vantor"), std::string::npos);
    // The manual pages are well-formed.
    for (const char* page : {"vantor", "vantor-import", "vantor-render"}) {
        EXPECT_EQ(run(std::string("LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l '") + prefix +
                          "/share/man/man1/" + page + ".1' >/dev/null",
                      &out),
                  0)
            << page << ": " << out;
        EXPECT_EQ(out, "") << page;
    }
}

TEST_F(Installation, UninstallByTheManifestLeavesNothingBehind) {
    ASSERT_FALSE(manifest.empty());
    for (const std::string& f : manifest) {
        EXPECT_EQ(f.rfind(prefix + "/", 0), 0u) << f << " lies outside the prefix";
        EXPECT_TRUE(fs::remove(f)) << f;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(prefix))
        if (!e.is_directory()) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

// The installed engine started from any folder, with no import done: it
// provides its files in the user's folder and shows the first-run notice.
// Giving up the file chooser then offers the demo levels (it once ended the
// program), and Yes plays them, as `vantor --demo` does.
TEST_F(Installation, FirstStartFromAnotherFolderShowsTheNotice) {
    e2e::Xvfb x(1280, 1024);
    ASSERT_TRUE(x.ok());
    e2e::RunDir elsewhere(false);
    const std::string user = data_home + "/vantor";
    {
        e2e::App app(x, elsewhere, user_env(), {prefix + "/bin/vantor"});
        e2e::Client c(x);
        ASSERT_TRUE(c.answer_box()) << elsewhere.read("vantor.log");  // the refresh-rate warning
        e2e::Win notice = c.wait_dialog(20, "Notice");
        ASSERT_TRUE(notice) << elsewhere.read("vantor.log");
        for (const char* f : {"Resources/MicroFont.bmp", "Resources/StartScreen.PNG", "Resources/Physmaps/Phys.PNG",
                              "PlugIns/in_snes.so", "PlugIns/out_wave.so"})
            EXPECT_TRUE(fs::is_regular_file(user + "/" + f)) << f;
        e2e::save_png(c.capture(notice.id), e2e::shot_path("first_run_notice"));
        c.menu(notice.id, {"alt+y"});  // Yes: choose the image
        e2e::Win chooser = c.wait_dialog(20, "Open a ROM image...");
        ASSERT_TRUE(chooser);
        c.menu(chooser.id, {"Escape"});
        ASSERT_TRUE(c.wait_gone(chooser.id));
        e2e::Win offer = c.wait_dialog(20, "Notice");
        ASSERT_TRUE(offer) << "no demo offered: " << elsewhere.read("vantor.log");
        c.menu(offer.id, {"alt+y"});
        // The program again, on the demo folder, which it imports once; its
        // first level plays.
        ASSERT_TRUE(c.answer_box(60)) << "no refresh-rate warning in the demo: " << elsewhere.read("vantor.log");
        std::string title;
        EXPECT_TRUE(e2e::wait_until(
            [&] {
                title = c.find(e2e::MAIN_WINDOW_TITLE, false).title;
                return title.find(" - Level ") != std::string::npos;
            },
            30))
            << title << "\n" << elsewhere.read("vantor.log");
        EXPECT_NE(slurp(user + "/demo/Configuration.INI").find("hasextracted = 402"), std::string::npos);
        e2e::Win w = c.find(e2e::MAIN_WINDOW_TITLE, false);
        ASSERT_TRUE(w);
        c.hold(w.id, "Escape", 0.2);
        EXPECT_EQ(app.wait_exit(30), 0) << elsewhere.read("vantor.log");
    }
    // Notices of other libraries that the user cannot act on stay off the
    // terminal: no sound card here, and no settings store.
    const std::string log = elsewhere.read("vantor.log");
    for (const char* noise : {"ALSA lib", "dconf", "GSettings"})
        EXPECT_EQ(log.find(noise), std::string::npos) << noise << " in:\n" << log;
    // Nothing was written where it was started.
    EXPECT_FALSE(elsewhere.exists("Configuration.INI"));
    EXPECT_FALSE(elsewhere.exists("Resources"));
    EXPECT_FALSE(fs::exists(home + "/.local/share/vantor")) << "XDG_DATA_HOME is not followed";
}

// A user folder that others may enter is made private with a notice; a link
// in place of its Resources is refused with a box naming it, and nothing is
// written where the link leads.
TEST_F(Installation, AnOpenUserFolderIsMadePrivateAndALinkInItIsRefused) {
    e2e::Xvfb x(1280, 1024);
    ASSERT_TRUE(x.ok());
    e2e::RunDir elsewhere(false);
    const std::string user = data_home + "/vantor";
    fs::create_directories(user);
    fs::permissions(user, fs::perms::all);
    fs::create_directories(elsewhere.path() + "/target");
    fs::create_directory_symlink(elsewhere.path() + "/target", user + "/Resources");
    {
        e2e::App app(x, elsewhere, user_env(), {prefix + "/bin/vantor"});
        e2e::Client c(x);
        for (int box = 0; box < 2; ++box) {
            e2e::Win w = c.wait_dialog(20, "VANTOR");
            ASSERT_TRUE(w) << "box " << box << ": " << elsewhere.read("vantor.log");
            c.focus(w.id);
            c.key("Return");
            ASSERT_TRUE(c.wait_gone(w.id));
        }
        EXPECT_EQ(app.wait_exit(30), 1) << elsewhere.read("vantor.log");
    }
    const std::string log = elsewhere.read("vantor.log");
    EXPECT_NE(log.find("vantor: The folder \"" + user + "\" was open to other users (mode 0777)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("vantor: \"" + user + "/Resources\" is a link."), std::string::npos) << log;
    EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(elsewhere.path() + "/target"));
    EXPECT_FALSE(fs::exists(user + "/PlugIns"));
}

// `vantor --demo` plays the installed demo levels in a folder of their own,
// imported there once with AutoRun on.
TEST_F(Installation, DemoStartsTheDemoLevelsInAFolderOfTheirOwn) {
    const std::string demo = data_home + "/vantor/demo";
    const bool demo_installed = fs::exists(prefix + "/share/vantor/demo/VantorDemo.smc");
    e2e::Xvfb x(1280, 1024);
    ASSERT_TRUE(x.ok());
    e2e::RunDir elsewhere(false);
    e2e::App app(x, elsewhere, user_env(), {prefix + "/bin/vantor", "--demo"});
    e2e::Client c(x);
    if (!demo_installed) {
        // This build makes no demo: one box says so, and nothing else starts.
        e2e::Win box = c.wait_dialog(20, "VANTOR");
        ASSERT_TRUE(box) << elsewhere.read("vantor.log");
        c.menu(box.id, {"Return"});
        EXPECT_EQ(app.wait_exit(20), 1);
        EXPECT_NE(elsewhere.read("vantor.log").find("demo levels are not installed"), std::string::npos)
            << elsewhere.read("vantor.log");
        EXPECT_TRUE(fs::is_regular_file(demo + "/Resources/MicroFont.bmp"));
        EXPECT_TRUE(fs::is_regular_file(demo + "/PlugIns/in_snes.so"));
        return;
    }
    ASSERT_TRUE(c.answer_box(60)) << elsewhere.read("vantor.log");
    e2e::Win w = c.wait_main_window(60);
    ASSERT_TRUE(w);
    // AutoRun: the level player, not the start screen, with the first level
    // named in the title.
    const std::string level_title = std::string(e2e::MAIN_WINDOW_TITLE) + " - Level 16";
    std::string title;
    e2e::wait_until(
        [&] {
            title = c.find(e2e::MAIN_WINDOW_TITLE, false).title;
            return title.rfind(level_title, 0) == 0;
        },
        30);
    EXPECT_EQ(title.rfind(level_title, 0), 0u) << title;
    EXPECT_FALSE(c.wait_dialog(1)) << "a box came up";
    e2e::save_png(c.capture(w.id), e2e::shot_path("installed_demo"));
    const std::string config = slurp(demo + "/Configuration.INI");
    EXPECT_NE(config.find("hasextracted = 402"), std::string::npos) << config;
    EXPECT_NE(config.find("runimmediate = 1"), std::string::npos) << config;
    EXPECT_FALSE(fs::exists(data_home + "/vantor/Configuration.INI"));
    c.menu(w.id, {"Escape"});
    EXPECT_EQ(app.wait_exit(30), 0) << elsewhere.read("vantor.log");
}

}  // namespace

namespace {

// `cpack -G DEB` makes a package of the same files that depends on the
// Debian packages of the libraries the programs and plug-ins use.
TEST(Package, DebDependsOnTheRuntimePackages) {
    e2e::RunDir out(false);
    const std::string b = build_dir();
    std::string log;
    ASSERT_EQ(run("cd '" + b + "' && flock install.lock cpack -G DEB -B '" + out.path() + "'", &log), 0) << log;
    std::string deb;
    for (const auto& e : fs::directory_iterator(out.path()))
        if (e.path().extension() == ".deb") deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << log;
    std::string depends, contents;
    ASSERT_EQ(run("dpkg-deb -f '" + deb + "' Depends", &depends), 0) << depends;
    for (const char* pkg : {"liballegro4.4", "libpng16-16", "libgtk-3-0", "libgme0", "libsdl2-2.0-0"})
        EXPECT_NE(depends.find(pkg), std::string::npos) << pkg << " missing from: " << depends;
    ASSERT_EQ(run("dpkg-deb -c '" + deb + "'", &contents), 0);
    for (const char* f : {"./usr/bin/vantor", "./usr/lib/vantor/in_snes.so", "./usr/share/vantor/Resources/MicroFont.bmp",
                          "./usr/share/applications/vantor.desktop", "./usr/share/doc/vantor/copyright"})
        EXPECT_NE(contents.find(f), std::string::npos) << f;
    // The synopsis, then a long description that does not repeat it (it
    // once did, its lines indented twice).
    std::string description;
    ASSERT_EQ(run("dpkg-deb -f '" + deb + "' Description", &description), 0) << description;
    const std::string synopsis = description.substr(0, description.find('\n'));
    EXPECT_FALSE(synopsis.empty());
    EXPECT_EQ(description.find(synopsis, synopsis.size()), std::string::npos) << description;
    EXPECT_EQ(description.find("\n  "), std::string::npos) << description;
    EXPECT_NE(description.find("\n VANTOR converts"), std::string::npos) << description;
}

}  // namespace
