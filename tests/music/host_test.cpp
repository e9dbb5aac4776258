// The plug-in host against the test plug-ins.
#include "base/functions.h"
#include "engine/message_boxes.h"
#include "music/winamp.h"
#include "plugin_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <dlfcn.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the Winamp plug-in host against small test libraries and compares three things: return
// values, the message boxes recorded by a headless window system, and the calls the plug-ins log.
// A host is taken through loading, then PreparePlugin, which selects an input and an output module
// by file extension, then operations forwarded to those two. Passing false to load_test_plugins
// leaves out the preparing step. The box list and the plug-in log outlive a single host, so tests
// clear them right before the step they measure. Tests with relative file names first create a
// ScopedTempDir, which becomes the working directory.
const char NOT_READY[] = "Plugins not ready. Call PreparePlugins first!";

// Starts each test with a new headless window system and an empty plug-in log, so calls logged by
// an earlier test cannot be counted in the next one. The window system is reached through a plain
// pointer that the fixture does not delete.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ws = install_headless();
        clear_plugin_events();
    }
    // Returns the texts in the order the boxes were shown. Comparing the whole vector therefore
    // checks the number of boxes and their order as well as the wording; an empty vector means the
    // step was silent.
    std::vector<std::string> box_texts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& b : ws->boxes()) texts.push_back(b.text);
        return texts;
    }
    HeadlessWindowSystem* ws = nullptr;
};

// Tells whether the process still has the library mapped, without loading it.
bool library_loaded(const std::string& path) {
    // RTLD_NOLOAD gives a handle only if the library is already resident, but that handle still
    // adds a reference. Without the dlclose below, the check itself would keep the library loaded
    // and later checks would report it as present.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST_F(HostTest, ErrorBoxHasNoOwnerAndAWarningIconAndTheTextIsCutTo1023) {
    Winamp host(&message_box_sink());
    // Longer than the host's error buffer on purpose: of 2000 characters GetErrorStr keeps 1023,
    // while the box must still get all 2000.
    std::string longText(2000, 'x');
    host.Error(longText.c_str());
    EXPECT_EQ(std::string(host.GetErrorStr()), std::string(1023, 'x'));
    ASSERT_EQ(ws->boxes().size(), 1u);
    RecordedBox b = ws->boxes()[0];
    EXPECT_EQ(b.owner, nullptr);
    EXPECT_EQ(b.caption, "WinAMP Error!");
    EXPECT_EQ(b.icon(), unsigned(MB_ICONWARNING));
    EXPECT_EQ(b.buttons(), unsigned(MB_OK));
    EXPECT_EQ(b.text, longText);
}

// The text after the last dot must equal one whole entry, in either case. So "a.sp" fails although
// it begins an entry, "a.spcx" fails although it contains one, and ".spc" matches with nothing
// before the dot.
TEST_F(HostTest, PreparePluginSelectsByWholeExtensionEntries) {
    struct Case {
        const char* name;
        bool match;
    } cases[] = {
        {"a.spc", true},  {"A.SPC", true},   {"x.sp7", true},   {"dir/track.Spc", true},
        {"a.sp", false},  {"a.spcx", false}, {"a", false},      {"a.", false},
        {"music.dir/a", false},  // the extension looked at is "DIR/A"
        {".spc", true},   {"a.spc;sp7", false},
    };
    Winamp host(&message_box_sink());
    load_test_plugins(host, false);
    for (const Case& c : cases) {
        ws->clear_boxes();
        EXPECT_EQ(host.PreparePlugin(c.name, nullptr), c.match ? 1 : 0) << c.name;
        // Failing names follow matching ones on the same host, for example "a.sp" after
        // "dir/track.Spc". The host is ready when that call begins, so 0 here shows that a failed
        // PreparePlugin drops the earlier selection.
        EXPECT_EQ(host.IsReady(), c.match ? 1 : 0) << c.name;
        std::vector<std::string> expected;
        if (!c.match) expected.push_back("Can't find plugin for this file");
        EXPECT_EQ(box_texts(), expected) << c.name;
    }
}

