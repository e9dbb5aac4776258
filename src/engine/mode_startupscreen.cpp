#include "engine/mode_startupscreen.h"

#include "base/file_checks.h"
#include "base/functions.h"
#include "engine/message_boxes.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "base/variables.h"
#include "engine/engine_globals.h"
#include "frame/frame_clock.h"

#include <allegro.h>

void STARTUP_SCREEN_SUBFUNCTION() {
    // In the start screen the menu bar is always attached, also when a
    // full-screen level without its bar gave up on a file it could not use.
    SetMenu(MAIN_WINDOW_HANDLE, MAIN_MENU_HANDLE);
    // A truncated image is refused before it is decoded.
    BITMAP* image = image_file_is_complete(START_SCREEN_IMAGE_FILE) ? pngfile_load(START_SCREEN_IMAGE_FILE) : nullptr;
    if (!image) abort_on_error(std::string("Error loading \"") + START_SCREEN_IMAGE_FILE + "\"");
    // The game picture: the image's top-left 256 x 224 (an image that is
    // smaller leaves black), with the frame rate drawn over it when wanted.
    BITMAP* picture = create_bitmap_ex(32, 256, 224);
    if (!picture) {
        destroy_bitmap(image);
        abort_on_error("Not enough memory for the start screen!");
    }

    run_mode_loop(nullptr, [&] {
        clear_to_color(picture, makecol32(0, 0, 0));
        blit(image, picture, 0, 0, 0, 0, 256, 224);
        draw_fps_counter(picture);
        // The menu bar stays attached in the start screen, so in full screen
        // the picture is its height shorter.
        stretch_to_display(active_page, picture, 256, 224, WIN_SCREEN_MODE != SCREEN_WINDOWED ? menuheight : 0);
    });

    destroy_bitmap(picture);
    destroy_bitmap(image);
}
