// Music selection and control, and the start-up of the plug-in host, over the
// test plug-ins.
#include "base/variables.h"
#include "base/functions.h"
#include "music/music.h"
#include "music/winamp.h"
#include "plugin_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class MusicControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ws = install_headless();
        clear_plugin_events();
    }
    void TearDown() override {
        delete SNESAMP;
        SNESAMP = nullptr;
    }
    HeadlessWindowSystem* ws = nullptr;
};

void make_file(const std::string& path, std::vector<unsigned char> content = {'o', 'k'}) {
    std::string folder;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        folder = path.substr(0, slash);
        mkdir(folder.c_str(), 0755);
    }
    write_file(path, content);
}

TEST_F(MusicControlTest, TheLevelsGroupAndTrackNameTheFile) {
    struct Case {
        int typ, num;
        const char* path;
    } cases[] = {
        {0, 0, "Resources/Music/Special/00.SPC"},
        {1, 10, "Resources/Music/DKC/0A.SPC"},
        {2, 0x42, "Resources/Music/DKC2/42.SPC"},
        {3, 127, "Resources/Music/DKC3/7F.SPC"},
        {5, 1, "Resources/Music/01.SPC"},
        {-1, 2, "Resources/Music/02.SPC"},
        {1, 0x1FF, "Resources/Music/DKC/FF.SPC"},
    };
    ScopedTempDir dir;
    SNESAMP = new Winamp(&message_box_sink());
    load_test_plugins(*SNESAMP);
    for (const Case& c : cases) {
        make_file(c.path);
        clear_plugin_events();
        show_notices(play_music(c.typ, c.num));
        EXPECT_EQ(plugin_calls("in_spcsp7"), std::vector<std::string>{std::string("Play(") + c.path + ")"});
    }
    EXPECT_TRUE(ws->boxes().empty());
}

// Every level entry without its SPC file once raised two boxes naming no
// file. Now the first missing file of the run gives one box that names it and
// says where SPC files go; later entries stay silent. A file the plug-in
// refuses still has its own box.
TEST_F(MusicControlTest, MissingFilesGiveOneBoxPerRunAndAPluginRefusalItsOwn) {
    ScopedTempDir dir;
    make_file("Resources/Music/DKC/01.SPC", {'r', 'e', 'f', 'u', 's', 'e'});
    MAIN_WINDOW_HANDLE = reinterpret_cast<HWND>(0x1234);
    SNESAMP = new Winamp(&message_box_sink());
    load_test_plugins(*SNESAMP);
    clear_plugin_events();
    missing_music_reported = false;

    const struct {
        int typ, num;
        size_t boxes;
    } entries[] = {{1, 0, 1}, {1, 0, 0}, {3, 0x7F, 0}, {0, 2, 0}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.num);
        ws->clear_boxes();
        show_notices(play_music(e.typ, e.num));
        ASSERT_EQ(ws->boxes().size(), e.boxes);
        EXPECT_TRUE(plugin_calls("in_spcsp7").empty());
    }
    show_notices(play_music(1, 0));
    ws->clear_boxes();
    missing_music_reported = false;
    show_notices(play_music(1, 0));
    ASSERT_EQ(ws->boxes().size(), 1u);
    const RecordedBox box = ws->boxes()[0];
    EXPECT_EQ(box.caption, "WinAMP Error");
    EXPECT_EQ(box.owner, MAIN_WINDOW_HANDLE);
    EXPECT_EQ(box.icon(), unsigned(MB_ICONERROR));
    EXPECT_EQ(box.buttons(), unsigned(MB_OK));
    EXPECT_NE(box.text.find("\"Resources/Music/DKC/00.SPC\" was not found"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Resources/Music where VANTOR runs"), std::string::npos) << box.text;

    ws->clear_boxes();
    show_notices(play_music(1, 1));
    ASSERT_EQ(ws->boxes().size(), 1u);
    EXPECT_EQ(ws->boxes()[0].text, "File not found. Music will not play.");
    MAIN_WINDOW_HANDLE = nullptr;
}

TEST_F(MusicControlTest, RequestsAreForwardedEvenWhenNothingPlays) {
    SNESAMP = new Winamp(&message_box_sink());
    load_test_plugins(*SNESAMP);
    clear_plugin_events();
    pause_music();
    unpause_music();
    stop_music();
    stop_music();
    EXPECT_EQ(plugin_calls("in_spcsp7"), (std::vector<std::string>{"Pause", "UnPause", "Stop", "Stop"}));
    EXPECT_TRUE(ws->boxes().empty());
}

TEST_F(MusicControlTest, WithoutAHostNothingHappensAndAnUnpreparedHostShowsOneBoxEach) {
    ScopedTempDir dir;
    show_notices(play_music(1, 0));
    pause_music();
    unpause_music();
    stop_music();
    EXPECT_TRUE(ws->boxes().empty());

    SNESAMP = new Winamp(&message_box_sink());
    load_test_plugins(*SNESAMP, false);
    show_notices(play_music(1, 0));
    pause_music();
    unpause_music();
    stop_music();
    std::vector<RecordedBox> boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const RecordedBox& b : boxes) EXPECT_EQ(b.text, "Plugins not ready. Call PreparePlugins first!");
}

