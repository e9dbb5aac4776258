/*
 * Passes each progress text first to the one registered listener, if any, then draws and shows it
 * within the same call when there is a page, so a step's text is up before its work starts.
 */
#include "import/import_status.h"

#include "base/variables.h"
#include "frame/frame_clock.h"
#include "import/import.h"

#include <allegro.h>

namespace {
ImportProgressHook g_hook = nullptr;
}  // namespace

void import_progress_screen(const std::vector<std::string>& lines) {
    if (g_hook) g_hook(lines);
    if (!active_page) return;
    clear_to_color(active_page, makeacol32(235, 233, 237, 255));
    int y = 1;
    for (const std::string& line : lines) {
        textprintf_ex(active_page, font, 1, y, makeacol32(0, 0, 0, 255), -1, "%s", line.c_str());
        y += 8;
    }
    UpdateScreen();
}

void import_archetype_progress(int archetype, const char* step) {
    // Archetypes count from 0 but are shown from 1.
    import_progress_screen({IMPORT_PROGRESS_TITLE, "Archetype " + std::to_string(archetype + 1) + " of 14", step});
}

void set_import_progress_hook(ImportProgressHook hook) { g_hook = hook; }
