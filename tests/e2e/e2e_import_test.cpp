// Choosing a ROM image in the real window: the question for an image that is
// not the one VANTOR reads at the first start, and Engine > Import ROM
// Image... over a level being played.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Types a path into the file chooser.
bool choose_file(e2e::Client& c, const std::string& path) {
    e2e::Win chooser = c.wait_dialog(20, "Open a ROM image...");
    if (!chooser) return false;
    c.menu(chooser.id, {"ctrl+l"});
    c.type_text(path);
    c.key("Return");
    return c.wait_gone(chooser.id);
}

// Waits for a box by its title and presses one of its buttons by mnemonic
// ("alt+y", "alt+n"); false when no such box came or it stayed.
bool answer(e2e::Client& c, const std::string& title, const std::string& button, const std::string& shot = "") {
    e2e::Win box = c.wait_dialog(20, title);
    if (!box) return false;
    if (!shot.empty()) e2e::save_png(c.capture(box.id), e2e::shot_path(shot));
    c.menu(box.id, {button});
    return c.wait_gone(box.id);
}

// Pixels of the picture (below the menu bar, scale 1) that differ from the
// start screen image, outside the drawn cursor at the top-left corner (the
// pointer is outside the window).
int start_screen_mismatches(const e2e::Image& shot, int menu_h) {
    const e2e::Image ref = e2e::load_png(e2e::installed_file("Resources/StartScreen.PNG"));
    if (ref.empty() || shot.w < 256 || shot.h < menu_h + 224) return -1;
    int bad = 0;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x)
            if (x >= 16 || y >= 20) bad += !e2e::near(shot.at(x, menu_h + y), ref.at(x, y));
    return bad;
}

// Esc is seen by the start screen, not by the end of an import: waits until
// the start screen is up, the pointer off the picture.
bool wait_start_screen(e2e::Client& c, const e2e::Win& w) {
    c.move_pointer(5, 1070);
    return e2e::wait_until([&] { return start_screen_mismatches(c.capture(w.id), w.h - 224) == 0; }, 60);
}

// The first start with an image that calls itself something else: answered
// No, nothing is changed or imported and the program closes as after a
// declined header question; answered Yes, the image is imported.
TEST(FirstRunWindow, UnknownImageIsImportedOnlyAfterYes) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    ASSERT_EQ(dir.run_program("vantor-make-fixture-rom", "other.smc --title 'SOME OTHER GAME'"), 0)
        << dir.read("tools.log");
    const std::string original = dir.read("other.smc");

    for (const char* button : {"alt+n", "alt+y"}) {
        SCOPED_TRACE(button);
        const bool yes = std::string(button) == "alt+y";
        e2e::App app(x, dir);
        e2e::Client c(x);
        // The refresh-rate notice comes at the first start only: the
        // configuration then knows it was shown for this rate.
        if (!yes) {
            ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
        }
        ASSERT_TRUE(answer(c, "Notice", "alt+y")) << dir.read("vantor.log");  // Yes: choose the image
        ASSERT_TRUE(choose_file(c, dir.path() + "/other.smc")) << dir.read("vantor.log");
        ASSERT_TRUE(answer(c, "Unknown ROM Image", button, yes ? "" : "unknown_image_question"))
            << dir.read("vantor.log");
        if (!yes) {
            EXPECT_EQ(app.wait_exit(30), 0) << dir.read("vantor.log");
            EXPECT_EQ(dir.read("other.smc"), original);
            EXPECT_FALSE(dir.exists("Resources/Levels"));
            EXPECT_EQ(dir.read("Configuration.INI").find("hasextracted = 402"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(e2e::wait_until(
            [&] {
                return dir.read("Configuration.INI").find("hasextracted") != std::string::npos ||
                       dir.exists("Resources/Physmaps/0D.APM");
            },
            120))
            << dir.read("vantor.log");
        e2e::Win w = c.wait_main_window(60, 256, 0);
        ASSERT_TRUE(w);
        ASSERT_TRUE(e2e::wait_until(
            [&] { return dir.exists("Resources/Levels/D3.CDL") && dir.exists("Resources/Sprites/0@1944.PNG"); }, 120));
        EXPECT_TRUE(wait_start_screen(c, w)) << dir.read("vantor.log");
        c.menu(w.id, {"Escape"});
        EXPECT_EQ(app.wait_exit(60), 0) << dir.read("vantor.log");
        EXPECT_NE(dir.read("Configuration.INI").find("hasextracted = 402"), std::string::npos)
            << dir.read("Configuration.INI");
        EXPECT_EQ(dir.read("other.smc"), original);  // header-less: used as it is
    }
}

// Engine > Import ROM Image... while a level is played: the level player
// ends, then the file chooser, the header question, the question for an
// unknown image, the import, and the start screen.
TEST(MenuImportWindow, ImportsAnotherImageFromTheLevelPlayer) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    ASSERT_EQ(dir.run("'" + e2e::program("vantor-make-fixture-rom") + "' first.smc && '" +
                      e2e::program("vantor-import") + "' first.smc && '" + e2e::program("vantor-make-fixture-rom") +
                      "' second.smc --seed 2 --header --title 'SOME OTHER GAME'"),
              0)
        << dir.read("tools.log");
    const std::string before = dir.read("Resources/Levels/16.CDL");
    ASSERT_FALSE(before.empty());
    dir.write("Configuration.INI", "[settings]\nhasextracted = 402\nrunimmediate = 1\n");

    e2e::App app(x, dir);
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
    e2e::Win w = c.wait_main_window(20, 256, 0);
    ASSERT_TRUE(w) << dir.read("vantor.log");
    const int menu_h = w.h - 224;
    // The level has no music file here: boxes say so.
    ASSERT_TRUE(c.answer_box()) << dir.read("vantor.log");
    while (c.answer_box(3)) {
    }
    c.move_pointer(5, 1070);  // the cursor out of the picture
    // AutoRun: the level player, not the start screen.
    ASSERT_TRUE(e2e::wait_until([&] { return start_screen_mismatches(c.capture(w.id), menu_h) > 1000; }, 20));

    c.menu(w.id, {"alt+e", "i"});
    ASSERT_TRUE(choose_file(c, dir.path() + "/second.smc")) << dir.read("vantor.log");
    ASSERT_TRUE(answer(c, "Important Notice", "alt+y")) << dir.read("vantor.log");
    ASSERT_TRUE(answer(c, "Unknown ROM Image", "alt+y")) << dir.read("vantor.log");

    EXPECT_TRUE(e2e::wait_until([&] { return start_screen_mismatches(c.capture(w.id), menu_h) == 0; }, 120))
        << "no start screen after the import: " << dir.read("vantor.log");
    e2e::save_png(c.capture(w.id), e2e::shot_path("menu_import_done"));
    EXPECT_NE(dir.read("Resources/Levels/16.CDL"), before);
    EXPECT_EQ(dir.read("second.smc").size(), 0x400000u);
    c.menu(w.id, {"Escape"});
    EXPECT_EQ(app.wait_exit(30), 0) << dir.read("vantor.log");
    EXPECT_NE(dir.read("Configuration.INI").find("hasextracted = 402"), std::string::npos)
        << dir.read("Configuration.INI");
}

// An image of 0xFF bytes: every level's banana list runs to the end of the
// image and is cut. The import still completes and is recorded; the cut is
// said in one warning box after it.
TEST(FirstRunWindow, CutBananaListsGiveOneWarningAfterACompleteImport) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    dir.write("ff.smc", std::string(0x400000, '\xFF'));
    e2e::App app(x, dir);
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
    ASSERT_TRUE(answer(c, "Notice", "alt+y")) << dir.read("vantor.log");  // Yes: choose the image
    ASSERT_TRUE(choose_file(c, dir.path() + "/ff.smc")) << dir.read("vantor.log");
    ASSERT_TRUE(answer(c, "Unknown ROM Image", "alt+y")) << dir.read("vantor.log");
    ASSERT_TRUE(answer(c, "Import complete", "Return", "import_warning")) << dir.read("vantor.log");
    EXPECT_FALSE(c.wait_dialog(2)) << "a second box";
    e2e::Win w = c.wait_main_window(20, 256, 0);
    ASSERT_TRUE(w);
    EXPECT_TRUE(wait_start_screen(c, w)) << dir.read("vantor.log");
    c.menu(w.id, {"Escape"});
    EXPECT_EQ(app.wait_exit(30), 0) << dir.read("vantor.log");
    EXPECT_NE(dir.read("Configuration.INI").find("hasextracted = 402"), std::string::npos)
        << dir.read("Configuration.INI");
    EXPECT_TRUE(dir.exists("Resources/Sprites/0@1944.PNG"));
}