TEST_F(HostTest, PreparePluginSetsUpTheSelectedModules) {
    Winamp host(&message_box_sink());
    load_test_plugins(host);
    ASSERT_NE(host.in, nullptr);
    ASSERT_NE(host.out, nullptr);
    // The input module reaches its output through this pointer, so it must name the output
    // selected with it.
    EXPECT_EQ(host.in->outMod, host.out);
    EXPECT_EQ(host.in->hMainWindow, nullptr);
    EXPECT_NE(host.in->hDllInstance, nullptr);
    EXPECT_NE(host.out->hDllInstance, nullptr);
    EXPECT_NE(host.in->hostMessageBox, nullptr);
    EXPECT_NE(host.out->hostMessageBox, nullptr);
    // These are called through function pointers in the plug-in record; one left unset would crash
    // here instead of returning 0.
    EXPECT_EQ(host.in->SAGetMode(), 0);
    EXPECT_EQ(host.in->VSAGetMode(nullptr, nullptr), 0);
    EXPECT_EQ(host.in->dsp_isactive(), 0);
    EXPECT_EQ(host.in->SetInfo, &Winamp::SetInfo);
    // One Init for loading and preparing together: selecting a module must not initialise it a
    // second time.
    EXPECT_EQ(plugin_calls("in_spcsp7"), std::vector<std::string>{"Init"});
    EXPECT_EQ(plugin_calls("out_rec"), std::vector<std::string>{"Init"});
    EXPECT_TRUE(ws->boxes().empty());
}

// Each row lacks exactly one thing. The first has both modules loaded, so its error can come from
// the null file name alone.
TEST_F(HostTest, PrepareNeedsAFileNameAndBothKindsOfModule) {
    struct Case {
        bool input, output;
        const char* file;
        const char* error;
    } cases[] = {
        {true, true, nullptr, "Need file name"},
        {false, true, "x.spc", "Load input plugin first"},
        {true, false, "x.spc", "Load output plugin first"},
    };
    for (const Case& c : cases) {
        ws->clear_boxes();
        // Built inside the loop so that a module loaded for one row cannot satisfy the next.
        Winamp host(&message_box_sink());
        if (c.input) {
            ASSERT_EQ(host.LoadInputPlugin("in_spcsp7.so", MUSIC_PLUGIN_DIR), 1);
        }
        if (c.output) {
            ASSERT_EQ(host.LoadOutputPlugin("out_rec.so", MUSIC_PLUGIN_DIR), 1);
        }
        EXPECT_EQ(host.PreparePlugin(c.file, nullptr), 0);
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.error});
        EXPECT_STREQ(host.GetErrorStr(), c.error);
    }
}

// Every operation on the selected modules before PreparePlugin: one box, the
// documented result, and no plug-in call.
TEST_F(HostTest, OperationsBeforePrepareShowTheBoxAndLeaveThePluginsAlone) {
    Winamp host(&message_box_sink());
    load_test_plugins(host, false);
    clear_plugin_events();
    // The lambdas bring different return types down to one long: void operations give 0, and
    // descriptions give 0 for null and 1 otherwise. Play is the odd one out with 1, which keeps
    // "not ready" apart from the -1 it returns for a file that cannot be played.
    struct Case {
        const char* name;
        std::function<long()> call;
        long result;
    } cases[] = {
        {"Play", [&] { return long(host.Play("x.spc")); }, 1},
        {"Stop", [&] { host.Stop(); return 0L; }, 0},
        {"Pause", [&] { host.Pause(); return 0L; }, 0},
        {"UnPause", [&] { host.UnPause(); return 0L; }, 0},
        {"IsPaused", [&] { return long(host.IsPaused()); }, 0},
        {"GetLength", [&] { return long(host.GetLength()); }, 0},
        {"GetPosition", [&] { return long(host.GetPosition()); }, 0},
        {"Seek", [&] { host.Seek(10); return 0L; }, 0},
        {"SetVolume", [&] { host.SetVolume(10); return 0L; }, 0},
        {"SetPan", [&] { host.SetPan(10); return 0L; }, 0},
        {"IsPlaying", [&] { return long(host.IsPlaying()); }, 0},
        {"IsOurFile", [&] { return long(host.IsOurFile("x.spc")); }, 0},
        {"IsSeekable", [&] { return long(host.IsSeekable()); }, 0},
        {"InConfig", [&] { host.InConfig(nullptr); return 0L; }, 0},
        {"OutConfig", [&] { host.OutConfig(nullptr); return 0L; }, 0},
        {"GetInModuleDesc", [&] { return long(host.GetInModuleDesc() != nullptr); }, 0},
        {"GetOutModuleDesc", [&] { return long(host.GetOutModuleDesc() != nullptr); }, 0},
    };
    for (const Case& c : cases) {
        ws->clear_boxes();
        EXPECT_EQ(c.call(), c.result) << c.name;
        // No x.spc is created by this test, yet the single box expected for Play is about
        // readiness, so that check has to come before the file is opened.
        EXPECT_EQ(box_texts(), std::vector<std::string>{NOT_READY}) << c.name;
    }
    EXPECT_TRUE(plugin_events().empty());
}

