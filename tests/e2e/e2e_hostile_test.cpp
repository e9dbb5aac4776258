// Inputs that once made a VANTOR program hang, crash, leak or flood the user
// with boxes, one row each: the input is put in place in a fresh run folder
// and the program that reads it is run as a user would run it. Every row must
// end by itself within its deadline, with a clear message or a refusal, and
// without a signal or a sanitizer report (in the sanitized build a leak makes
// the program's exit fail as well).
//
// The inputs are in tests/e2e/hostile/; a row's `waiting` names a mend that
// is not in the tree yet, and such a row is skipped (VANTOR_HOSTILE_WAITING=1
// runs it all the same, to see it fail before its mend and pass after).
#include "harness.h"
#include "level_fixture.h"

#include "platform/allegro_linux.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Which program reads the input.
enum class Runner {
    Render,   // vantor-render draws Resources/Levels/16.CDL (or `level`) over small fixture resources
    Import,   // vantor-import imports a fixture ROM image
    Program,  // the engine program under Xvfb: every box answered, then Esc
    Player,   // the same, with AutoRun, playing level 16 of the fixture resources
};

// One file put into the run folder: a file of tests/e2e/hostile/, or, with
// `cut` >= 0, the first `cut` bytes of the installed file of that name; FIFO
// for a FIFO that no one writes (opening it to read waits for a writer);
// CHMOD to give the file or folder of the run folder the mode `cut`.
const char* const FIFO = "<fifo>";
const char* const CHMOD = "<chmod>";
struct Placement {
    const char* from;
    const char* to;
    long cut = -1;
};

struct Hostile {
    const char* name;
    std::vector<Placement> placed;
    Runner runner;
    std::vector<int> exits;       // exit codes of a clear ending
    const char* must_say;         // text the output or a box title holds ("" for none)
    const char* at_most_once;     // text that may stand in the output once at most ("" for none)
    const char* must_exist;       // a file of the run folder afterwards ("" for none)
    const char* level = "";       // Render: the level drawn ("" for Resources/Levels/16.CDL)
    const char* waiting = nullptr;
    const char* args = "";        // Render, Import: the arguments instead of the level and picture,
                                  // or the fixture image and --yes
};