// The program as a user without the right to write Resources/Levels: the
// import is written whole beside it but cannot replace it, so one box names
// the folder, then the summary, and the program goes on to the start screen
// without recording the import or putting any of it in place.
TEST(FirstRunWindow, AFolderThatCannotBeWrittenGivesOneBoxThenTheSummary) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    ASSERT_EQ(dir.run_program("vantor-make-fixture-rom", "game.smc && mkdir -p Resources/Levels"), 0)
        << dir.read("tools.log");
    ASSERT_EQ(dir.run("chmod -R a+rwX . && chmod -R go-w PlugIns && chmod 0555 Resources/Levels"), 0);
    e2e::App app(x, dir, {},
                 {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", e2e::program("vantor")});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning: " << dir.read("vantor.log");
    ASSERT_TRUE(answer(c, "Notice", "alt+y")) << dir.read("vantor.log");  // Yes: choose the image
    ASSERT_TRUE(choose_file(c, dir.path() + "/game.smc")) << dir.read("vantor.log");
    ASSERT_TRUE(answer(c, "Folder cannot be written", "Return", "import_folder_box")) << dir.read("vantor.log");
    ASSERT_TRUE(answer(c, "Import incomplete", "Return")) << dir.read("vantor.log");
    EXPECT_FALSE(c.wait_dialog(2)) << "a third box";
    e2e::Win w = c.wait_main_window(20, 256, 0);
    ASSERT_TRUE(w);
    EXPECT_TRUE(wait_start_screen(c, w)) << dir.read("vantor.log");
    c.menu(w.id, {"Escape"});
    EXPECT_EQ(app.wait_exit(30), 0) << dir.read("vantor.log");
    EXPECT_EQ(dir.read("Configuration.INI").find("hasextracted"), std::string::npos);
    EXPECT_FALSE(dir.exists("Resources/Tilesets/0D/0121.PNG"));
    EXPECT_FALSE(dir.exists("Resources/Levels/16.CDL"));
    EXPECT_FALSE(dir.exists("Resources.staging"));
}

}  // namespace
