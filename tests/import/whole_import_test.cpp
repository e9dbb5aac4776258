// The whole first-run import of a fixture image, checked file by file
// against what the fixture put in, and the first run's flow around it.
#include "import/converters.h"
#include "engine/engine_globals.h"
#include "engine/import_runs.h"
#include "import/import.h"
#include "import/import_staging.h"
#include "import/import_status.h"
#include "level/physics_known.h"
#include "rom/import_ledger.h"

#include "base/configuration.h"
#include "base/functions.h"
#include "engine/message_boxes.h"
#include "base/menu_commands.h"
#include "base/parallel.h"
#include "base/variables.h"
#include "fixture_import.h"
#include "frame/frame_clock.h"
#include "import_test_util.h"
#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using namespace vantor_fixture;

constexpr int TILES[14] = {586, 436, 254, 348, 213, 571, 291, 386, 393, 230, 128, 389, 124, 122};
#define VANTOR_FIRST_NOTICE                                                                                      \
    "VANTOR plays the levels of the game Donkey Kong Country (the SNES cartridge, North American version 1.0) "      \
    "from your own ROM image of it, which it converts once.\n\nYes: choose your ROM image now.\nNo: play VANTOR's " \
    "own demo levels instead."
const char* const FIRST_NOTICE = VANTOR_FIRST_NOTICE;
const char* const INCOMPATIBLE_NOTICE =
    "The data that VANTOR converted earlier is incompatible with this version.\n\n" VANTOR_FIRST_NOTICE;

std::vector<std::vector<std::string>> g_screens;
void record_screen(const std::vector<std::string>& lines) { g_screens.push_back(lines); }

// The archetype is written as two hex digits and the tile as four decimal ones: archetype 10, tile
// 7 gives Resources/Tilesets/0A/0007.PNG.
std::string tile_path(int a, int n) { return "Resources/Tilesets/" + int2hexstr(a, 2) + "/" + int2string(n, 4) + ".PNG"; }

class WholeImport : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        ws = install_headless();
        set_config_file((dir.path() + "/Configuration.INI").c_str());
        g_screens.clear();
        set_import_progress_hook(record_screen);
        GAMEOVER = false;
    }
    void TearDown() override {
        set_import_progress_hook(nullptr);
        GAMEOVER = false;
        close_rom_stream();
    }
    // Writes the image of `c` and lets the file dialog choose it.
    void offer(const FixtureContent& c) {
        ASSERT_TRUE(write_fixture_rom(dir.path() + "/game.smc", build_fixture_rom(c)));
        ws->file_dialog_ok = true;
        ws->file_dialog_path = dir.path() + "/game.smc";
    }
    // The import of the image at `path`, its notes shown as the engine shows
    // them.
    static ImportResult import_at(const std::string& path) {
        Notices notes;
        const ImportResult result = run_rom_import(path, message_box_sink(), &notes);
        show_notices(notes);
        return result;
    }
    static void expect_files_match(const FixtureContent& c) {
        for (const FixtureLevel& l : c.levels)
            EXPECT_EQ(read_file("Resources/Levels/" + int2hexstr(l.id, 2) + ".CDL"), expected_level_file(l)) << l.id;
        EXPECT_EQ(read_file("Resources/Banana Group Sets/DKC1.BGS"), expected_bgs(c));
        for (int a = 0; a < 14; ++a) {
            SCOPED_TRACE("archetype " + std::to_string(a));
            EXPECT_EQ(read_file("Resources/Physmaps/" + int2hexstr(a, 2) + ".APM"), expected_physmap(c, a));
            for (int n = 0; n < TILES[a]; ++n) {
                const Png png = load_png_rgba(tile_path(a, n));
                ASSERT_TRUE(png.ok()) << tile_path(a, n);
                ASSERT_EQ(png.px, expected_tile(c, a, n)) << tile_path(a, n);
            }
            EXPECT_FALSE(file_exists(tile_path(a, TILES[a])));
        }
        ASSERT_TRUE(png_is_rgba8(tile_path(0, 0)));
        for (const FixtureSprite& s : c.sprites) {
            const std::string n = int2hexstr(s.number, 4);
            EXPECT_EQ(load_png_rgba("Resources/Sprites/0@" + n + ".PNG").px, expected_sprite(c, s)) << n;
            EXPECT_EQ(read_file("Resources/Sprites/Collision Data/" + n + ".SCD"),
                      std::vector<unsigned char>(s.collision.begin(), s.collision.end()));
        }
    }
    bool close_posted() {
        MSG m;
        while (ws->peek_message(&m))
            if (m.message == WM_CLOSE && m.hwnd == MAIN_WINDOW_HANDLE) return true;
        return false;
    }

    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
};

