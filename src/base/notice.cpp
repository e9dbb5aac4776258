/*
 * Builds notices, moves them between lists and prints them for tools; the lists belong to the
 * callers and nothing is kept here.
 */
#include "base/notice.h"

#include <cstdio>

Notice error_notice(const std::string& text, const std::string& caption) {
    return Notice{text, caption, MB_OK | MB_ICONERROR, true};
}

Notice file_open_notice(const std::string& path) {
    return error_notice("Could not open \"" + path + "\".", "Error opening file!");
}

void append_notices(Notices* notes, const Notices& more) { notes->insert(notes->end(), more.begin(), more.end()); }

Notices take_notices(Notices* notes) {
    Notices taken;
    // Swapping with an empty list clears the caller's without copying, so an immediate second call
    // returns none.
    taken.swap(*notes);
    return taken;
}

void print_notice(const std::string& tool, const Notice& notice) {
    std::fflush(stdout);  // progress lines on standard output come first
    std::fprintf(stderr, "%s: %s: %s\n", tool.c_str(), notice.caption.c_str(), notice.text.c_str());
}
