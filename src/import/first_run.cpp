// The first-run import of the engine thread.
#include "import/converters.h"
#include "import/import.h"
#include "import/import_status.h"
#include "level/level_files.h"
#include "rom/import_ledger.h"

#include "base/configuration.h"
#include "base/functions.h"
#include "base/resources.h"
#include "base/variables.h"
#include "platform/window.h"

#include <allegro.h>

#include <string>

namespace {

void close_rom() {
    if (ROM) fclose(ROM);
    ROM = nullptr;
}

void report_incomplete() {
    const int n = import_failed_count();
    const std::string text = "The import could not write " + std::to_string(n) + (n == 1 ? " file" : " files") +
                             ", the first being \"" + import_first_failed() +
                             "\".\nPlease make sure that the folder is not read-only and that there is enough "
                             "free disk space.\nThe import will be offered again at the next start.";
    Error_Message(text, "Import incomplete");
}

}  // namespace

ImportResult run_rom_import(bool again) {
    import_reset_failures();
    if (!Open_DKC_ROM_File(again)) {
        close_rom();
        return ImportResult::Refused;
    }
    if (config_get_hex("hasextracted", -1) == 0x402) {
        config_remove_key("hasextracted");
        config_flush();
    }
    for (int k = 0; k < NUM_RESOURCE_FOLDERS; ++k) CreateFolder(RESOURCE_FOLDERS[k]);

    import_progress_screen({IMPORT_PROGRESS_TITLE, "Generating DKC1 Banana Group Sets..."});
    save_banana_maps_file();
    import_progress_screen({IMPORT_PROGRESS_TITLE, "Generating level files..."});
    Generate_Levels_DKC1();
    gfxdata.clear();
    paldata.clear();
    tisdata.clear();
    extract_all_tilesets();

    close_rom();
    if (import_failed_count() > 0) {
        report_incomplete();
        return ImportResult::Incomplete;
    }
    config_set_hex("hasextracted", 0x402);
    config_flush();
    return ImportResult::Done;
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
    if (run_rom_import() == ImportResult::Refused) {
        GAMEOVER = true;
        PostMessage(MAIN_WINDOW_HANDLE, WM_CLOSE, 0, 0);
    }
}