TEST_F(HostTest, OperationsAreForwardedToTheSelectedModules) {
    ScopedTempDir dir;
    // Play opens the file itself before it calls the plug-in, so the file has to exist for the
    // call to get through.
    write_file("x.spc", {'o', 'k'});
    Winamp host(&message_box_sink());
    load_test_plugins(host);
    clear_plugin_events();
    EXPECT_EQ(host.Play("x.spc"), 0);
    // These getters are static: the values belong to the class and are shared by all hosts, not
    // kept per object.
    EXPECT_EQ(Winamp::GetBitrate(), 1024);
    EXPECT_EQ(Winamp::GetRate(), 32);
    EXPECT_EQ(Winamp::GetStereo(), 2);
    EXPECT_EQ(Winamp::GetSynched(), 1);
    host.Pause();
    EXPECT_EQ(host.IsPaused(), 1);
    host.UnPause();
    EXPECT_EQ(host.IsPaused(), 0);
    host.Seek(500);
    host.SetVolume(200);
    host.SetPan(-20);
    EXPECT_EQ(host.GetLength(), 4321);
    EXPECT_EQ(host.GetPosition(), 99);
    EXPECT_EQ(host.IsPlaying(), 1);
    EXPECT_EQ(host.IsOurFile("y.spc"), 1);
    EXPECT_EQ(host.IsSeekable(), 1);
    host.InConfig(nullptr);
    host.OutConfig(nullptr);
    EXPECT_STREQ(host.GetInModuleDesc(), "in_spcsp7 test input");
    EXPECT_STREQ(host.GetOutModuleDesc(), "out_rec test output");
    host.Stop();
    // Seek arrives at the plug-in as SetOutputTime. Queries such as GetLength, GetPosition and
    // IsPlaying are answered without a log entry, so their absence from this list does not mean
    // they were not forwarded.
    EXPECT_EQ(plugin_calls("in_spcsp7"),
              (std::vector<std::string>{"Play(x.spc)", "Pause", "UnPause", "SetOutputTime",
                                        "SetVolume", "SetPan", "IsOurFile(y.spc)", "Config",
                                        "Stop"}));
    EXPECT_EQ(plugin_calls("out_rec"), std::vector<std::string>{"Config"});
    EXPECT_TRUE(ws->boxes().empty());
}

TEST_F(HostTest, SetInfoKeepsValuesPassedAsMinusOne) {
    // Sets all four values first, because they are static and may still hold what an earlier test
    // left. The second call then changes the rate from 2 to 48 and must leave 1, 3 and 4 in place.
    Winamp::SetInfo(1, 2, 3, 4);
    Winamp::SetInfo(-1, 48, -1, -1);
    EXPECT_EQ(Winamp::GetBitrate(), 1);
    EXPECT_EQ(Winamp::GetRate(), 48);
    EXPECT_EQ(Winamp::GetStereo(), 3);
    EXPECT_EQ(Winamp::GetSynched(), 4);
}

TEST_F(HostTest, PlayOfAFileThatDoesNotOpenNeverReachesThePlugin) {
    ScopedTempDir dir;
    // A folder with a matching extension needs its own case: on Linux, fopen for reading succeeds
    // on a directory, so a successful open does not prove there is a file to play.
    mkdir("folder.spc", 0755);
    write_file("refused.spc", {'r', 'e', 'f', 'u', 's', 'e'});
    Winamp host(&message_box_sink());
    load_test_plugins(host);
    clear_plugin_events();
    struct Case {
        const char* file;
        int result;
        bool reaches_plugin;
        bool box;
    } cases[] = {
        {"missing.spc", -1, false, true},
        {"folder.spc", -1, false, true},
        {nullptr, -1, false, true},
        {"refused.spc", -1, true, false},  // the plug-in's own -1
    };
    for (const Case& c : cases) {
        ws->clear_boxes();
        clear_plugin_events();
        // The result is -1 in each row, so it cannot tell a file that did not open from one the
        // plug-in refused. The box and the logged call make the difference: "refused.spc" reaches
        // the plug-in and shows no box.
        EXPECT_EQ(host.Play(c.file), c.result) << (c.file ? c.file : "null");
        EXPECT_EQ(plugin_calls("in_spcsp7").size(), c.reaches_plugin ? 1u : 0u);
        std::vector<std::string> expected;
        if (c.box) expected.push_back("Can't open file.");
        EXPECT_EQ(box_texts(), expected);
    }
}