const Hostile CASES[] = {
    {"ConfigurationBinaryProgram",
     {{"Configuration_hang_min.INI", "Configuration.INI"}},
     Runner::Program, {0}, "", "", "Configuration.INI.bad"},
    {"ConfigurationBinaryImport",
     {{"Configuration_hang_min.INI", "Configuration.INI"}},
     Runner::Import, {0}, "Configuration.INI.bad", "", "Configuration.INI.bad"},
    {"ConfigurationLongAccentedLine",
     {{"Configuration_long_accented_line.INI", "Configuration.INI"}},
     Runner::Import, {0}, "Configuration.INI.bad", "", "Configuration.INI.bad"},
    {"FontCut",
     {{"Resources/MicroFont.bmp", "Resources/MicroFont.bmp", 40}},
     Runner::Program, {255}, "", "", ""},
    {"FontCutRender",
     {{"Resources/MicroFont.bmp", "Resources/MicroFont.bmp", 40}},
     Runner::Render, {1}, "cannot be drawn without Resources/MicroFont.bmp", "", ""},
    {"FontGridWithoutGlyphs",
     {{"font_grid_without_glyphs.bmp", "Resources/MicroFont.bmp"}},
     Runner::Program, {255}, "", "", ""},
    {"FontGridWithoutGlyphsRender",
     {{"font_grid_without_glyphs.bmp", "Resources/MicroFont.bmp"}},
     Runner::Render, {1}, "cannot be drawn without Resources/MicroFont.bmp", "", ""},
    {"FontTopDown",
     {{"font_top_down.bmp", "Resources/MicroFont.bmp"}},
     Runner::Program, {255}, "", "", ""},
    {"FontTopDownRender",
     {{"font_top_down.bmp", "Resources/MicroFont.bmp"}},
     Runner::Render, {1}, "cannot be drawn without Resources/MicroFont.bmp", "", ""},
    {"PlugInCut",
     {{"PlugIns/in_snes.so", "PlugIns/in_snes.so", 4096}},
     Runner::Program, {0}, "box: WinAMP Error\n", "WinAMP Error", ""},
    {"PhysicsPictureCut",
     {{"Resources/Physmaps/Phys.PNG", "Resources/Physmaps/Phys.PNG", 100}},
     Runner::Render, {1}, "Error loading a PNG image!", "", ""},
    {"TileImageLeak",
     {{"loadpng_leak_tile.PNG", "Resources/Tilesets/00/0005.PNG"}},
     Runner::Render, {1}, "Error loading a PNG image!", "Error loading a PNG image!", ""},
    // The level player reads the tile images while the level shows.
    {"TileImageLeakPlayed",
     {{"loadpng_leak_tile.PNG", "Resources/Tilesets/00/0005.PNG"}},
     Runner::Player, {0}, "box: Error loading a PNG image!", "Error loading a PNG image!", ""},
    {"BananaModeOneStorm",
     {{"banana_mode1_48boxes.CDL", "Resources/Levels/16.CDL"}},
     Runner::Render, {0}, "Banana placement mode 1", "Banana placement mode 1", "", "", nullptr},
    {"SlowLevel",
     {{"slow_level/0C.CDL", "Resources/Levels/0C.CDL"}, {"slow_level/DKC1.BGS", "Resources/Banana Group Sets/DKC1.BGS"}},
     Runner::Render, {1}, "Error Loading Level", "", "", "Resources/Levels/0C.CDL", nullptr},
    // Settings of the library's own that its drivers cannot be installed
    // with: the program starts without sound and names the file and the
    // section, once.
    {"ConfigurationSoundVoices",
     {{"Configuration_sound_voices.INI", "Configuration.INI"}},
     Runner::Program, {0}, "\"Configuration.INI\":\n    sound (section [sound]): VANTOR runs without sound", "", ""},
    // A plug-in that other users could have changed is refused with one box,
    // and the program runs on without music.
    {"PlugInFolderOpenToAll",
     {{CHMOD, "PlugIns", 0777}},
     Runner::Program, {0}, "box: WinAMP Error!", "box: WinAMP Error", ""},
    {"PlugInWritableByItsGroup",
     {{CHMOD, "PlugIns/out_wave.so", 0775}},
     Runner::Program, {0}, "box: WinAMP Error!", "box: WinAMP Error", ""},
    // A FIFO in place of a file the programs read: refused as the file of
    // its kind is when it cannot be read, instead of waiting for a writer.
    {"FifoLevelListed",
     {{FIFO, "Resources/Levels/0C.CDL"}},
     Runner::Render, {0, 1}, "0C", "", "", "", nullptr, "--list"},
    {"FifoLevelRendered",
     {{FIFO, "Resources/Levels/16.CDL"}},
     Runner::Render, {1}, "16.CDL", "", ""},
    {"FifoLevelNamesAtStart",
     {{FIFO, "Resources/Levels/0C.CDL"}},
     Runner::Program, {0}, "", "", ""},
    {"FifoBananaGroupSet",
     {{FIFO, "Resources/Banana Group Sets/DKC1.BGS"}},
     Runner::Render, {0, 1}, "DKC1.BGS", "", ""},
    {"FifoPhysmap",
     {{FIFO, "Resources/Physmaps/00.APM"}},
     Runner::Render, {0, 1}, "00.APM", "", ""},
    {"FifoConfigurationProgram",
     {{FIFO, "Configuration.INI"}},
     Runner::Program, {0}, "box: Configuration", "", "Configuration.INI.bad"},
    {"FifoConfigurationImport",
     {{FIFO, "Configuration.INI"}},
     Runner::Import, {0}, "it is not a regular file", "", "Configuration.INI.bad"},
    {"FifoMusic",
     {{FIFO, "Resources/Music/DKC/00.SPC"}},
     Runner::Player, {0}, "box: WinAMP Error", "", ""},
    {"FifoPlugIn",
     {{FIFO, "PlugIns/in_snes.so"}},
     Runner::Program, {0}, "box: WinAMP Error\n", "WinAMP Error", ""},
    {"FifoRomImport",
     {{FIFO, "fifo.smc"}},
     Runner::Import, {1}, "not a regular file", "", "", "", nullptr, "fifo.smc --yes"},
    {"FifoRomIdentify",
     {{FIFO, "fifo.smc"}},
     Runner::Import, {1}, "not a regular file", "", "", "", nullptr, "--identify fifo.smc"},
};

// Rows are named in the test's output by their name alone.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
std::string data_file(const std::string& name) { return env("VANTOR_SOURCE_DIR") + "/tests/e2e/hostile/" + name; }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Outcome {
    int exit = -1;  // 128 + signal when killed by one; -1 when it did not end in time
    std::string output;
};

