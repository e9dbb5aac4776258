// The small readers of Configuration.INI beside the library's parser: the
// import record check of the first run, and the user folder's (whether the
// folder records a finished import, and AutoRun switched on for the demo).
// Switching AutoRun on must keep what both readers say of the import, and a
// second switch must leave the file as the first left it.
//
// Input: the configuration file.
#include "fuzz_support.h"

#include "base/configuration.h"
#include "engine/user_folder.h"
#include "import/import.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

const std::string USER_FILE = std::string("user/") + CONFIGURATION_FILE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    static const bool folder = (mkdir("user", 0700), true);
    (void)folder;
    fuzz_write_file(CONFIGURATION_FILE, data, size);
    const bool recorded = import_recorded_on_disk();
    fuzz_write_file(USER_FILE, data, size);
    const bool done = import_is_done("user");

    std::string error;
    if (!switch_autorun_on("user", &error)) std::abort();
    const std::string switched = fuzz_read_file(USER_FILE);
    if (import_is_done("user") != done) std::abort();
    fuzz_write_file(CONFIGURATION_FILE, switched);
    if (import_recorded_on_disk() != recorded) std::abort();
    if (!switch_autorun_on("user", &error) || fuzz_read_file(USER_FILE) != switched) std::abort();
    return 0;
}
