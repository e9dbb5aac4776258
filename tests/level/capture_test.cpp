// Where screenshots and clips go and what they are called.
#include "level/capture.h"

#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Sets an environment variable for one scope (unset when `value` is null).
class ScopedEnv {
public:
    // The old value is copied into a string before the change, because setenv and unsetenv may
    // invalidate the pointer that getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // had_ keeps a variable that was unset apart from one that was set but empty, so the former is
    // removed again and not left as an empty string.
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

TEST(Capture, ThePicturesFolder) {
    ScopedTempDir dir;
    const std::string home = std::filesystem::current_path().string();
    std::filesystem::create_directories(home + "/.config");
    std::filesystem::create_directories(home + "/elsewhere");
    // A missing file, a missing entry and a relative path all fall back to Pictures under the home
    // folder. The "absolute" case also has a comment line, leading spaces and a carriage return at
    // the line's end, none of which may reach the result.
    const struct {
        const char* what;
        const char* dirs;        // ~/.config/user-dirs.dirs, null: none
        const char* other_dirs;  // $XDG_CONFIG_HOME/user-dirs.dirs, null: XDG_CONFIG_HOME unset
        std::string want;
    } cases[] = {
        {"no file", nullptr, nullptr, home + "/Pictures"},
        {"named with $HOME", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", nullptr,
         home + "/Bilder"},
        {"absolute", "# comment\n  XDG_PICTURES_DIR=\"/srv/shots\"\r\n", nullptr, "/srv/shots"},
        {"not named", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", nullptr, home + "/Pictures"},
        {"relative is no folder", "XDG_PICTURES_DIR=\"shots\"\n", nullptr, home + "/Pictures"},
        {"XDG_CONFIG_HOME first", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n",
         home + "/Fotos"},
    };
    ScopedEnv h("HOME", home.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed first, since one left by the case before would answer for a case
        // that has none.
        std::filesystem::remove(home + "/.config/user-dirs.dirs");
        std::filesystem::remove(home + "/elsewhere/user-dirs.dirs");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before pictures_folder reads it.
        if (c.dirs) std::ofstream(home + "/.config/user-dirs.dirs") << c.dirs;
        if (c.other_dirs) std::ofstream(home + "/elsewhere/user-dirs.dirs") << c.other_dirs;
        // Set anew in each round and put back at its end. With null the variable is unset, so a
        // value from the surrounding environment cannot steer the case.
        ScopedEnv x("XDG_CONFIG_HOME", c.other_dirs ? (home + "/elsewhere").c_str() : nullptr);
        EXPECT_EQ(pictures_folder(), c.want);
    }
}

TEST(Capture, FileNamesCarryTheLevelAndTheTime) {
    ScopedEnv tz("TZ", "UTC");
    // The C library keeps its own copy of the time zone, and tzset makes it take up the new TZ
    // before the time is formatted.
    tzset();
    const std::time_t when = 1797689002;  // 2026-12-19 14:03:22 UTC
    // The level number is two upper-case hex digits, so 1 becomes 01. A slash in the name turns
    // into a dash, as it would otherwise split the path, and an empty name leaves no double space.
    EXPECT_EQ(capture_file_name(0x16, "Fernway Trail", when, "png"), "VANTOR 16 Fernway Trail 2026-12-19 14-03-22.png");
    EXPECT_EQ(capture_file_name(0xE0, "Up/Down", when, "gif"), "VANTOR E0 Up-Down 2026-12-19 14-03-22.gif");
    EXPECT_EQ(capture_file_name(1, "", when, "gif"), "VANTOR 01 2026-12-19 14-03-22.gif");
}

// A pictures folder whose VANTOR folder cannot be made: one box for the
// picture and one for the clip, and no clip records. A clip that runs on
// stops by itself after 60 seconds of ticks.
TEST(Capture, AnUnwritableFolderGivesOneBoxAndAClipStopsAfterAMinute) {
    start_allegro_for_tests();
    ScopedTempDir dir;
    const std::string home = std::filesystem::current_path().string();
    ScopedEnv h("HOME", home.c_str());
    ScopedEnv x("XDG_CONFIG_HOME", nullptr);
    std::filesystem::create_directories(home + "/Pictures");
    // A plain file of that name blocks the folder even for root, whom permission bits would not
    // stop.
    std::ofstream(home + "/Pictures/VANTOR") << "a file where the folder would be";
    BITMAP* picture = create_bitmap_ex(32, 256, 256);
    clear_to_color(picture, makecol32(10, 20, 30));
    {
        LevelCapture capture;
        capture.set_level(0x16, "Fernway Trail");
        // take_picture gets no bitmap of its own; the picture comes with the next call of frame,
        // so the order of these two matters.
        capture.take_picture();
        capture.frame(picture);
        capture.toggle_clip();
        EXPECT_FALSE(capture.recording());
        const Notices notes = capture.take_notices();
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].caption, "Screenshot");
        EXPECT_EQ(notes[1].caption, "Clip");
        EXPECT_NE(notes[0].text.find(home + "/Pictures/VANTOR"), std::string::npos) << notes[0].text;
        // take_notices hands the messages over and empties the list, so a caller that polls it
        // shows each message once.
        EXPECT_TRUE(capture.take_notices().empty());
    }
    std::filesystem::remove(home + "/Pictures/VANTOR");
    {
        LevelCapture capture;
        capture.set_level(0x16, "Fernway Trail");
        capture.toggle_clip();
        ASSERT_TRUE(capture.recording());
        capture.frame(picture);
        // The loop stops one tick short of the limit, where the clip must still run, and the
        // single tick after it must end it. Only one frame was given, so the limit counts ticks
        // and not frames.
        for (int t = 1; t < CLIP_MAX_TICKS; ++t) capture.tick();
        EXPECT_TRUE(capture.recording());
        capture.tick();
        EXPECT_FALSE(capture.recording()) << "still recording after a minute";
    }  // the file is finished here
    EXPECT_TRUE(std::filesystem::is_directory(home + "/Pictures/VANTOR"));
    int gifs = 0;
    // The size test keeps a file that was only created, with no picture data in it, from counting
    // as a clip.
    for (const auto& e : std::filesystem::directory_iterator(home + "/Pictures/VANTOR"))
        gifs += e.path().extension() == ".gif" && std::filesystem::file_size(e.path()) > 100;
    EXPECT_EQ(gifs, 1);
    destroy_bitmap(picture);
}

}  // namespace