TEST_F(WholeImport, FirstRunWritesEveryFileAndRecordsTheImport) {
    const FixtureContent c = make_fixture_content(21);
    offer(c);
    Run_First_Time_Import();

    const auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Notice");
    EXPECT_EQ(boxes[0].text, FIRST_NOTICE);
    EXPECT_EQ(boxes[0].style, unsigned(MB_YESNO | MB_ICONINFORMATION));
    expect_files_match(c);
    EXPECT_EQ(import_written_count(ImportFileKind::Tile), 4471);
    EXPECT_EQ(import_failed_count(), 0);
    // An image of the game has a physics table for archetype 0 alone.
    for (int a = 0; a < 14; ++a) EXPECT_EQ(physics_known(a), a == 0) << a;
    EXPECT_TRUE(gfxdata.empty() && paldata.empty() && tisdata.empty());
    EXPECT_FALSE(GAMEOVER);
    EXPECT_FALSE(close_posted());
    ASSERT_NE(get_config_string("settings", "hasextracted", nullptr), nullptr);
    EXPECT_STREQ(get_config_string("settings", "hasextracted", nullptr), "402");
    const auto ini = read_file("Configuration.INI");
    EXPECT_NE(std::string(ini.begin(), ini.end()).find("hasextracted = 402"), std::string::npos);
}

TEST_F(WholeImport, ProgressScreensInOrderOnThePage) {
    InitializeScreenUpdate();
    ASSERT_NE(active_page, nullptr);
    offer(make_fixture_content(2));
    // Frames are counted as a difference, so any presented while the screen was set up do not
    // matter.
    const int before = ws->frames_presented;
    Run_First_Time_Import();

    std::vector<std::vector<std::string>> want = {{"Processing ROM, please wait..."},
                                                  {"Processing ROM, please wait...", "Generating DKC1 Banana Group Sets..."},
                                                  {"Processing ROM, please wait...", "Generating level files..."}};
    // Three screens come before the archetypes and each of the 14 adds five, 3 + 14 * 5 = 73 in
    // all. The screens count archetypes from 1, while the file names count from 0.
    for (int a = 1; a <= 14; ++a)
        for (const char* step : {"Decompressing 8x8 graphics...", "Extracting palette...", "Extracting tileset...",
                                 "Generating PNG tiles...", "Extracting physmap..."})
            want.push_back({"Processing ROM, please wait...", "Archetype " + std::to_string(a) + " of 14", step});
    EXPECT_EQ(g_screens, want);
    // Each progress screen is presented exactly once, so the user sees every step and no frame is
    // drawn twice.
    EXPECT_EQ(ws->frames_presented - before, static_cast<int>(want.size()));

    // The last screen shown: the progress colour with black text at the top left.
    const int w = ws->last_frame_w;
    ASSERT_GT(w, 300);
    // The pixel at column 600, row 200 lies well away from the text, so it shows the background.
    // The mask drops the top byte, which is not part of the colour.
    EXPECT_EQ(ws->last_frame[static_cast<size_t>(w) * 200 + 600] & 0xFFFFFF, 0xEBE9EDu);
    // Counts black pixels in columns 1 to 199 of rows 1 to 24. More than 100 is a loose bound that
    // shows text is there without depending on the shape of the letters.
    int black = 0;
    for (int y = 1; y < 25; ++y)
        for (int x = 1; x < 200; ++x) black += (ws->last_frame[static_cast<size_t>(w) * y + x] & 0xFFFFFF) == 0;
    EXPECT_GT(black, 100);
    // This test made the pages, and TearDown does not free them. The pointers are cleared as well,
    // so that later code does not draw on a destroyed bitmap.
    for (BITMAP*& p : pages)
        if (p) destroy_bitmap(p), p = nullptr;
    active_page = nullptr;
}

