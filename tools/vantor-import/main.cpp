// vantor-import ROM [--yes]: the first-run import without a window, into the
// current working directory. Progress texts go to standard output, message
// boxes to standard error; the header question is asked on the terminal
// unless --yes answers it.
#include "base/configuration.h"
#include "import/import.h"
#include "import/import_status.h"
#include "rom/import_ledger.h"

#include "platform/allegro_linux.h"
#include "platform/window_headless.h"

#include <allegro.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

class TerminalWindowSystem : public HeadlessWindowSystem {
public:
    explicit TerminalWindowSystem(bool yes) : yes_(yes) {}

    int message_box(HWND, const std::string& text, const std::string& caption, unsigned style) override {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        if ((style & MB_BUTTONMASK) != MB_YESNO) return IDOK;
        if (yes_) {
            std::fprintf(stderr, "(answered yes by --yes)\n");
            return IDYES;
        }
        std::fprintf(stderr, "[y/N] ");
        std::string answer;
        if (!std::getline(std::cin, answer)) return IDNO;
        return (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) ? IDYES : IDNO;
    }

private:
    bool yes_;
};

std::vector<std::string> g_last_screen;

// Prints the lines of a progress screen that changed since the last one.
void print_progress(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (i >= g_last_screen.size() || g_last_screen[i] != lines[i]) std::printf("%s\n", lines[i].c_str());
    g_last_screen = lines;
    std::fflush(stdout);
}

int usage() {
    std::fprintf(stderr, "usage: vantor-import ROM [--yes]\n"
                         "Converts a DKC NTSC v1.0 ROM image into Resources/ in the current folder.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rom;
    bool yes = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--yes") || !std::strcmp(argv[i], "-y"))
            yes = true;
        else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
            return usage();
        else if (rom.empty())
            rom = argv[i];
        else
            return usage();
    }
    if (rom.empty()) return usage();

    auto* ws = new TerminalWindowSystem(yes);
    ws->file_dialog_ok = true;
    ws->file_dialog_path = rom;
    set_window_system(ws);
    if (!platform_allegro_init()) {
        std::fprintf(stderr, "vantor-import: the graphics library could not be started\n");
        return 1;
    }
    open_configuration_file();
    set_import_progress_hook(print_progress);

    const auto start = std::chrono::steady_clock::now();
    const ImportResult result = run_rom_import();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    config_flush();

    if (result == ImportResult::Refused) {
        std::fprintf(stderr, "vantor-import: \"%s\" was not imported.\n", rom.c_str());
        return 1;
    }
    std::printf("Files written:\n");
    for (int k = 0; k < static_cast<int>(ImportFileKind::Count); ++k) {
        const auto kind = static_cast<ImportFileKind>(k);
        std::printf("  %5d %s\n", import_written_count(kind), import_kind_name(kind));
    }
    std::printf("Time taken: %.2f s\n", seconds);
    if (result == ImportResult::Incomplete) {
        std::fprintf(stderr, "vantor-import: %d files could not be written; the import is not recorded as done.\n",
                     import_failed_count());
        return 3;
    }
    std::printf("Import complete.\n");
    return 0;
}
