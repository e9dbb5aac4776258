// Configuration.INI at start-up: the file from the input is checked and
// handed to the graphics library as the engine's start-up does it, the
// stored settings are read and applied (the menu commands they post are
// taken from the queue), one setting is changed and the file written back.
// A file the library's parser would spin on shows up as a timeout.
//
// Input: the configuration file.
#include "fuzz_support.h"

#include "base/configuration.h"
#include "engine/InitAllegro.h"

#include <cstdio>
#include <string>

namespace {
const char* const KEYS[] = {"hasextracted", "dispscale", "fpscount", "miscvars", "runimmediate", "apppriority"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    std::remove(CONFIGURATION_FILE);
    std::remove((std::string(CONFIGURATION_FILE) + ".bad").c_str());
    fuzz_write_file(CONFIGURATION_FILE, data, size);
    (void)open_configuration_file();
    for (const char* key : KEYS) {
        config_has_key(key);
        config_get_int(key, 0);
    }
    config_get_hex("hasextracted", 0);
    apply_stored_settings();
    fuzz_drain_messages();
    config_set_hex("hasextracted", 0x402);
    config_flush();
    fuzz_take_box_count();
    return 0;
}