// Covers three stages of failure for both loaders: the library does not load, it lacks the entry
// point, or its record is unfit. Giving "out_rec.so" to the input loader, and "in_spcsp7.so" to
// the output loader, shows that a working library of the other kind fails at the second stage.
TEST_F(HostTest, LoaderFailuresNameThePath) {
    const std::string dir = MUSIC_PLUGIN_DIR;
    const std::string UNFIT = ": its plug-in record is of another version or lacks functions";
    struct Case {
        bool input;
        const char* name;
        std::string error;
    } cases[] = {
        {true, "in_missing.so", "Can't load " + dir + "/in_missing.so"},
        {true, "in_noentry.so", "Can't get interface with " + dir + "/in_noentry.so"},
        {true, "out_rec.so", "Can't get interface with " + dir + "/out_rec.so"},
        {false, "out_missing.so", "Can't load " + dir + "/out_missing.so"},
        {false, "out_noentry.so", "Can't get interface with " + dir + "/out_noentry.so"},
        {false, "in_spcsp7.so", "Can't get interface with " + dir + "/in_spcsp7.so"},
        // A record of another version, or without a function the host calls,
        // is refused before the host writes into it (another layout once
        // crashed the program) or calls its Init.
        {true, "in_v101.so", "Can't use " + dir + "/in_v101.so" + UNFIT},
        {true, "in_nostop.so", "Can't use " + dir + "/in_nostop.so" + UNFIT},
        {false, "out_v20.so", "Can't use " + dir + "/out_v20.so" + UNFIT},
        {false, "out_noflush.so", "Can't use " + dir + "/out_noflush.so" + UNFIT},
    };
    for (const Case& c : cases) {
        ws->clear_boxes();
        clear_plugin_events();
        Winamp host(&message_box_sink());
        int r = c.input ? host.LoadInputPlugin(c.name, MUSIC_PLUGIN_DIR)
                        : host.LoadOutputPlugin(c.name, MUSIC_PLUGIN_DIR);
        EXPECT_EQ(r, 0) << c.name;
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.error});
        EXPECT_EQ(host.NumInputModules() + host.NumOutputModules(), 0);
        // An empty log means that not even Init was called on a library that was refused.
        EXPECT_TRUE(plugin_events().empty()) << c.name;
    }
    // These three did get as far as being loaded, so refusing them must also release them again.
    for (const char* name : {"in_noentry.so", "in_v101.so", "out_noflush.so"})
        EXPECT_FALSE(library_loaded(test_plugin(name))) << name;
}

