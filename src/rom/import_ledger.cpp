/*
 * Keeps the import's tally in file-level variables: counts of written files, paths of failed ones,
 * and lists behind the warnings. Writers report through the note functions, which either reach
 * count() at once or, while notes are held, queue in g_held until import_release_notes() replays
 * them in order. The record file functions wrap a BFAR slot and turn its result into such a note.
 * The summary functions only read what has been counted, so held notes must be released before the
 * totals are complete. Nothing here takes a lock, so notes must not be made from several threads
 * at once.
 */
#include "rom/import_ledger.h"

#include "base/functions.h"
#include "bfar/BFAR.h"
#include "rom/level_limits.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Indexed by kind, with Count as the size. Count is therefore no valid index here: it may stand as
// the kind of a failed note only, because count() uses the kind just for written files.
int g_written[static_cast<int>(ImportFileKind::Count)];
std::vector<std::string> g_failed;
std::vector<int> g_cut_banana_lists;
std::vector<std::string> g_cut_levels;  // "16 (2055 x 16 blocks)"
std::vector<int> g_sprites_without_image;

struct HeldNote {
    ImportFileKind kind;
    std::string path;  // empty for a written file of a known outcome
    bool written;
    // The shared pointer keeps the vector alive until the release. Its elements are char because
    // separate chars can be set by different threads without a race, which the packed bits of
    // vector<bool> would not allow.
    std::shared_ptr<const std::vector<char>> outcomes;  // set: the outcome is outcomes[index]
    size_t index;
};
bool g_holding = false;
std::vector<HeldNote> g_held;

// Both direct and released notes end here. A written file leaves only its kind behind, a failed
// one only its path.
void count(ImportFileKind kind, const std::string& path, bool written) {
    if (written)
        ++g_written[static_cast<int>(kind)];
    else
        g_failed.push_back(path);
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The nearest folder above `path` that exists, with a trailing '/'; "./"
// for a name without one.
std::string existing_folder_of(const std::string& path) {
    std::string folder = path;
    for (;;) {
        while (!folder.empty() && folder.back() == '/') folder.pop_back();
        // Each pass drops one name from the end: "out/tiles/a.png" gives "out/tiles/", and if that
        // is no folder, "out/". The slashes are stripped first, as otherwise rfind would find the
        // same trailing slash again and the loop would not end.
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) return "./";
        folder.resize(slash + 1);
        if (is_folder(folder)) return folder;
    }
}
}  // namespace

void import_note_written(ImportFileKind kind) {
    if (g_holding)
        g_held.push_back({kind, std::string(), true, nullptr, 0});
    else
        count(kind, std::string(), true);
}

void import_hold_notes() { g_holding = true; }

bool import_notes_held() { return g_holding; }

void import_note_when_known(ImportFileKind kind, const std::string& path,
                            std::shared_ptr<const std::vector<char>> outcomes, size_t index) {
    // The outcome may not be set yet, so it is not read here.
    if (g_holding) {
        g_held.push_back({kind, path, false, std::move(outcomes), index});
        return;
    }
    // With no holding the outcome is read at once and must already be final.
    count(kind, path, (*outcomes)[index] != 0);
}

void import_release_notes() {
    g_holding = false;
    // A note with outcomes goes by the outcome alone; its `written` is just a placeholder false.
    for (const HeldNote& n : g_held) count(n.kind, n.path, n.outcomes ? (*n.outcomes)[n.index] != 0 : n.written);
    g_held.clear();
}

int import_written_count(ImportFileKind kind) { return g_written[static_cast<int>(kind)]; }