// Runs `command` (sh) in `dir` with its output in `log`; a command still
// running at the deadline is killed with its whole process group.
Outcome run_command(const std::string& dir, const std::string& command, const std::string& log, double timeout_s) {
    Outcome o;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const double deadline = now_s() + timeout_s;
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (now_s() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    o.output = slurp(log);
    return o;
}

// The fixture resources a level needs, written into `dir`: eight tiles of
// archetype 0, the physics picture, the physmap, groups and banana sprites,
// and a level with a few bananas as level 16.
void write_fixture_level(const std::string& dir) {
    ASSERT_TRUE(platform_allegro_init());
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string installed_phys = slurp("Resources/Physmaps/Phys.PNG");
    write_level_resources(8, {{1, {3, 5}}}, {{1, {2, 2, {1, 1, 1, 1}}}});
    FixtureLevel level;
    level.bananas = {{false, 1, 2, 3}};
    write_level_file("Resources/Levels/16.CDL", level);
    // The level runs with the installed physics picture, not the fixture's.
    if (!installed_phys.empty()) std::ofstream("Resources/Physmaps/Phys.PNG", std::ios::binary) << installed_phys;
    ASSERT_EQ(chdir(old), 0);
}

void place(const e2e::RunDir& dir, const Placement& p) {
    const std::string to = dir.path() + "/" + p.to;
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    if (std::string(p.from) == CHMOD) {
        ASSERT_EQ(chmod(to.c_str(), mode_t(p.cut)), 0) << p.to;
        return;
    }
    if (std::string(p.from) == FIFO) {
        unlink(to.c_str());
        ASSERT_EQ(mkfifo(to.c_str(), 0644), 0) << p.to;
        return;
    }
    std::string bytes = p.cut >= 0 ? slurp(e2e::installed_file(p.from)) : slurp(data_file(p.from));
    ASSERT_FALSE(bytes.empty()) << p.from;
    if (p.cut >= 0) {
        ASSERT_GT(long(bytes.size()), p.cut) << p.from;
        bytes.resize(size_t(p.cut));
    }
    std::ofstream out(dir.path() + "/" + p.to, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << p.to;
}

// The engine program: every box and dialog is answered and its title noted:
// a first run's notice Yes, its file chooser cancelled and the demo then
// offered No, so that the program ends. Once the main window has stood for
// two seconds without one, Esc closes the program.
Outcome run_program(const e2e::RunDir& dir, double timeout_s) {
    Outcome o;
    e2e::Xvfb x(1280, 1024);
    if (!x.ok()) {
        o.output = "no X server";
        return o;
    }
    e2e::App app(x, dir);
    e2e::Client c(x);
    const double deadline = now_s() + timeout_s;
    double quiet_since = now_s();
    bool closing = false;
    int notices = 0;
    std::string titles;
    while (app.running() && now_s() < deadline) {
        e2e::Win box = c.wait_dialog(0.3);
        if (box) {
            titles += "box: " + box.title + "\n";
            c.focus(box.id);
            const bool notice = box.title == "Notice";
            c.key(box.title == "Open a ROM image..." ? "Escape" : notice ? (notices++ ? "alt+n" : "alt+y") : "Return");
            c.wait_gone(box.id, 3);
            quiet_since = now_s();
            continue;
        }
        e2e::Win w = c.find("VANTOR Game Engine v0.0.4.2d", false);
        if (w && !closing && now_s() - quiet_since > 2) {
            c.menu(w.id, {"Escape"});
            closing = true;
        }
    }
    o.exit = app.wait_exit(std::max(0.1, deadline - now_s()));
    o.output = titles + slurp(dir.path() + "/vantor.log");
    return o;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class HostileInput : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, EndsWithAMessageOrRefusal) {
    const Hostile& h = GetParam();
    if (h.waiting && env("VANTOR_HOSTILE_WAITING") != "1") GTEST_SKIP() << "waiting for " << h.waiting;
    e2e::RunDir dir;
    Outcome o;
    if (h.runner == Runner::Render) {
        write_fixture_level(dir.path());
        for (const Placement& p : h.placed) place(dir, p);
        const std::string level = *h.level ? h.level : "Resources/Levels/16.CDL";
        const std::string args = *h.args ? h.args : "'" + level + "' out.png";
        o = run_command(dir.path(), "'" + e2e::program("vantor-render") + "' " + args, dir.path() + "/render.log", 20);
    } else if (h.runner == Runner::Import) {
        for (const Placement& p : h.placed) place(dir, p);
        ASSERT_EQ(run_command(dir.path(), "'" + e2e::program("vantor-make-fixture-rom") + "' fixture.smc",
                              dir.path() + "/rom.log", 60).exit, 0);
        o = run_command(dir.path(), "'" + e2e::program("vantor-import") + "' " + (*h.args ? h.args : "fixture.smc --yes"),
                        dir.path() + "/import.log", 180);
    } else {
        if (h.runner == Runner::Player) write_fixture_level(dir.path());
        dir.write("Configuration.INI", std::string("[settings]\nhasextracted = 402\n") +
                                           (h.runner == Runner::Player ? "runimmediate = 1\n" : ""));
        for (const Placement& p : h.placed) place(dir, p);
        o = run_program(dir, 90);
    }
    ASSERT_NE(o.exit, -1) << "did not end within its deadline\n" << o.output;
    // 129 to 192: killed by a signal (255 is exit(-1), the engine's fatal error).
    ASSERT_FALSE(o.exit > 128 && o.exit <= 128 + 64) << "ended by signal " << o.exit - 128 << "\n" << o.output;
    for (const char* report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(o.output.find(report), std::string::npos) << o.output;
    EXPECT_NE(std::find(h.exits.begin(), h.exits.end(), o.exit), h.exits.end())
        << "exit " << o.exit << "\n" << o.output;
    if (*h.must_say) {
        EXPECT_NE(o.output.find(h.must_say), std::string::npos) << o.output;
    }
    if (*h.at_most_once) {
        EXPECT_LE(count_of(o.output, h.at_most_once), 1) << o.output;
    }
    if (*h.must_exist) {
        EXPECT_TRUE(dir.exists(h.must_exist)) << h.must_exist << "\n" << o.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

}  // namespace