TEST_F(WholeImport, AnotherValueGivesTheIncompatibleNoticeAndAnImportOverwritesCleanly) {
    // The helper other tests use to get an imported tree.
    ASSERT_TRUE(import_fixture_image(ws, build_fixture_rom(make_fixture_content(4))));
    EXPECT_TRUE(ws->boxes().empty());
    // Makes the finished import look like one recorded under another value, while all its files
    // stay in place to be overwritten.
    set_config_string("settings", "hasextracted", "401");
    ws->clear_boxes();
    const FixtureContent second = make_fixture_content(5);
    offer(second);
    Run_First_Time_Import();
    const auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, INCOMPATIBLE_NOTICE);
    expect_files_match(second);
    EXPECT_STREQ(get_config_string("settings", "hasextracted", nullptr), "402");
}

// The first run without an image: No to the notice, or giving up the file
// choice and then Yes, plays the demo levels instead (the program closes and
// starts again with them); giving it up and then No closes the program. None
// records anything (giving up once simply ended the program).
TEST_F(WholeImport, WithoutAnImageTheFirstRunOffersTheDemo) {
    const struct {
        const char* what;
        std::vector<int> answers;  // to the notice, then to the offer
        size_t boxes;
        bool demo;
    } cases[] = {
        {"given up, then No", {IDYES, IDNO}, 2, false},
        {"No to the notice", {IDNO}, 1, true},
        {"given up, then Yes", {IDYES, IDYES}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ws->clear_boxes();
        GAMEOVER = false;
        ws->file_dialog_ok = false;
        for (int a : c.answers) ws->queue_answer(a);
        Run_First_Time_Import();
        EXPECT_TRUE(GAMEOVER);
        EXPECT_TRUE(close_posted());
        EXPECT_EQ(demo_was_chosen(), c.demo);
        EXPECT_EQ(get_config_string("settings", "hasextracted", nullptr), nullptr);
        const auto boxes = ws->boxes();
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes == 2) {
            EXPECT_EQ(boxes[1].caption, "Notice");
            EXPECT_EQ(boxes[1].text, "No file was selected. VANTOR cannot play your own levels without a ROM "
                                     "image.\n\nPlay VANTOR's own demo levels instead?");
            EXPECT_EQ(boxes[1].style, unsigned(MB_YESNO | MB_ICONINFORMATION));
            EXPECT_EQ(boxes[1].owner, MAIN_WINDOW_HANDLE);
        }
        EXPECT_FALSE(file_exists("Resources"));
    }
}

// Seen by the progress hook while Engine > Import ROM Image... runs.
HeadlessWindowSystem* g_menu_ws = nullptr;
bool g_item_greyed_meanwhile = false, g_earlier_kept_meanwhile = false;
std::string g_earlier_level_path;
std::vector<unsigned char> g_earlier_level;
void watch_menu_import(const std::vector<std::string>& lines) {
    if (lines.size() > 1 && lines[1] == "Generating level files...") {
        g_item_greyed_meanwhile = g_menu_ws->item(ID_ENGINE_IMPORT_ROM).greyed;
        g_earlier_kept_meanwhile = config_get_hex("hasextracted", -1) == 0x402 &&
                                   read_file(g_earlier_level_path) == g_earlier_level;
    }
}

