#include "rom/import_ledger.h"

#include "bfar/BFAR.h"

#include <sys/stat.h>

namespace {
int g_written[static_cast<int>(ImportFileKind::Count)];
int g_failed = 0;
std::string g_first_failed;
}  // namespace

void import_note_written(ImportFileKind kind) { ++g_written[static_cast<int>(kind)]; }

int import_written_count(ImportFileKind kind) { return g_written[static_cast<int>(kind)]; }

const char* import_kind_name(ImportFileKind kind, int count) {
    const bool one = count == 1;
    switch (kind) {
        case ImportFileKind::Level: return one ? "level file" : "level files";
        case ImportFileKind::BananaGroupSet: return one ? "banana group set file" : "banana group set files";
        case ImportFileKind::Physmap: return one ? "physmap file" : "physmap files";
        case ImportFileKind::Tile: return one ? "tile image" : "tile images";
        case ImportFileKind::Sprite: return one ? "sprite image" : "sprite images";
        case ImportFileKind::CollisionData: return one ? "collision data file" : "collision data files";
        case ImportFileKind::Count: break;
    }
    return one ? "file" : "files";
}

void import_reset_failures() {
    g_failed = 0;
    g_first_failed.clear();
    for (int& n : g_written) n = 0;
}

void import_note_failed_write(const std::string& path) {
    if (g_failed == 0) g_first_failed = path;
    ++g_failed;
}

int import_failed_count() { return g_failed; }

std::string import_first_failed() { return g_first_failed; }

void import_finish_record_file(const std::string& path, int opened, ImportFileKind kind) {
    if (!opened) {
        import_note_failed_write(path);
        return;
    }
    BFAR_switch(0);
    const unsigned long bits = BFAR_getcounter();
    BFAR_close(0);
    // The record module does not report a failed write (a full disk, say), so
    // the file's length on disk is the proof that every byte arrived.
    struct stat st;
    const long long want = static_cast<long long>((bits + 7) / 8);
    if (stat(path.c_str(), &st) != 0 || static_cast<long long>(st.st_size) != want) {
        import_note_failed_write(path);
        return;
    }
    import_note_written(kind);
}
