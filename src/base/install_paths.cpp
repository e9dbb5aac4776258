/*
 * Finds the data and plug-in folders from the place of the running program, not from the working
 * folder. Each folder lookup joins a relative path to program_folder(), tests that the expected
 * content is there and returns an empty string when it is not. find_data_file tries the data
 * folders only after allow_installed_data_files() has set its flag.
 */
#include "base/install_paths.h"

#include "base/resources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

// Paths from the programs' folder to the installed data and plug-ins, given
// by the build from the install layout ("../share/vantor", "../lib/vantor").
#ifndef VANTOR_BIN_TO_DATA
#define VANTOR_BIN_TO_DATA "../share/vantor"
#endif
#ifndef VANTOR_BIN_TO_PLUGINS
#define VANTOR_BIN_TO_PLUGINS "../lib/vantor"
#endif

namespace {

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The installed data folder is recognised by its first data file, so that a
// build folder with a stray "share" folder is not taken for an installation.
bool g_fallback_allowed = false;

// The first list entry is the marker, so reordering the list changes what counts as an
// installation.
bool holds_data(const std::string& folder) { return is_file(folder + "/" + installed_data_files().front()); }

// `path` without "..", for messages and stamps.
std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

}  // namespace

const std::vector<std::string>& installed_data_files() {
    // Built at the first call and kept, so the returned reference stays valid.
    static const std::vector<std::string> files = {
        MICRO_FONT_FILE,         MICRO_COUNTER_FONT_RED_FILE, MICRO_COUNTER_FONT_GREEN_FILE,
        MICRO_COUNTER_FONT_BLUE_FILE, CURSOR_IMAGE_FILE,     START_SCREEN_IMAGE_FILE,
        PHYSICS_PICTURE_FILE,    FRAME_MISSED_SOUND_FILE,
    };
    return files;
}

const std::vector<std::string>& installed_plugin_files() {
    static const std::vector<std::string> files = {INPUT_PLUGIN_FILE, OUTPUT_PLUGIN_FILE};
    return files;
}

std::string program_folder() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the count n.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    // "/opt/v/bin/tool" gives "/opt/v/bin"; a program directly in "/" gives an empty string, which
    // the callers take as unknown.
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string installed_data_folder() {
    const std::string bin = program_folder();
    if (bin.empty()) return "";
    const std::string data = bin + "/" + VANTOR_BIN_TO_DATA;
    return holds_data(data) ? resolved(data) : "";
}

std::string installed_plugin_folder() {
    // Plug-ins count only beside installed data, so a lone plug-in folder is not used.
    if (installed_data_folder().empty()) return "";
    const std::string plugins = program_folder() + "/" + VANTOR_BIN_TO_PLUGINS;
    return is_folder(plugins) ? resolved(plugins) : "";
}

std::string build_run_folder() {
    const std::string bin = program_folder();
    if (bin.empty()) return "";
    const std::string run = bin + "/../run";
    return holds_data(run) ? resolved(run) : "";
}

void allow_installed_data_files() { g_fallback_allowed = true; }

std::string find_data_file(const std::string& relative) {
    // A file in the working folder wins, and while the fallback is not allowed the relative name
    // comes back even if nothing is there.
    if (is_file(relative) || !g_fallback_allowed) return relative;
    for (const std::string& folder : {installed_data_folder(), build_run_folder()}) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + relative;
        if (is_file(candidate)) return candidate;
    }
    return relative;
}