// The dynamic loader maps a truncated library's segments past the end of the
// file and the process dies by SIGBUS: such a file is refused first.
TEST_F(HostTest, ATruncatedLibraryIsRefusedBeforeTheLoaderMapsIt) {
    ScopedTempDir dir;
    std::vector<unsigned char> bytes = read_file(test_plugin("in_spcsp7.so"));
    // The cut proves something only if the library is longer than 4096 bytes; for a shorter one,
    // resize would append zeros instead of cutting.
    ASSERT_GT(bytes.size(), 4096u);
    bytes.resize(4096);
    write_file("in_cut.so", bytes);
    Winamp host(&message_box_sink());
    EXPECT_EQ(host.LoadInputPlugin("in_cut.so", nullptr), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Can't load in_cut.so"});
    EXPECT_EQ(host.LoadOutputPlugin("in_cut.so", nullptr), 0);
}

TEST_F(HostTest, ANameWithoutFolderIsTakenFromTheWorkingDirectory) {
    ScopedTempDir dir;
    Winamp host(&message_box_sink());
    // Not found in the working directory, although the system has a library
    // of that name.
    EXPECT_EQ(host.LoadInputPlugin("libc.so.6", nullptr), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Can't load libc.so.6"});
    std::filesystem::copy_file(test_plugin("in_spcsp7.so"), "in_here.so");
    // The same kind of bare name loads once the file is there, so the failure above was about the
    // place and not the form of the name.
    EXPECT_EQ(host.LoadInputPlugin("in_here.so", nullptr), 1);
}

TEST_F(HostTest, AFailedInputLoadLeavesNoInputModule) {
    Winamp host(&message_box_sink());
    load_test_plugins(host);
    clear_plugin_events();
    // The current input module is released before the new one is tried, so a failure does not
    // bring the old one back: it logs Quit, its library is unmapped and the host is no longer
    // ready.
    EXPECT_EQ(host.LoadInputPlugin("in_missing.so", MUSIC_PLUGIN_DIR), 0);
    EXPECT_EQ(host.NumInputModules(), 0);
    EXPECT_EQ(host.IsReady(), 0);
    EXPECT_EQ(plugin_calls("in_spcsp7"), std::vector<std::string>{"Quit"});
    EXPECT_FALSE(library_loaded(test_plugin("in_spcsp7.so")));
}

TEST_F(HostTest, LoadOutputWithoutANameKeepsEverything) {
    Winamp host(&message_box_sink());
    load_test_plugins(host);
    // For an output plug-in a null name is an error, found before the current module is touched.
    // For an input plug-in a null name instead asks for a folder scan.
    EXPECT_EQ(host.LoadOutputPlugin(nullptr, MUSIC_PLUGIN_DIR), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Need plugin name"});
    EXPECT_EQ(host.IsReady(), 1);
    EXPECT_EQ(host.NumOutputModules(), 1);
}

TEST_F(HostTest, ASecondOutputModuleReplacesTheFirst) {
    Winamp host(&message_box_sink());
    load_test_plugins(host);
    clear_plugin_events();
    EXPECT_EQ(host.LoadOutputPlugin("out_rec2.so", MUSIC_PLUGIN_DIR), 1);
    EXPECT_EQ(plugin_calls("out_rec"), std::vector<std::string>{"Quit"});
    EXPECT_EQ(plugin_calls("out_rec2"), std::vector<std::string>{"Init"});
    EXPECT_FALSE(library_loaded(test_plugin("out_rec.so")));
    // The selection pointed into the library just unloaded, so the host must not stay ready.
    // PreparePlugin has to run again before modules are used, and it also links the input to the
    // new output, checked at the end.
    EXPECT_EQ(host.IsReady(), 0);
    EXPECT_EQ(host.NumOutputModules(), 1);
    ASSERT_EQ(host.PreparePlugin("x.spc", nullptr), 1);
    EXPECT_STREQ(host.GetOutModuleDesc(), "out_rec2 test output");
    EXPECT_EQ(host.in->outMod, host.out);
}

TEST_F(HostTest, FolderScans) {
    ScopedTempDir empty;
    write_file("readme.txt", {'x'});
    // The second temporary folder becomes the working directory, so "in_junk.so" lands in it and
    // "readme.txt" stays in the first. Both folders remain until the test ends, and the table
    // names them by path.
    ScopedTempDir junk;
    write_file("in_junk.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    // An empty or absent folder is not an error and shows no box. A library that fails during a
    // scan does show one, naming the file without its folder, unlike a load by name with a folder
    // given.
    struct Case {
        std::string folder;
        int loaded;
        std::vector<std::string> boxes;
        std::vector<std::string> descs;
    } cases[] = {
        {empty.path(), 0, {}, {}},
        {empty.path() + "/no-such-folder", 0, {}, {}},
        {MUSIC_SCAN3_DIR, 2, {}, {"in_a test input", "in_c test input"}},
        {MUSIC_SCANBAD_DIR, 0, {"Can't get interface with in_a.so"}, {}},
        {junk.path(), 0, {"Can't load in_junk.so"}, {}},
    };
    for (const Case& c : cases) {
        ws->clear_boxes();
        Winamp host(&message_box_sink());
        EXPECT_EQ(host.LoadInputPlugin(nullptr, c.folder.c_str()), c.loaded) << c.folder;
        EXPECT_EQ(box_texts(), c.boxes) << c.folder;
        // Stops the test on a wrong count, so the loop below does not ask for a module index that
        // does not exist.
        ASSERT_EQ(host.NumInputModules(), c.loaded);
        for (int i = 0; i < c.loaded; ++i) EXPECT_STREQ(host.GetInModuleDesc(i), c.descs[i].c_str());
    }
    // Without a folder the running program's folder is scanned: the test
    // programs' folder has no input plug-ins.
    ws->clear_boxes();
    Winamp host(&message_box_sink());
    EXPECT_EQ(host.LoadInputPlugin(nullptr, nullptr), 0);
    EXPECT_TRUE(ws->boxes().empty());
}

TEST_F(HostTest, AScannedFolderSelectsByExtensionInIndexOrder) {
    Winamp host(&message_box_sink());
    ASSERT_EQ(host.LoadInputPlugin(nullptr, MUSIC_SCAN3_DIR), 2);
    ASSERT_EQ(host.LoadOutputPlugin("out_rec.so", MUSIC_PLUGIN_DIR), 1);
    ASSERT_EQ(host.PreparePlugin("song.ab", nullptr), 1);
    // The scan put in_a at index 0 and in_c at index 1, so the search has to go on past a module
    // that does not take the extension.
    EXPECT_STREQ(host.GetInModuleDesc(), "in_c test input");
    clear_plugin_events();
    // InfoBox chooses a module by the name it is given, not by the file prepared before, and
    // passes on the plug-in's own result, here 7.
    EXPECT_EQ(host.InfoBox("song.xyz", nullptr), 7);
    EXPECT_EQ(plugin_calls("in_c"), std::vector<std::string>{"InfoBox(song.xyz)"});
}

TEST_F(HostTest, OperationsByIndexCheckTheIndex) {
    Winamp host(&message_box_sink());
    load_test_plugins(host, false);
    clear_plugin_events();
    // One module of each kind is loaded, so 0 is the valid index and -1 and 1 are its nearest
    // wrong neighbours. An explicit -1 is out of bounds and does not stand for the selected
    // module; leaving the index out does that, and gives the "not ready" box instead.
    struct Case {
        const char* name;
        std::function<bool()> call;  // true when the result is non-null
        bool valid;
    } cases[] = {
        {"InConfig(-1)", [&] { host.InConfig(nullptr, -1); return false; }, false},
        {"InConfig(1)", [&] { host.InConfig(nullptr, 1); return false; }, false},
        {"OutConfig(-1)", [&] { host.OutConfig(nullptr, -1); return false; }, false},
        {"OutConfig(1)", [&] { host.OutConfig(nullptr, 1); return false; }, false},
        {"GetInModuleDesc(-1)", [&] { return host.GetInModuleDesc(-1) != nullptr; }, false},
        {"GetInModuleDesc(1)", [&] { return host.GetInModuleDesc(1) != nullptr; }, false},
        {"GetOutModuleDesc(-1)", [&] { return host.GetOutModuleDesc(-1) != nullptr; }, false},
        {"GetOutModuleDesc(1)", [&] { return host.GetOutModuleDesc(1) != nullptr; }, false},
        {"GetInModuleDesc(0)", [&] { return host.GetInModuleDesc(0) != nullptr; }, true},
        {"GetOutModuleDesc(0)", [&] { return host.GetOutModuleDesc(0) != nullptr; }, true},
    };
    for (const Case& c : cases) {
        ws->clear_boxes();
        EXPECT_EQ(c.call(), c.valid) << c.name;
        std::vector<std::string> expected;
        if (!c.valid) expected.push_back("pluginIndex out of bounds");
        EXPECT_EQ(box_texts(), expected) << c.name;
    }
    // InConfig and OutConfig return nothing, so their valid index is checked here through the log
    // rather than in the table.
    host.InConfig(nullptr, 0);
    host.OutConfig(nullptr, 0);
    EXPECT_EQ(plugin_calls("in_spcsp7"), std::vector<std::string>{"Config"});
    EXPECT_EQ(plugin_calls("out_rec"), std::vector<std::string>{"Config"});
    EXPECT_EQ(host.IsReady(), 0);  // checked by index, not by readiness
}

TEST_F(HostTest, InfoBoxAndFileInfoPickAModuleByExtension) {
    Winamp empty(&message_box_sink());
    EXPECT_EQ(empty.InfoBox("a.spc", nullptr), 0);
    // Filled with old values so the checks below can tell that a failed GetFileInfo empties the
    // title and zeroes the length instead of leaving them alone.
    char title[GETFILEINFO_TITLE_LENGTH] = "stale";
    int length = 5;
    EXPECT_EQ(empty.GetFileInfo("a.spc", title, &length), 0);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Load input plugin first", "Load input plugin first"}));
    EXPECT_STREQ(title, "");
    EXPECT_EQ(length, 0);

    Winamp host(&message_box_sink());
    load_test_plugins(host, false);
    ws->clear_boxes();
    // The file being played, while not ready: empty, silently.
    strcpy(title, "stale");
    length = 5;
    // For GetFileInfo an empty or null name means the current file, so it is no error here.
    // InfoBox has no such meaning for null and answers "Need file name" below.
    EXPECT_EQ(host.GetFileInfo("", title, &length), 0);
    EXPECT_EQ(host.GetFileInfo(nullptr, title, &length), 0);
    EXPECT_STREQ(title, "");
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(ws->boxes().empty());

    EXPECT_EQ(host.InfoBox(nullptr, nullptr), 0);
    EXPECT_EQ(host.InfoBox("a.mp3", nullptr), 0);
    strcpy(title, "stale");
    EXPECT_EQ(host.GetFileInfo("a.mp3", title, &length), 0);
    EXPECT_STREQ(title, "");
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Need file name", "Can't find plugin for this file.",
                                                     "Can't find plugin for this file."}));

    clear_plugin_events();
    // The host has still not been prepared: a call that names a file needs loaded input modules
    // but no selection.
    EXPECT_EQ(host.InfoBox("a.sp7", nullptr), 7);
    EXPECT_EQ(host.GetFileInfo("a.spc", title, &length), 1);
    EXPECT_STREQ(title, "title of a.spc");
    EXPECT_EQ(length, 1234);
    ASSERT_EQ(host.PreparePlugin("x.spc", nullptr), 1);
    // With a module selected, the request goes through and is logged without a name. The result is
    // the plug-in's 0 even though the title is filled in, so 0 alone does not mean that nothing
    // was found.
    EXPECT_EQ(host.GetFileInfo("", title, &length), 0);
    EXPECT_STREQ(title, "title of current");
    EXPECT_EQ(plugin_calls("in_spcsp7"),
              (std::vector<std::string>{"InfoBox(a.sp7)", "GetFileInfo(a.spc)", "GetFileInfo"}));
}

TEST_F(HostTest, DestructionStopsTheInputBeforeItsOutputIsUnloaded) {
    {
        // The inner block ends the host's life before the log is read. The log is cleared last
        // inside it, so what follows comes from the destructor.
        Winamp host(&message_box_sink());
        load_test_plugins(host);
        clear_plugin_events();
    }
    std::vector<std::string> order;
    for (const PluginEvent& e : plugin_events()) order.push_back(e.who + ":" + e.what);
    // The input uses the output through outMod, so it has to be stopped while the output is still
    // loaded. After that the output quits first and the input second.
    EXPECT_EQ(order, (std::vector<std::string>{"in_spcsp7:Stop", "out_rec:Quit", "in_spcsp7:Quit"}));
    EXPECT_FALSE(library_loaded(test_plugin("in_spcsp7.so")));
    EXPECT_FALSE(library_loaded(test_plugin("out_rec.so")));
}

}  // namespace