TEST_F(WholeImport, MenuImportReplacesTheImportOrLeavesItWhenGivenUp) {
    MenuItemDesc import_item, engine;
    import_item.id = ID_ENGINE_IMPORT_ROM;
    import_item.label = "&Import ROM Image...";
    engine.label = "&Engine";
    engine.items = {import_item};
    const HWND old_window = MAIN_WINDOW_HANDLE;
    MAIN_WINDOW_HANDLE = ws->create_window("VANTOR", WindowPlacement{}, {engine}, nullptr);
    ASSERT_TRUE(import_fixture_image(ws, build_fixture_rom(make_fixture_content(4))));
    ws->clear_boxes();

    // Giving up the file choice: no box, the program goes on, the import
    // stays recorded.
    ws->file_dialog_ok = false;
    Run_Menu_Import();
    EXPECT_TRUE(ws->boxes().empty());
    EXPECT_FALSE(GAMEOVER);
    EXPECT_FALSE(close_posted());
    EXPECT_EQ(config_get_hex("hasextracted", -1), 0x402);

    // Another image: while it is imported the item is greyed, and the
    // earlier import stays in place and recorded until the new one is whole.
    g_earlier_level_path = dir.path() + "/Resources/Levels/16.CDL";
    g_earlier_level = read_file(g_earlier_level_path);
    ASSERT_FALSE(g_earlier_level.empty());
    const FixtureContent second = make_fixture_content(5);
    offer(second);
    g_menu_ws = ws;
    set_import_progress_hook(watch_menu_import);
    Run_Menu_Import();
    EXPECT_TRUE(g_item_greyed_meanwhile);
    EXPECT_TRUE(g_earlier_kept_meanwhile);
    EXPECT_FALSE(ws->item(ID_ENGINE_IMPORT_ROM).greyed);
    EXPECT_TRUE(ws->boxes().empty());
    expect_files_match(second);
    EXPECT_EQ(config_get_hex("hasextracted", -1), 0x402);
    MAIN_WINDOW_HANDLE = old_window;
}

TEST_F(WholeImport, TheNoticeFollowsTheStoredValue) {
    const struct {
        const char* ini;
        const char* notice;
    } cases[] = {
        {"[settings]\ndispscale = 1\n", FIRST_NOTICE},
        {"[settings]\nhasextracted = 401\n", INCOMPATIBLE_NOTICE},
        {"[settings]\nhasextracted =\n", INCOMPATIBLE_NOTICE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        // Allegro keeps the current configuration in memory and can write it back when another
        // file is chosen. Switching to other.ini first gets that over with, so the text written
        // next is not overwritten, and the second call reads it in.
        set_config_file((dir.path() + "/other.ini").c_str());
        write_file(dir.path() + "/Configuration.INI", std::vector<unsigned char>(c.ini, c.ini + strlen(c.ini)));
        set_config_file((dir.path() + "/Configuration.INI").c_str());
        ws->clear_boxes();
        ws->file_dialog_ok = false;
        Run_First_Time_Import();
        // The cancelled dialog adds a box of its own, so only the first box is compared, and there
        // must be one before it is read.
        ASSERT_FALSE(ws->boxes().empty());
        EXPECT_EQ(ws->boxes()[0].text, c.notice);
    }
}

TEST_F(WholeImport, FilesThatCannotBeWrittenLeaveTheImportUnrecorded) {
    // One box for the folder that cannot be written, naming it and the count,
    // then the summary: never a box per file. The folder is one of the
    // staging folder, made read-only as the import starts; nothing of the
    // import is put in place.
    const struct {
        const char* folder;  // made read-only before the import
        int failed;
        const char* first;
        ImportFileKind kind;  // the kind of file that goes there
    } cases[] = {{"Resources/Tilesets", 4471, "Resources/Tilesets/00/0000.PNG", ImportFileKind::Tile},
                 // the 14 physmaps and the record of which are known
                 {"Resources/Physmaps", 15, "Resources/Physmaps/00.APM", ImportFileKind::Physmap},
                 {"Resources/Levels", 44, "Resources/Levels/16.CDL", ImportFileKind::Level}};
    offer(make_fixture_content(6));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.folder);
        ASSERT_EQ(std::system("rm -rf Resources Configuration.INI"), 0);
        CreateFolder("Resources");
        open_up_tree(dir.path());
        set_import_staging_hook([&] {
            CreateFolder(k.folder);
            chmod(k.folder, 0555);
        });
        const int result = run_unprivileged([&] {
            Run_First_Time_Import();
            const auto b = ws->boxes();
            if (b.size() != 3) return 1;
            const std::string folder_text = std::string("The folder \"") + k.folder + "/\" cannot be written: " +
                                            std::to_string(k.failed) + " files of the import could not be saved in it.";
            if (b[1].caption != "Folder cannot be written" || b[1].text.rfind(folder_text, 0) != 0 ||
                b[1].icon() != MB_ICONERROR)
                return 8;
            const RecordedBox& last = b.back();
            if (last.caption != "Import incomplete" || last.icon() != MB_ICONERROR || last.owner != MAIN_WINDOW_HANDLE)
                return 2;
            if (last.text.find("could not write " + std::to_string(k.failed) + " files") == std::string::npos) return 3;
            if (last.text.find(std::string("\"") + k.first + "\"") == std::string::npos) return 4;
            if (config_has_key("hasextracted")) return 5;
            // Everything else was written all the same.
            const std::pair<ImportFileKind, int> all[] = {{ImportFileKind::Level, 44}, {ImportFileKind::Physmap, 14},
                                                          {ImportFileKind::Tile, 4471}, {ImportFileKind::Sprite, 8},
                                                          {ImportFileKind::CollisionData, 8}};
            for (const auto& [kind, total] : all)
                if (import_written_count(kind) != (kind == k.kind ? 0 : total)) return 6;
            if (file_exists("Resources/Levels/16.CDL") || file_exists(IMPORT_STAGING_FOLDER)) return 9;
            return GAMEOVER ? 7 : 0;
        });
        set_import_staging_hook(nullptr);
        EXPECT_EQ(result, 0);
        const auto ini = read_file("Configuration.INI");
        EXPECT_EQ(std::string(ini.begin(), ini.end()).find("hasextracted"), std::string::npos);
    }
}

