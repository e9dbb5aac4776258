// Music selection and control, and the start-up of the plug-in host, over the
// test plug-ins.
#include "base/variables.h"
#include "base/functions.h"
#include "engine/message_boxes.h"
#include "music/music.h"
#include "music/winamp.h"
#include "plugin_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives music selection, pause, stop and host start-up against test plug-ins that log their
// calls, then compares that log and the recorded message boxes with exact expected lists. The code
// under test works through globals: SNESAMP holds the host, MAIN_WINDOW_HANDLE is the owner given
// to boxes, and missing_music_reported silences repeated reports of missing files. The fixture
// installs a headless window system and empties the log before a test, and deletes the host
// afterwards, so a test may leave one in SNESAMP. The other two globals are not reset here, so
// tests that depend on them set them themselves.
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

// Cuts the path at each slash to create the parents from the outside in:
// "Resources/Music/DKC/0A.SPC" makes Resources, Resources/Music, then Resources/Music/DKC. The
// result of mkdir is ignored, so folders left by an earlier call do no harm.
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
// file, and a file the plug-in refused gave "File not found" on every entry.
// Now play_music shows no box: it returns the notices the level player
// shows once the level is up. The first missing file of the run is named with
// where SPC files go, later missing ones are not; a file the plug-in refuses
// is named as found but not playable, once per file.
TEST_F(MusicControlTest, EachMusicProblemIsNamedOncePerRun) {
    ScopedTempDir dir;
    make_file("Resources/Music/DKC/01.SPC", {'r', 'e', 'f', 'u', 's', 'e'});
    for (const char* f : {"Resources/Music/DKC/02.SPC", "Resources/Music/DKC/04.SPC"})
        make_file(f, {'r', 'e', 'f', 'u', 's', 'e'});
    MAIN_WINDOW_HANDLE = reinterpret_cast<HWND>(0x1234);
    SNESAMP = new Winamp(&message_box_sink());
    load_test_plugins(*SNESAMP);
    clear_plugin_events();
    missing_music_reported = false;

    const struct {
        int num;
        const char* names;  // in the text returned; null: nothing returned
        const char* says;
    } entries[] = {
        {0, "\"Resources/Music/DKC/00.SPC\" was not found", "Resources/Music where VANTOR runs"},
        {0, nullptr, nullptr},
        {0x7F, nullptr, nullptr},
        {1, "\"Resources/Music/DKC/01.SPC\" was found but could not be played", "plays without music"},
        {1, nullptr, nullptr},
        {2, "\"Resources/Music/DKC/02.SPC\" was found but could not be played", "not reported again"},
        {1, nullptr, nullptr},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.num);
        const Notices notes = play_music(1, e.num);
        if (!e.names) {
            EXPECT_TRUE(notes.empty());
            continue;
        }
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].text.find(e.names), std::string::npos) << notes[0].text;
        EXPECT_NE(notes[0].text.find(e.says), std::string::npos) << notes[0].text;
    }
    EXPECT_TRUE(ws->boxes().empty());
    show_notices(play_music(1, 4));  // a box as the level player shows it
    ASSERT_EQ(ws->boxes().size(), 1u);
    const RecordedBox box = ws->boxes()[0];
    EXPECT_NE(box.text.find("\"Resources/Music/DKC/04.SPC\" was found"), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, "WinAMP Error");
    EXPECT_EQ(box.owner, MAIN_WINDOW_HANDLE);
    EXPECT_EQ(box.icon(), unsigned(MB_ICONERROR));
    EXPECT_EQ(box.buttons(), unsigned(MB_OK));
    MAIN_WINDOW_HANDLE = nullptr;
}

// A file without read permission is reported as unreadable, not as missing
// (in a child switched to user nobody: root reads every file).
TEST_F(MusicControlTest, AnUnreadableFileIsNamedAsUnreadable) {
    ScopedTempDir dir;
    make_file("Resources/Music/DKC/03.SPC");
    ASSERT_EQ(chmod("Resources/Music/DKC/03.SPC", 0), 0);
    for (const char* d : {".", "Resources", "Resources/Music", "Resources/Music/DKC"}) chmod(d, 0755);
    SNESAMP = new Winamp(&message_box_sink());
    load_test_plugins(*SNESAMP);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
        const Notices notes = play_music(1, 3);
        const bool named =
            notes.size() == 1 &&
            notes[0].text.find("\"Resources/Music/DKC/03.SPC\" cannot be read (Permission denied)") != std::string::npos;
        _exit(named && play_music(1, 3).empty() && !missing_music_reported ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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

// Start-up: each failing step gives one box that names the plug-in and says
// that VANTOR runs on without music (the host's box was once followed by a
// second one saying the program would exit, which it did not), and leaves no
// host; the program runs on.
TEST_F(MusicControlTest, StartupFailuresGiveOneBoxAndLeaveNoHost) {
    const std::string RUNS_ON = ".\nVANTOR runs on without music.";
    struct Case {
        const char* in_lib;   // installed as PlugIns/in_snes.so, or none
        const char* out_lib;  // installed as PlugIns/out_wave.so, or none
        std::string box;
    } cases[] = {
        {nullptr, nullptr, "Can't load PlugIns/in_snes.so" + RUNS_ON},
        {"in_noentry.so", nullptr, "Can't get interface with PlugIns/in_snes.so" + RUNS_ON},
        {"in_v101.so", "out_rec.so",
         "Can't use PlugIns/in_snes.so: its plug-in record is of another version or lacks functions" + RUNS_ON},
        {"in_spcsp7.so", nullptr, "Can't load PlugIns/out_wave.so" + RUNS_ON},
        {"in_xyz.so", "out_rec.so", "PlugIns/in_snes.so does not play SPC files" + RUNS_ON},
    };
    MAIN_WINDOW_HANDLE = reinterpret_cast<HWND>(0x1234);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        ScopedTempDir dir;
        mkdir("PlugIns", 0755);
        if (c.in_lib) std::filesystem::copy_file(test_plugin(c.in_lib), "PlugIns/in_snes.so");
        if (c.out_lib) std::filesystem::copy_file(test_plugin(c.out_lib), "PlugIns/out_wave.so");
        ws->clear_boxes();
        show_notices(init_music_host(&message_box_sink()));
        EXPECT_EQ(SNESAMP, nullptr);
        std::vector<RecordedBox> boxes = ws->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(boxes[0].caption, "WinAMP Error");
        EXPECT_EQ(boxes[0].owner, MAIN_WINDOW_HANDLE);
        EXPECT_EQ(boxes[0].icon(), unsigned(MB_ICONERROR));
        show_notices(play_music(1, 0));  // runs on, silently
        EXPECT_EQ(ws->boxes().size(), 1u);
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