namespace {

TEST(HostPathTest, APathThatDoesNotFitIsNotLoadedUnderACutName) {
    HeadlessWindowSystem* ws = install_headless();
    Winamp host(&message_box_sink());
    // 300 characters are too long for the host's path handling. Loading a shortened name could
    // pick up a different file, so both loaders must fail.
    std::string name(300, 'n');
    EXPECT_EQ(host.LoadOutputPlugin(name.c_str(), MUSIC_PLUGIN_DIR), 0);
    EXPECT_EQ(host.LoadInputPlugin(name.c_str(), nullptr), 0);
    std::vector<RecordedBox> boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const RecordedBox& b : boxes) {
        // The message is cut too: "Can't load " takes 11 of the 259 characters, which leaves 248
        // of the path.
        EXPECT_EQ(b.text.size(), 259u);
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test.
        EXPECT_EQ(b.text.rfind("Can't load ", 0), 0u);
    }
}

}  // namespace

namespace {

// A plug-in folder "PlugIns" in the working directory holding a copy of a
// test input plug-in, with the owners and modes given.
void make_plugin_folder(uid_t folder_owner, mode_t folder_mode, uid_t file_owner, mode_t file_mode) {
    ASSERT_EQ(mkdir("PlugIns", 0755), 0);
    std::filesystem::copy_file(test_plugin("in_spcsp7.so"), "PlugIns/in_snes.so");
    ASSERT_EQ(chown("PlugIns/in_snes.so", file_owner, file_owner), 0);
    ASSERT_EQ(chmod("PlugIns/in_snes.so", file_mode), 0);
    ASSERT_EQ(chown("PlugIns", folder_owner, folder_owner), 0);
    // Set explicitly because the mode given to mkdir is reduced by the umask: with 022, a folder
    // made as 0777 would come out as 0755.
    ASSERT_EQ(chmod("PlugIns", folder_mode), 0);
}

}  // namespace

