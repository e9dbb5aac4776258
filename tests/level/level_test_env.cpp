/*
 * Puts the shared engine globals and input into a known state around each level test, and loads a
 * fixture level by writing it to disk and reading it back with the engine's loader.
 */
#include "level_test_env.h"

#include "base/functions.h"
#include "engine/message_boxes.h"
#include "base/variables.h"
#include "frame/controls.h"
#include "frame/frame_clock.h"
#include "level/classes.h"
#include "level/level_directory.h"
#include "level/level_loader.h"

#include <allegro.h>

void LevelTest::SetUp() {
    start_allegro_for_tests();
    ws = install_headless();
    dir = std::make_unique<ScopedTempDir>();
    // Assigned again for each test, since a test may replace these globals and leave them null.
    MicroFont = font;
    MicroCounterFontRed = MicroCounterFontGreen = MicroCounterFontBlue = font;
    reset_engine_globals();
    set_current_level(0);
    reset_frame_globals();
    display_area_w = 256;
    display_area_h = 224;
    set_add_blender(255, 255, 255, 255);
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
    clear_controls();
}

void LevelTest::TearDown() {
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
    clear_controls();
    dir.reset();
}

// The number becomes two hex digits: 0x16 gives Resources/Levels/16.CDL.
std::string LevelTest::level_path(int number) { return "Resources/Levels/" + int2hexstr(number, 2) + ".CDL"; }

// The caller owns the returned camera; notes are shown even if it is null.
CCamera* LevelTest::load(const FixtureLevel& level, int number) {
    write_level_file(level_path(number), level);
    // The notes are shown as the engine shows them, so that the tests see
    // the boxes a user would.
    Notices notes;
    CCamera* camera = load_level(level_path(number), nullptr, &notes);
    show_notices(notes);
    return camera;
}