// Start-up: each failing step shows the host's box, then its own, and leaves
// no host; the program runs on.
TEST_F(MusicControlTest, StartupFailuresLeaveNoHost) {
    struct Case {
        const char* in_lib;   // installed as PlugIns/in_snes.so, or none
        const char* out_lib;  // installed as PlugIns/out_wave.so, or none
        std::vector<std::string> boxes;
    } cases[] = {
        {nullptr, nullptr,
         {"Can't load PlugIns/in_snes.so", "Can't load input plugin! Program should exit abruptly."}},
        {"in_noentry.so", nullptr,
         {"Can't get interface with PlugIns/in_snes.so",
          "Can't load input plugin! Program should exit abruptly."}},
        {"in_spcsp7.so", nullptr,
         {"Can't load PlugIns/out_wave.so", "Can't load output plugin! Program should exit abruptly."}},
        {"in_xyz.so", "out_rec.so",
         {"Can't find plugin for this file",
          "Can't get adequately plugin for this file type! Program should exit abruptly."}},
    };
    MAIN_WINDOW_HANDLE = reinterpret_cast<HWND>(0x1234);
    for (const Case& c : cases) {
        ScopedTempDir dir;
        mkdir("PlugIns", 0755);
        if (c.in_lib) std::filesystem::copy_file(test_plugin(c.in_lib), "PlugIns/in_snes.so");
        if (c.out_lib) std::filesystem::copy_file(test_plugin(c.out_lib), "PlugIns/out_wave.so");
        ws->clear_boxes();
        show_notices(init_music_host(&message_box_sink()));
        EXPECT_EQ(SNESAMP, nullptr);
        std::vector<RecordedBox> boxes = ws->boxes();
        ASSERT_EQ(boxes.size(), c.boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].text, c.boxes[i]);
        EXPECT_EQ(boxes.back().caption, "WinAMP Error");
        EXPECT_EQ(boxes.back().owner, MAIN_WINDOW_HANDLE);
        EXPECT_EQ(boxes.back().icon(), unsigned(MB_ICONERROR));
        show_notices(play_music(1, 0));  // runs on, silently
        EXPECT_EQ(ws->boxes().size(), c.boxes.size());
    }
    MAIN_WINDOW_HANDLE = nullptr;
}

TEST_F(MusicControlTest, StartupPreparesTheHostForSpcFiles) {
    ScopedTempDir dir;
    mkdir("PlugIns", 0755);
    std::filesystem::copy_file(test_plugin("in_spcsp7.so"), "PlugIns/in_snes.so");
    std::filesystem::copy_file(test_plugin("out_rec.so"), "PlugIns/out_wave.so");
    show_notices(init_music_host(&message_box_sink()));
    ASSERT_NE(SNESAMP, nullptr);
    EXPECT_EQ(SNESAMP->IsReady(), 1);
    EXPECT_TRUE(ws->boxes().empty());
}

}  // namespace
