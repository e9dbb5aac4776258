#include "engine/import_runs.h"

#include "base/configuration.h"
#include "base/functions.h"
#include "engine/message_boxes.h"
#include "base/menu_commands.h"
#include "base/variables.h"
#include "import/import.h"
#include "platform/window.h"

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

// The chosen image imported, with Engine > Import ROM Image... greyed while
// it runs, so that it cannot be asked for again meanwhile. `again`: the user
// asked for another import from the menu, so giving up the file choice is
// no error.
ImportResult run_import_with_menu_greyed(bool again) {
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
        show_message_box("No file was selected. You cannot operate this tool without a ROM image.", "Notice",
                         MB_OK | MB_ICONINFORMATION);
    }
    EnableMenuItem(hMenu2, ID_ENGINE_IMPORT_ROM, MF_ENABLED);
    return result;
}

}  // namespace

void Run_Menu_Import() {
    if (run_import_with_menu_greyed(true) == ImportResult::Done) show_import_warnings();
}

void Run_First_Time_Import() {
    // An empty value counts as present: the data is then incompatible.
    const bool present = config_has_key("hasextracted");
    show_message_box(present ? "You must extract some data from a DKC NTSC v1.0 ROM.\nThe currently available data is "
                               "incompatible with this version.\nIf a ROM image is not provided, this program will "
                               "not run."
                             : "You must extract some data from a DKC NTSC v1.0 ROM first.\nIf a ROM image is not "
                               "provided, this program will not run.",
                     "Notice", MB_OK | MB_ICONINFORMATION);
    const ImportResult result = run_import_with_menu_greyed(false);
    if (result == ImportResult::Done) show_import_warnings();
    if (result == ImportResult::Refused) {
        GAMEOVER = true;
        PostMessage(MAIN_WINDOW_HANDLE, WM_CLOSE, 0, 0);
    }
}