// A plug-in runs with the user's rights: one that another user could have
// put in place or changed is refused with one box saying why, and nothing of
// it is run. The tests run as root; 65534 is the other user.
TEST_F(HostTest, PlugInsThatOthersCouldChangeAreRefused) {
    const uid_t other = 65534;
    // Each row after the first changes one property of an accepted set-up, so the reason in the
    // box has a single cause. The sticky bit does not help a folder: it keeps others from removing
    // files they do not own, but not from adding new ones.
    const struct Case {
        const char* name;
        uid_t folder_owner;
        mode_t folder_mode;
        uid_t file_owner;
        mode_t file_mode;
        const char* why;  // nullptr: loaded
    } cases[] = {
        {"root's own", 0, 0755, 0, 0755, nullptr},
        {"file of another user", 0, 0755, other, 0755, "it belongs to another user (user id 65534)"},
        {"file writable by its group", 0, 0755, 0, 0775, "it may be written by its group"},
        {"file writable by all", 0, 0755, 0, 0757, "it may be written by every user"},
        {"folder of another user", other, 0755, 0, 0755,
         "its folder \"PlugIns\" belongs to another user (user id 65534)"},
        {"folder writable by all", 0, 0777, 0, 0755, "its folder \"PlugIns\" may be written by every user"},
        {"sticky folder writable by all", 0, 01777, 0, 0755, "its folder \"PlugIns\" may be written by every user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        make_plugin_folder(c.folder_owner, c.folder_mode, c.file_owner, c.file_mode);
        clear_plugin_events();
        ws->clear_boxes();
        Winamp host(&message_box_sink());
        EXPECT_EQ(host.LoadInputPlugin("PlugIns/in_snes.so", nullptr), c.why ? 0 : 1);
        // LoadInputPlugin returns 0 for any failure; this flag sets a refusal over ownership,
        // modes or links apart from the others.
        EXPECT_EQ(host.LoadWasRefused(), c.why != nullptr);
        if (!c.why) {
            EXPECT_TRUE(ws->boxes().empty());
            continue;
        }
        ASSERT_EQ(ws->boxes().size(), 1u);
        EXPECT_EQ(ws->boxes()[0].caption, "WinAMP Error!");
        EXPECT_EQ(box_texts()[0], "The plug-in \"PlugIns/in_snes.so\" is not loaded, because " + std::string(c.why) +
                                      ".\nA plug-in runs with your rights, so it and its folder must belong to you "
                                      "or to the system and be writable by no one else.\nVANTOR runs on without "
                                      "music.");
        EXPECT_TRUE(plugin_events().empty()) << "the refused plug-in ran";
    }
}

// Links: a folder reached through a link is checked as the folder it leads
// to; a link in place of the library itself is refused, since the folder it
// leads into is not checked.
TEST_F(HostTest, LinksToPlugInsAndTheirFolders) {
    ScopedTempDir dir;
    ASSERT_EQ(mkdir("open", 0777), 0);
    ASSERT_EQ(chmod("open", 0777), 0);
    std::filesystem::copy_file(test_plugin("in_spcsp7.so"), "open/in_snes.so");
    // The load below uses the name "PlugIns", and the message repeats that name, but the mode that
    // counts is the 0777 of "open" behind it.
    ASSERT_EQ(symlink("open", "PlugIns"), 0);
    ASSERT_EQ(mkdir("closed", 0755), 0);
    // A relative link is resolved from the folder that holds it, so from "closed" the "../open"
    // part leads to the folder next to it. "closed" itself is 0755, which leaves the link as the
    // one reason to refuse.
    ASSERT_EQ(symlink("../open/in_snes.so", "closed/in_snes.so"), 0);
    Winamp host(&message_box_sink());
    EXPECT_EQ(host.LoadInputPlugin("PlugIns/in_snes.so", nullptr), 0);
    EXPECT_EQ(host.LoadInputPlugin("closed/in_snes.so", nullptr), 0);
    const std::vector<std::string> texts = box_texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("because its folder \"PlugIns\" may be written by every user"), std::string::npos)
        << texts[0];
    EXPECT_NE(texts[1].find("because it is a link, which may lead to a file that others control"), std::string::npos)
        << texts[1];
}

