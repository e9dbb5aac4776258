// Choosing, checking and preparing the user's ROM image.
#include "import/import.h"
#include "import/import_status.h"
#include "rom/rom_identity.h"

#include "base/file_replace.h"
#include "base/regular_file.h"
#include "platform/window.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// 0x400000 is 4194304 bytes. With the 0x200 (512) bytes of a copier header the file has 4194816.
constexpr long ROM_SIZE = 0x400000;
constexpr long HEADER_SIZE = 0x200;

// What the image last opened for an import identified itself as.
bool g_opened_demo = false;

// The question for an image that is not the one VANTOR reads.
bool import_unknown_image_anyway(const RomIdentification& id, NoticeSink& questions) {
    const std::string text = "This ROM image calls itself \"" + rom_title_text(id) + "\", region " +
                             rom_region_text(id.region) + ", version " + rom_version_text(id.version) +
                             ".\nVANTOR reads the North American version 1.0 image of the game, so with another "
                             "image the levels will come out wrong.\n\nIt is not that image because " +
                             rom_identity_reasons(id) + ".\n\nImport anyway?";
    return questions.notify(Notice{text, "Unknown ROM Image", MB_YESNO | MB_ICONWARNING}) != IDNO;
}

Notice refusal(const std::string& text, const std::string& caption, unsigned icon = MB_ICONERROR) {
    return Notice{text, caption, MB_OK | icon};
}

}  // namespace

bool opened_rom_is_demo() { return g_opened_demo; }

namespace {

// The stream being prepared: closed when the preparation gives up.
class OpenedRom {
public:
    ~OpenedRom() {
        if (file) fclose(file);
    }
    FILE* release() { return std::exchange(file, nullptr); }
    FILE* file = nullptr;
};

}  // namespace

bool Open_DKC_ROM_File(const std::string& path, NoticeSink& questions, Notices* notes, FILE** opened) {
    *opened = nullptr;
    OpenedRom rom;
    FILE*& stream = rom.file;
    // Only removing a header writes to the file: an image that may not be
    // written is read as it is.
    // Only a regular file is opened: a FIFO or a device in its place would
    // hold the program up.
    stream = fopen_regular_file(path, "r+b");
    bool read_only = false;
    if (!stream && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        stream = fopen_regular_file(path, "rb");
        read_only = stream != nullptr;
    }
    if (!stream) {
        notes->push_back(refusal(
            "Could not open the file. Please make sure that it exists, that you may read it and that it is not in "
            "use by another program.",
            "Error Opening File"));
        return false;
    }
    fseek(stream, 0, SEEK_END);
    const long size = ftell(stream);

    if (size != ROM_SIZE && size != ROM_SIZE + HEADER_SIZE) {
        // Only the image itself, or the image behind one copier header, is
        // read: cutting any other size to the image would lose data.
        const std::string text = "This file is not a usable ROM image: it is " + std::to_string(size < 0 ? 0 : size) +
                                 " bytes long, but a DKC NTSC v1.0 ROM image is 4194304 bytes (0x400000), or "
                                 "4194816 bytes (0x400200) with a copier header.\nThe file has not been changed.";
        notes->push_back(refusal(text, "Unusable ROM Image"));
        return false;
    }

    const bool headered = size != ROM_SIZE;
    if (headered && read_only) {
        notes->push_back(refusal(
            "This ROM image has a 0x200 copier header, which VANTOR must remove before it can read the image, but "
            "the file is read-only, so the header cannot be removed.\nMake the file writable, or choose a writable "
            "copy of it, and try again. The file has not been changed.",
            "File Header Error"));
        return false;
    }
    if (headered) {
        const int answer = questions.notify(Notice{
            "In order to operate this tool, VANTOR must remove the ROM's 0x200 copier header.\nNOTE: The file is "
            "replaced only by a complete copy of the image without its header; if an error occurs, the file stays "
            "as it is.\n\nDo you want to proceed?",
            "Important Notice", MB_YESNO | MB_ICONWARNING});
        if (answer == IDNO) {
            notes->push_back(refusal("Sorry, but you cannot operate this tool with a ROM image that contains a header.",
                                     "File Header Error", MB_ICONINFORMATION));
            return false;
        }
    }

    // The image as it will be once the header is gone: identified before
    // anything is written, so that refusing it leaves the file as it was.
    std::vector<unsigned char> image(static_cast<size_t>(ROM_SIZE));
    if (fseek(stream, headered ? HEADER_SIZE : 0, SEEK_SET) != 0 ||
        fread(image.data(), 1, image.size(), stream) != image.size()) {
        notes->push_back(refusal(
            "The ROM image could not be read. Please make sure that the file is not in use by another program.",
            "Error Reading File"));
        return false;
    }
    const RomIdentification identity = identify_rom_image(image.data(), image.size());
    if (identity.kind == RomKind::Unknown && !import_unknown_image_anyway(identity, questions)) return false;
    g_opened_demo = identity.kind == RomKind::Demo;

    import_progress_screen({IMPORT_PROGRESS_TITLE});

    if (headered) {
        fclose(stream);
        stream = nullptr;
        if (!replace_file_contents(path, image.data(), image.size())) {
            notes->push_back(refusal(
                "The ROM image could not be re-written without its header; the file has not been changed. Please "
                "make sure that its folder is not read-only and that there is enough free disk space.",
                "Error Re-writing File"));
            return false;
        }
        stream = fopen_regular_file(path, "r+b");
        if (!stream) {
            notes->push_back(refusal(
                "Error re-opening the ROM file. Please make sure that the file is not read-only and is not in use by "
                "another program.",
                "Error Re-opening File"));
            return false;
        }
    }
    *opened = rom.release();
    return true;
}