TEST_F(WholeImport, ParallelTileWritersGiveTheFilesAndLedgerOfOne) {
    // The same image imported with one thread and with all of them: with one
    // archetype's tile folder and the physmap folder read-only, every file
    // not written counted in the order of the steps (the first physmap fails
    // before archetype 5's tiles; the record of known physics fails last);
    // imported whole, the same bytes in every file.
    offer(make_fixture_content(7));
    for (unsigned threads : {1u, 0u}) {
        SCOPED_TRACE(threads);
        ASSERT_EQ(std::system("rm -rf Resources Configuration.INI"), 0);
        CreateFolder("Resources");
        open_up_tree(dir.path());
        set_import_staging_hook([] {
            for (const char* f : {"Resources/Tilesets", "Resources/Tilesets/05", "Resources/Physmaps"}) CreateFolder(f);
            chmod("Resources/Tilesets/05", 0555);
            chmod("Resources/Physmaps", 0555);
        });
        parallel_thread_limit = threads;
        const int result = run_unprivileged([&] {
            if (threads == 0 && parallel_worker_count() < 2) return 10;
            if (import_at(dir.path() + "/game.smc") != ImportResult::Incomplete) return 1;
            if (import_failed_count() != TILES[5] + 15) return 2;
            if (import_first_failed() != "Resources/Physmaps/00.APM") return 3;
            // The folders are told apart in the staging folder, while its
            // import is reported.
            std::vector<std::string> folders;
            for (const RecordedBox& b : ws->boxes())
                if (b.caption == "Folder cannot be written") folders.push_back(b.text.substr(0, b.text.find('\n')));
            if (folders != std::vector<std::string>{
                               "The folder \"Resources/Physmaps/\" cannot be written: 15 files of the import could "
                               "not be saved in it.",
                               "The folder \"Resources/Tilesets/05/\" cannot be written: " + std::to_string(TILES[5]) +
                                   " files of the import could not be saved in it."})
                return 5;
            return import_written_count(ImportFileKind::Tile) == 4471 - TILES[5] ? 0 : 4;
        });
        set_import_staging_hook(nullptr);
        EXPECT_EQ(result, 0);
        // The files of a whole import, which alone are put in place.
        EXPECT_EQ(import_at(dir.path() + "/game.smc"), ImportResult::Done);
        parallel_thread_limit = 0;
        ASSERT_EQ(std::system(threads == 1 ? "mv Resources serial" : "mv Resources parallel"), 0);
    }
    EXPECT_EQ(std::system("diff -r serial parallel >/dev/null"), 0);
    EXPECT_EQ(read_file("parallel/Tilesets/00/0585.PNG"), read_file("serial/Tilesets/00/0585.PNG"));
    EXPECT_FALSE(read_file("parallel/Tilesets/00/0585.PNG").empty());
}

