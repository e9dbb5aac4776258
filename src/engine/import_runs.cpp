#include "engine/import_runs.h"

#include "base/configuration.h"
#include "base/functions.h"
#include "engine/message_boxes.h"
#include "base/menu_commands.h"
#include "base/variables.h"
#include "engine/engine_globals.h"
#include "import/import.h"
#include "platform/window.h"

#include <atomic>

std::string GetROMFileName() {
    OpenFileRequest request;
    request.title = "Open a ROM image...";
    request.filter_name = "Donkey Kong Country v1.0";
    request.filter_pattern = "*.smc";
    std::string path;
    if (!window_system()->get_open_file_name(MAIN_WINDOW_HANDLE, request, &path) || path.empty())
        return "NO_FILE_SELECTED";
    return path;
}

void show_import_warnings() {
    const std::string warnings = import_warning_lines();
    if (!warnings.empty()) show_message_box("Import complete." + warnings, "Import complete", MB_OK | MB_ICONWARNING);
}

namespace {

std::atomic<bool> g_demo_chosen{false};

// The chosen image imported, with Engine > Import ROM Image... greyed while
// it runs, so that it cannot be asked for again meanwhile. `again`: the user
// asked for another import from the menu, so giving up the file choice is
// no error. Giving it up at the first run offers the demo levels instead
// (`*demo` set when they are chosen).
ImportResult run_import_with_menu_greyed(bool again, bool* demo = nullptr) {
    EnableMenuItem(hMenu2, ID_ENGINE_IMPORT_ROM, MF_GRAYED);
    ImportResult result = ImportResult::Refused;
    const std::string path = GetROMFileName();
    if (path != "NO_FILE_SELECTED") {
        Notices notes;
        result = run_rom_import(path, message_box_sink(), &notes);
        show_notices(notes);
    } else if (!again) {
        // Choosing another image from the menu may be given up: the imported
        // data stays as it was.
        *demo = show_message_box("No file was selected. VANTOR cannot play your own levels without a ROM image.\n\n"
                                 "Play VANTOR's own demo levels instead?",
                                 "Notice", MB_YESNO | MB_ICONINFORMATION) == IDYES;
    }
    EnableMenuItem(hMenu2, ID_ENGINE_IMPORT_ROM, MF_ENABLED);
    return result;
}

// Ends the program so that it starts again on the demo levels.
void play_demo_instead() {
    g_demo_chosen = true;
    GAMEOVER = true;
    PostMessage(MAIN_WINDOW_HANDLE, WM_CLOSE, 0, 0);
}

}  // namespace

bool demo_was_chosen() { return g_demo_chosen; }

void Run_Menu_Import() {
    if (run_import_with_menu_greyed(true) == ImportResult::Done) show_import_warnings();
}

void Run_First_Time_Import() {
    // An empty value counts as present: the data is then incompatible.
    const bool present = config_has_key("hasextracted");
    const std::string text =
        std::string(present ? "The data that VANTOR converted earlier is incompatible with this version.\n\n" : "") +
        "VANTOR plays the levels of the game Donkey Kong Country (the SNES cartridge, North American version 1.0) "
        "from your own ROM image of it, which it converts once.\n\n"
        "Yes: choose your ROM image now.\nNo: play VANTOR's own demo levels instead.";
    if (show_message_box(text, "Notice", MB_YESNO | MB_ICONINFORMATION) != IDYES) {
        play_demo_instead();
        return;
    }
    bool demo = false;
    const ImportResult result = run_import_with_menu_greyed(false, &demo);
    if (result == ImportResult::Done) show_import_warnings();
    if (result == ImportResult::Refused) {
        if (demo) {
            play_demo_instead();
            return;
        }
        GAMEOVER = true;
        PostMessage(MAIN_WINDOW_HANDLE, WM_CLOSE, 0, 0);
    }
}
