// Choosing, checking and preparing the user's ROM image.
#include "import/import.h"
#include "import/import_status.h"

#include "base/functions.h"
#include "base/variables.h"
#include "platform/window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr long ROM_SIZE = 0x400000;
constexpr long HEADER_SIZE = 0x200;

// Writes the image without its header to a new file beside the original and
// renames it over the original only once it is complete, so a failure at any
// point leaves the original as it was.
bool rewrite_without_header(const std::string& path, const std::vector<unsigned char>& image) {
    std::string tmpl = path + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    FILE* out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        unlink(name.data());
        return false;
    }
    bool ok = fwrite(image.data(), 1, image.size(), out) == image.size();
    ok = fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = fclose(out) == 0 && ok;
    if (ok) ok = rename(name.data(), path.c_str()) == 0;
    if (!ok) unlink(name.data());
    return ok;
}

}  // namespace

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

bool Open_DKC_ROM_File() {
    if (ROM) clearerr(ROM);
    const std::string path = GetROMFileName();
    if (path == "NO_FILE_SELECTED") {
        show_message_box("No file was selected. You cannot operate this tool without a ROM image.", "Notice",
                         MB_OK | MB_ICONINFORMATION);
        if (ROM) clearerr(ROM);
        return false;
    }

    if (ROM) fclose(ROM);  // a stream left from an earlier attempt
    ROM = fopen(path.c_str(), "r+b");
    if (!ROM) {
        show_message_box(
            "Could not open the file. Please make sure that the file is not read-only and is not in use by "
            "another program.",
            "Error Opening File", MB_OK | MB_ICONERROR);
        return false;
    }
    fseek(ROM, 0, SEEK_END);
    const long size = ftell(ROM);

    if (size != ROM_SIZE && size < ROM_SIZE + HEADER_SIZE) {
        // Too short to be the image with a header: rewriting it would lose data.
        const std::string text = "This file is not a usable ROM image: it is " + std::to_string(size < 0 ? 0 : size) +
                                 " bytes long, but a DKC NTSC v1.0 ROM image is 4194304 bytes (0x400000), or "
                                 "4194816 bytes (0x400200) with a copier header.\nThe file has not been changed.";
        show_message_box(text, "Unusable ROM Image", MB_OK | MB_ICONERROR);
        return false;
    }

    if (size != ROM_SIZE) {
        const int answer = show_message_box(
            "In order to operate this tool, the Kelvane must remove the ROM's 0x200 copier header.\nWARNING: If an "
            "error occurs re-writing the ROM (this is not likely to happen), the ROM could get deleted.\n\nDo you "
            "want to proceed?",
            "Important Notice", MB_YESNO | MB_ICONWARNING);
        if (answer == IDNO) {
            show_message_box("Sorry, but you cannot operate this tool with a ROM image that contains a header.",
                             "File Header Error", MB_OK | MB_ICONINFORMATION);
            return false;
        }
    }

    import_progress_screen({IMPORT_PROGRESS_TITLE});

    if (size != ROM_SIZE) {
        std::vector<unsigned char> image(static_cast<size_t>(ROM_SIZE));
        const bool read_ok = fseek(ROM, HEADER_SIZE, SEEK_SET) == 0 &&
                             fread(image.data(), 1, image.size(), ROM) == image.size();
        fclose(ROM);
        ROM = nullptr;
        if (!read_ok || !rewrite_without_header(path, image)) {
            show_message_box(
                "The ROM image could not be re-written without its header; the file has not been changed. Please "
                "make sure that its folder is not read-only and that there is enough free disk space.",
                "Error Re-writing File", MB_OK | MB_ICONERROR);
            return false;
        }
        ROM = fopen(path.c_str(), "r+b");
        if (!ROM) {
            show_message_box(
                "Error re-opening the ROM file. Please make sure that the file is not read-only and is not in use by "
                "another program.",
                "Error Re-opening File", MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return true;
}