TEST_F(WholeImport, AConfigurationThatCannotBeWrittenGivesOneBox) {
    offer(make_fixture_content(6));
    // The file has to exist before it can be made read-only. It is left empty, so the check at the
    // end shows that nothing was written to it.
    write_file("Configuration.INI", {});
    open_up_tree(dir.path());
    chmod("Configuration.INI", 0444);
    const int result = run_unprivileged([&] {
        Run_First_Time_Import();
        const auto b = ws->boxes();
        if (b.size() != 2 || b[1].caption != "Import not recorded" || b[1].icon() != MB_ICONERROR) return 1;
        if (b[1].text.rfind("Every file of the import was written, but the import could not be recorded in "
                            "\"Configuration.INI\".",
                            0) != 0)
            return 2;
        // All tiles are written and the program goes on: a failure to record the import does not
        // undo it or end the run.
        return import_written_count(ImportFileKind::Tile) == 4471 && !GAMEOVER ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(read_file("Configuration.INI").empty());
}

TEST_F(WholeImport, WrongImagesGiveWrongPicturesButNeverACrash) {
    // Random bytes, and an image of 0xFF bytes: names without end bytes,
    // banana lists running to the end of the image, pointers past it, and
    // graphics streams without an end byte.
    std::vector<uint8_t> noise(ROM_SIZE);
    uint32_t x = 12345;
    for (auto& b : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    for (const auto& image : {noise, std::vector<uint8_t>(ROM_SIZE, 0xFF)}) {
        ASSERT_TRUE(write_fixture_rom(dir.path() + "/wrong.smc", image));
        EXPECT_EQ(import_at(dir.path() + "/wrong.smc"), ImportResult::Done);
        EXPECT_EQ(import_written_count(ImportFileKind::Level), 44);
        EXPECT_EQ(import_written_count(ImportFileKind::Tile), 4471);
    }
    // Every banana list of the 0xFF image runs to the end of the image: each
    // is cut, which the summary says without making the import incomplete.
    const std::vector<std::string> warnings = import_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("The banana lists of 44 levels (16, 0C, 01, ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(") had more than 4096 records and were cut after 4096."), std::string::npos);
    ws->clear_boxes();
    show_import_warnings();
    const auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Import complete");
    EXPECT_EQ(boxes[0].text, "Import complete.\n" + warnings[0]);
    EXPECT_EQ(boxes[0].icon(), unsigned(MB_ICONWARNING));
}

}  // namespace

namespace {

std::string text_of(const std::string& path) {
    const auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

void put_text(const std::string& path, const std::string& text) {
    write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace

// A re-import is all or nothing: cut short (the process ends in the middle of
// the tile images), the earlier import stays as it was, whole and recorded,
// and the next start removes what the cut import left; done whole, it takes
// the earlier one's place, and what the earlier one held that the new one
// does not is gone, while the installed physics picture stays.
TEST_F(WholeImport, AReimportCutShortLeavesTheEarlierImportWholeAndRecorded) {
    offer(make_fixture_content(8));
    ASSERT_EQ(import_at(dir.path() + "/game.smc"), ImportResult::Done);
    put_text("Resources/Physmaps/Phys.PNG", "the installed physics picture");
    put_text("Resources/Tilesets/00/9999.PNG", "left by the earlier import");
    ASSERT_EQ(std::system("cp -a Resources earlier"), 0);

    const FixtureContent second = make_fixture_content(9);
    offer(second);
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        static int tile_steps = 0;
        set_import_progress_hook([](const std::vector<std::string>& lines) {
            if (lines.size() > 2 && lines[2] == "Generating PNG tiles..." && ++tile_steps == 3) _exit(0);
        });
        import_at(dir.path() + "/game.smc");
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the import was not cut short";
    EXPECT_TRUE(file_exists(IMPORT_STAGING_FOLDER));
    EXPECT_EQ(std::system("diff -r earlier Resources"), 0);
    EXPECT_NE(text_of("Configuration.INI").find("hasextracted = 402"), std::string::npos);
    recover_staged_import();
    EXPECT_FALSE(file_exists(IMPORT_STAGING_FOLDER));
    EXPECT_EQ(std::system("diff -r earlier Resources"), 0);

    ASSERT_EQ(import_at(dir.path() + "/game.smc"), ImportResult::Done);
    expect_files_match(second);
    EXPECT_FALSE(file_exists("Resources/Tilesets/00/9999.PNG"));
    EXPECT_EQ(text_of("Resources/Physmaps/Phys.PNG"), "the installed physics picture");
    EXPECT_FALSE(file_exists(IMPORT_STAGING_FOLDER));
}

// At the next start, a staging folder marked complete (the program ended
// while its folders were moved in) is finished: every folder still staged
// takes its place, and the ones already moved stay; one not marked complete
// is removed, and the earlier import stays.
TEST(ImportStaging, TheNextStartFinishesACompleteImportAndRemovesAnIncompleteOne) {
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "incomplete");
        ScopedTempDir dir;
        for (const char* f : {"Resources", "Resources/Levels", "Resources/Tilesets", "Resources.staging",
                              "Resources.staging/Resources", "Resources.staging/Resources/Levels",
                              "Resources.staging/Resources/Physmaps", "Resources.staging/replaced",
                              "Resources.staging/replaced/Tilesets"})
            CreateFolder(f);
        put_text("Resources/Levels/16.CDL", "earlier level");
        put_text("Resources/Tilesets/new.PNG", "moved in already");
        put_text("Resources.staging/replaced/Tilesets/old.PNG", "earlier tile");
        put_text("Resources.staging/Resources/Levels/16.CDL", "new level");
        put_text("Resources.staging/Resources/Physmaps/00.APM", "new physmap");
        if (complete) put_text("Resources.staging/complete", "");
        recover_staged_import();
        EXPECT_FALSE(file_exists(IMPORT_STAGING_FOLDER));
        EXPECT_EQ(text_of("Resources/Levels/16.CDL"), complete ? "new level" : "earlier level");
        EXPECT_EQ(text_of("Resources/Physmaps/00.APM"), complete ? "new physmap" : "");
        EXPECT_EQ(text_of("Resources/Tilesets/new.PNG"), "moved in already");
    }
}

// Removing a staging folder removes links in it, never what they point to:
// a folder or file of the user's linked from inside stays, whole.
TEST(ImportStaging, RemovingTheStagingFolderFollowsNoLink) {
    ScopedTempDir dir;
    for (const char* f : {"Keep", "Resources.staging", "Resources.staging/replaced",
                          "Resources.staging/replaced/Tilesets"})
        CreateFolder(f);
    put_text("Keep/mine.txt", "the user's");
    put_text("Resources.staging/replaced/Tilesets/old.PNG", "earlier tile");
    ASSERT_EQ(symlink("../../../Keep", "Resources.staging/replaced/Tilesets/folder"), 0);
    ASSERT_EQ(symlink("../../../Keep/mine.txt", "Resources.staging/replaced/file"), 0);
    discard_staged_import();
    EXPECT_FALSE(file_exists(IMPORT_STAGING_FOLDER));
    EXPECT_EQ(text_of("Keep/mine.txt"), "the user's");
    // The staging folder itself a link: the link goes, its target stays.
    ASSERT_EQ(symlink("Keep", IMPORT_STAGING_FOLDER), 0);
    discard_staged_import();
    struct stat st;
    EXPECT_NE(lstat(IMPORT_STAGING_FOLDER, &st), 0);
    EXPECT_EQ(text_of("Keep/mine.txt"), "the user's");
}
