// vantor-import [--yes] ROM: the first-run import without a window, into the
// current working directory. The image's identification is the first line;
// progress texts go to standard output, message boxes to standard error; the
// questions (copier header, unknown image) are asked on the terminal unless
// --yes answers them. vantor-import --identify ROM only identifies the image.
#include "import/import.h"
#include "import/import_status.h"
#include "rom/import_ledger.h"
#include "rom/rom_identity.h"

#include "base/configuration.h"
#include "base/resources.h"
#include "base/version.h"

#include "platform/allegro_linux.h"
#include "platform/console_window.h"

#include <allegro.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Holds the progress screen as last passed to print_progress, so the next call can compare against
// it. It starts empty, which makes the first screen print in full.
std::vector<std::string> g_last_screen;

// The import's questions and notes on the terminal, through the console
// backend: "vantor-import: caption: text" on standard error, and a question
// answered as --yes says or asked with [y/N].
class TerminalNotices : public NoticeSink {
public:
    int notify(const Notice& n) override { return window_system()->message_box(nullptr, n.text, n.caption, n.style); }
};

// Prints the lines of a progress screen that changed since the last one.
void print_progress(const std::vector<std::string>& lines) {
    // Lines are compared by position: after {"A", "1"}, a screen {"A", "2"} prints just "2". The
    // size test must come first, since it keeps the index inside the old screen when the new one
    // is longer.
    for (size_t i = 0; i < lines.size(); ++i)
        if (i >= g_last_screen.size() || g_last_screen[i] != lines[i]) std::printf("%s\n", lines[i].c_str());
    // The whole screen is stored, even when it is shorter, so a line that goes away and later
    // returns is printed again.
    g_last_screen = lines;
    // Output to a pipe or file is block buffered; without the flush, progress would show up late.
    std::fflush(stdout);
}

// The exit statuses listed here must be kept in step with the return values in main.
const char USAGE[] =
    "usage: vantor-import [--yes] ROM\n"
    "       vantor-import --identify ROM\n"
    "       vantor-import --help | --version\n"
    "Converts your ROM image of the game (the North American version 1.0) into\n"
    "Resources/ in the current folder, the files VANTOR plays the levels from.\n"
    "\n"
    "  -y, --yes    answer the questions with yes: removing a copier header from\n"
    "               the image, and importing an image that is not the one VANTOR\n"
    "               reads\n"
    "  --identify   only say which image ROM is, from its internal header and\n"
    "               checksum\n"
    "  -h, --help   show this help\n"
    "  --version    show the version\n"
    "\n"
    "Exit status: 0 imported (--identify: the image VANTOR reads, or its demo),\n"
    "1 not imported (--identify: another image, or no image at all), 2 wrong use,\n"
    "3 imported, but some files could not be written or the import could not be\n"
    "recorded.\n";

// Returns the status so that main can leave with it in one statement. The text goes to standard
// error here, while --help sends it to standard output.
int usage_error() {
    std::fputs(USAGE, stderr);
    return 2;
}

// Prints what the image is; false when it is not one VANTOR knows or cannot be
// read as an image. With `with_reasons` (--identify, where no question
// follows) the line also says why an unknown image is not the one VANTOR
// reads; before an import the question says it.
bool print_identification(const std::string& rom, bool with_reasons) {
    RomIdentification id;
    std::string error;
    if (!identify_rom_file(rom, &id, &error)) {
        std::printf("ROM image: not identified: %s\n", error.c_str());
        std::fflush(stdout);
        return false;
    }
    std::string line = rom_identity_line(id);
    if (with_reasons && !id.reasons.empty()) line += "; unknown because " + rom_identity_reasons(id);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return id.kind != RomKind::Unknown;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rom;
    bool yes = false, identify = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("vantor-import (VANTOR) %s\n", VANTOR_VERSION);
            return 0;
        }
        if (arg == "--yes" || arg == "-y")
            yes = true;
        else if (arg == "--identify")
            identify = true;
        else if (arg == "--")
            continue;
        else if (arg.size() > 1 && arg[0] == '-')
            return usage_error();
        else if (rom.empty())
            rom = arg;
        else
            return usage_error();
    }
    if (rom.empty()) return usage_error();
    if (identify) return print_identification(rom, true) ? 0 : 1;
    print_identification(rom, false);

    auto* ws = new ConsoleWindowSystem("vantor-import", yes ? ConsoleWindowSystem::Questions::AnswerYes
                                                            : ConsoleWindowSystem::Questions::Ask);
    set_window_system(ws);
    platform_allegro_set_message_caption(PROGRAM_TITLE);
    if (!platform_allegro_init()) {
        std::fprintf(stderr, "vantor-import: the graphics library could not be started\n");
        return 1;
    }
    for (const Notice& n : open_configuration_file()) print_notice("vantor-import", n);
    set_import_progress_hook(print_progress);

    const auto start = std::chrono::steady_clock::now();
    TerminalNotices terminal;
    Notices notes;
    const ImportResult result = run_rom_import(rom, terminal, &notes);
    for (const Notice& n : notes) terminal.notify(n);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    config_flush();

    if (result == ImportResult::Refused) {
        std::fprintf(stderr, "vantor-import: \"%s\" was not imported.\n", rom.c_str());
        return 1;
    }
    std::printf("Files written:\n");
    for (int k = 0; k < static_cast<int>(ImportFileKind::Count); ++k) {
        const auto kind = static_cast<ImportFileKind>(k);
        const int n = import_written_count(kind);
        std::printf("  %5d %s\n", n, import_kind_name(kind, n));
    }
    for (const std::string& w : import_warnings()) std::printf("Warning: %s\n", w.c_str());
    std::printf("Time taken: %.2f s\n", seconds);
    if (result == ImportResult::Incomplete) {
        const int failed = import_failed_count();
        std::fprintf(stderr, "vantor-import: %d %s could not be written; the import is not recorded as done.\n",
                     failed, failed == 1 ? "file" : "files");
        return 3;
    }
    if (result == ImportResult::NotRecorded) {
        std::fprintf(stderr, "vantor-import: every file was written, but the import could not be recorded in %s; "
                             "it will be offered again at the next start.\n",
                     CONFIGURATION_FILE);
        return 3;
    }
    std::printf("Import complete.\n");
    return 0;
}