const char* import_kind_name(ImportFileKind kind, int count) {
    // Only a count of exactly 1 takes the singular; 0 reads "files".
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

// Notes still held are dropped without being counted, and holding ends, so a new import has to ask
// for it again.
void import_reset_failures() {
    g_holding = false;
    g_held.clear();
    g_failed.clear();
    g_cut_banana_lists.clear();
    g_cut_levels.clear();
    g_sprites_without_image.clear();
    for (int& n : g_written) n = 0;
}

void import_note_failed_write(const std::string& path) {
    if (g_holding)
        g_held.push_back({ImportFileKind::Count, path, false, nullptr, 0});
    else
        count(ImportFileKind::Count, path, false);
}

int import_failed_count() { return static_cast<int>(g_failed.size()); }

std::string import_first_failed() { return g_failed.empty() ? std::string() : g_failed.front(); }

std::vector<ImportFolderFailure> import_unwritable_folders() {
    std::vector<ImportFolderFailure> out;
    for (const std::string& path : g_failed) {
        // Found by looking at the disk now, not when the write failed, so a folder made since then
        // changes the grouping.
        const std::string folder = existing_folder_of(path);
        bool found = false;
        for (ImportFolderFailure& f : out)
            if (f.folder == folder) {
                ++f.files;
                found = true;
                break;
            }
        if (!found) out.push_back({folder, 1});
    }
    std::vector<ImportFolderFailure> unwritable;
    // Making a file in a folder needs both write and search permission on it. Failures in a folder
    // that has both, such as from a full disk, are left out here and show only in
    // import_failed_count().
    for (const ImportFolderFailure& f : out)
        if (access(f.folder.c_str(), W_OK | X_OK) != 0) unwritable.push_back(f);
    return unwritable;
}

void import_remove_old_file(const std::string& path) {
    // Looking first takes no lock on the folder, which parallel writers share.
    struct stat st;
    // lstat looks at the link itself, so a symbolic link is not a regular file here and stays in
    // place, as does a folder or a device.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

int import_open_record_file(const std::string& path) {
    import_remove_old_file(path);
    // A failure is counted by the ledger and reported in the import's summary.
    const int opened = BFAR_open(path.c_str(), BFAR_SLOT_LEVEL, BFAR_WRITE) ? 1 : 0;
    BFAR_switch(BFAR_SLOT_LEVEL);
    return opened;
}

void import_finish_record_file(const std::string& path, int opened, ImportFileKind kind) {
    // Nothing was opened, so there is no slot to close and no file to remove.
    if (!opened) {
        import_note_failed_write(path);
        return;
    }
    BFAR_close(BFAR_SLOT_LEVEL);
    // Asked only after the close, since the close can fail too and its result counts. The partial
    // file is removed so that it cannot pass for a complete one.
    if (!BFAR_wrote_whole_file(BFAR_SLOT_LEVEL)) {
        unlink(path.c_str());
        import_note_failed_write(path);
        return;
    }
    import_note_written(kind);
}

// This and the two notes below go straight to their lists even while notes are held.
void import_note_cut_banana_list(int level_id) { g_cut_banana_lists.push_back(level_id); }

void import_note_cut_level(int level_id, long width, long height) {
    g_cut_levels.push_back(int2hexstr(level_id, 2) + " (" + std::to_string(width) + " x " + std::to_string(height) +
                           " blocks)");
}

void import_note_sprite_without_image(int sprite) { g_sprites_without_image.push_back(sprite); }

// Gives at most one line per sort of warning, in a fixed order: cut banana lists, cut levels,
// sprites without a picture. Entries are not merged, so a level noted twice is named twice and
// counted as two.
std::vector<std::string> import_warnings() {
    std::vector<std::string> lines;
    if (!g_cut_banana_lists.empty()) {
        const size_t n = g_cut_banana_lists.size();
        std::string levels;
        for (size_t i = 0; i < n; ++i) levels += (i ? ", " : "") + int2hexstr(g_cut_banana_lists[i], 2);
        const std::string limit = std::to_string(MAX_BANANA_RECORDS);
        lines.push_back((n == 1 ? "The banana list of level " + levels + " had"
                                : "The banana lists of " + std::to_string(n) + " levels (" + levels + ") had") +
                        " more than " + limit + " records and " + (n == 1 ? "was" : "were") + " cut after " + limit +
                        ".");
    }
    if (!g_cut_levels.empty()) {
        const size_t n = g_cut_levels.size();
        std::string levels;
        for (size_t i = 0; i < n; ++i) levels += (i ? ", " : "") + g_cut_levels[i];
        const std::string limit = std::to_string(MAX_LEVEL_BLOCKS);
        lines.push_back((n == 1 ? "Level " + levels + " is" : "Levels " + levels + " are") +
                        " larger than the player can show (" + limit + " blocks in either direction); " +
                        (n == 1 ? "it was" : "they were") + " cut to " + limit + ".");
    }
    if (!g_sprites_without_image.empty()) {
        const size_t n = g_sprites_without_image.size();
        std::string sprites;
        for (size_t i = 0; i < n; ++i) sprites += (i ? ", " : "") + int2hexstr(g_sprites_without_image[i], 4);
        lines.push_back((n == 1 ? "Sprite " + sprites + " has" : "Sprites " + sprites + " have") +
                        " no picture in the image: no sprite image was written for " + (n == 1 ? "it." : "them."));
    }
    return lines;
}
