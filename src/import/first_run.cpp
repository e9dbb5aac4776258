// The first-run import of the engine thread.
#include "import/converters.h"
#include "import/import.h"
#include "import/import_staging.h"
#include "import/import_status.h"
#include "level/level_files.h"
#include "level/physics_known.h"
#include "rom/import_ledger.h"
#include "rom/rom_reader.h"

#include "bfar/BFAR.h"

#include "base/configuration.h"
#include "base/folder_lock.h"
#include "base/functions.h"
#include "base/regular_file.h"
#include "base/resources.h"
#include "base/variables.h"
#include "platform/window.h"

#include <allegro.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

// What becomes of a failed import: the earlier one stays, or none is there.
std::string after_failure() {
    return config_get_hex("hasextracted", -1) == 0x402 ? "The earlier import stays as it was."
                                                        : "The import will be offered again at the next start.";
}

// One note for each folder that cannot be written, then the summary.
void report_incomplete(Notices* notes) {
    for (const ImportFolderFailure& f : import_unwritable_folders())
        notes->push_back(error_notice("The folder \"" + f.folder + "\" cannot be written: " + std::to_string(f.files) +
                          (f.files == 1 ? " file" : " files") +
                          " of the import could not be saved in it.\nPlease make sure that the folder is not "
                          "read-only and belongs to you.",
                      "Folder cannot be written"));
    const int n = import_failed_count();
    const std::string text = "The import could not write " + std::to_string(n) + (n == 1 ? " file" : " files") +
                             ", the first being \"" + import_first_failed() +
                             "\".\nPlease make sure that the folder is not read-only and that there is enough "
                             "free disk space.\n" + after_failure() + import_warning_lines();
    notes->push_back(error_notice(text, "Import incomplete"));
}

// The staging folder could not be made, or its folders not moved into place.
void report_not_in_place(const std::string& why, Notices* notes) {
    notes->push_back(error_notice(why + "\nPlease make sure that the folder is not read-only and belongs to you, "
                                        "and that there is enough free disk space.\n" + after_failure(),
                                  "Folder cannot be written"));
    notes->push_back(error_notice("The import could not be put in place.\n" + after_failure() +
                                      import_warning_lines(),
                                  "Import incomplete"));
}

// Stores `hasextracted` and checks that it reached the file; otherwise one
// note says that the import will be offered again.
bool record_import(Notices* notes) {
    config_set_hex("hasextracted", 0x402);
    config_flush();
    if (import_recorded_on_disk()) return true;
    notes->push_back(error_notice(std::string("Every file of the import was written, but the import could not be recorded in \"") +
                      CONFIGURATION_FILE +
                      "\".\nPlease make sure that the file is not read-only and that there is enough free disk "
                      "space.\nThe import will be offered again at the next start." + import_warning_lines(),
                  "Import not recorded"));
    return false;
}

// A file-size limit makes a write fail (and be counted) instead of ending the
// process without a word.
class IgnoreFileSizeSignal {
public:
    // Ignores SIGXFSZ while the object lives. The previous action is kept in saved_ and put back
    // by the destructor.
    IgnoreFileSizeSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &saved_);
    }
    ~IgnoreFileSizeSignal() { sigaction(SIGXFSZ, &saved_, nullptr); }
    // A copy would restore the saved action a second time, possibly while the signal should still
    // be ignored.
    IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
    IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

private:
    struct sigaction saved_ {};
};

}  // namespace

// True when the configuration file on disk says that the import is done:
// Allegro's writer does not tell whether the file could be written.
bool import_recorded_on_disk() {
    FILE* f = fopen_regular_file(CONFIGURATION_FILE, "rb");
    if (!f) return false;
    bool in_settings = false, recorded = false;
    char buf[1024];
    auto trim = [](std::string t) {
        const size_t b = t.find_first_not_of(" \t\r\n");
        const size_t e = t.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    };
    while (!recorded && fgets(buf, sizeof buf, f)) {
        const std::string line = trim(buf);
        if (!line.empty() && line[0] == '[') {
            in_settings = line == "[settings]";
            continue;
        }
        const size_t eq = line.find('=');
        if (in_settings && eq != std::string::npos)
            recorded = trim(line.substr(0, eq)) == "hasextracted" && trim(line.substr(eq + 1)) == "402";
    }
    fclose(f);
    return recorded;
}

ImportResult run_rom_import(const std::string& path, NoticeSink& questions, Notices* notes) {
    // Another VANTOR playing in this folder would read files the import
    // rewrites.
    const FolderImportLock folder;
    if (!folder.taken()) {
        notes->push_back(error_notice("Another VANTOR is running in this folder, so the ROM image was not imported: "
                                      "an import rewrites the files that it plays.\nClose the other VANTOR, then "
                                      "import the image again.",
                                      "Import refused"));
        return ImportResult::Refused;
    }
    const IgnoreFileSizeSignal ignore_file_size_signal;
    import_reset_failures();
    recover_staged_import();
    FILE* file = nullptr;
    if (!Open_DKC_ROM_File(path, questions, notes, &file)) return ImportResult::Refused;
    RomReader rom(file);
    // Everything is written into the staging folder; the earlier import (and
    // its record) stays as it is until the new one is whole.
    ImportStaging staging;
    if (!staging.ok()) {
        fclose(file);
        report_not_in_place(staging.error(), notes);
        return ImportResult::Incomplete;
    }
    for (int k = 0; k < NUM_RESOURCE_FOLDERS; ++k) CreateFolder(RESOURCE_FOLDERS[k]);

    import_progress_screen({IMPORT_PROGRESS_TITLE, "Generating DKC1 Banana Group Sets..."});
    save_banana_maps_file(rom);
    import_progress_screen({IMPORT_PROGRESS_TITLE, "Generating level files..."});
    append_notices(notes, Generate_Levels_DKC1(rom));
    gfxdata.clear();
    paldata.clear();
    tisdata.clear();
    extract_all_tilesets(rom);
    // Which of the physmap files hold real physics. An import that stops
    // before this is not recorded as done, and is offered again.
    if (!write_physics_known_file(opened_rom_is_demo())) import_note_failed_write(PHYSICS_KNOWN_FILE);

    fclose(file);
    append_notices(notes, BFAR_take_notes());
    if (import_failed_count() > 0) {
        // The folders that could not be written are told apart in the staging.
        report_incomplete(notes);
        staging.leave();
        discard_staged_import();
        return ImportResult::Incomplete;
    }
    std::string why;
    if (!staging.commit(&why)) {
        discard_staged_import();
        report_not_in_place(why, notes);
        return ImportResult::Incomplete;
    }
    discard_staged_import();
    if (!record_import(notes)) return ImportResult::NotRecorded;
    return ImportResult::Done;
}

std::string import_warning_lines() {
    std::string text;
    for (const std::string& w : import_warnings()) text += "\n" + w;
    return text;
}