// As the other user, the user's own plug-in in the user's own folder loads,
// and so does root's; the library loaded is the one checked.
TEST_F(HostTest, TheUsersOwnPlugInLoads) {
    ScopedTempDir dir;
    // The child gives up root and must still be able to enter the temporary folder to reach
    // "PlugIns".
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    for (const uid_t file_owner : {uid_t(65534), uid_t(0)}) {
        SCOPED_TRACE(file_owner);
        // make_plugin_folder expects that "PlugIns" does not exist yet, so the one from the
        // previous round has to go.
        std::filesystem::remove_all("PlugIns");
        make_plugin_folder(65534, 0755, file_owner, 0755);
        // Output still buffered at the fork would be copied into the child and could then be
        // written twice.
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group has to change first: once the user id is no longer root, the process may
            // not switch its group. Code 3 marks a failed switch, apart from 1 for a failed load.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            Winamp host(&message_box_sink());
            // A failed EXPECT in the child would not reach the parent, so the outcome travels as
            // the exit code. _exit also skips destructors, so the child does not remove the
            // temporary folder the parent still uses.
            _exit(host.LoadInputPlugin("PlugIns/in_snes.so", nullptr) == 1 && ws->boxes().empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WIFEXITED comes first because the exit code has meaning only if the child was not ended
        // by a signal. The number printed is the raw status: on Linux, exit code 1 appears as 256
        // and 3 as 768.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}
