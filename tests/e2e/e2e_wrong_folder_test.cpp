// The engine started in a folder without its installed files: one box that
// names the folder and what is missing, then the program ends (no data
// files) or runs on silently (no plug-ins).
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(WrongFolder, WithoutDataFilesOneBoxThenTheProgramEnds) {
    e2e::Xvfb x(1280, 1024);
    ASSERT_TRUE(x.ok());
    e2e::RunDir empty(false);
    e2e::App app(x, empty);
    e2e::Client c(x);
    e2e::Win box = c.wait_dialog(20, "Missing data files");
    ASSERT_TRUE(box) << empty.read("vantor.log");
    e2e::save_png(c.capture(box.id), e2e::shot_path("wrong_folder_box"));
    c.menu(box.id, {"Return"});
    // No second box follows: the program ends at once.
    EXPECT_EQ(app.wait_exit(15), 1) << empty.read("vantor.log");
    EXPECT_FALSE(empty.exists("Configuration.INI"));
}

TEST(WrongFolder, WithoutPlugInsOneBoxThenTheProgramRunsSilently) {
    e2e::Xvfb x(1280, 1024);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir;
    fs::remove_all(dir.path() + "/PlugIns");
    dir.write("Configuration.INI", "[settings]\nhasextracted = 402\n");
    e2e::App app(x, dir);
    e2e::Client c(x);
    e2e::Win box = c.wait_dialog(20, "Missing data files");
    ASSERT_TRUE(box) << dir.read("vantor.log");
    c.menu(box.id, {"Return"});
    ASSERT_TRUE(c.wait_gone(box.id));
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate warning";
    e2e::Win w = c.wait_main_window();
    ASSERT_TRUE(w);
    // The plug-in host's own boxes do not follow.
    EXPECT_FALSE(c.wait_dialog(2));
    c.menu(w.id, {"Escape"});
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

}  // namespace
