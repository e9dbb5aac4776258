#include "import/import_staging.h"

#include "base/install_paths.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

const char* const IMPORT_STAGING_FOLDER = "Resources.staging";

namespace {

// Marks a staging folder whose import is complete.
const char* const COMPLETE_MARK = "Resources.staging/complete";
const char* const STAGED = "Resources.staging/Resources/";
const char* const REPLACED = "Resources.staging/replaced/";
// The folders of Resources that an import writes whole.
const char* const IMPORTED_FOLDERS[] = {"Levels", "Tilesets", "Sprites", "Banana Group Sets", "Physmaps"};

std::function<void()> g_hook;

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Removes what the folder `dir` holds, entry by entry relative to the
// folder, so that each removal names one entry instead of a whole path and
// needs no stat of its own; the folder's own entry stays. Symbolic links are
// removed, never followed. An entry that cannot be removed stays, and so
// does the folder that holds it; the rest still goes.
void remove_contents(int dir) {
    DIR* d = fdopendir(dir);
    if (!d) {
        close(dir);
        return;
    }
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        bool folder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            folder = fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!folder) {
            unlinkat(dirfd(d), e->d_name, 0);
            continue;
        }
        const int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) remove_contents(sub);
        unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR);
    }
    closedir(d);
}

void remove_tree(const std::string& path) {
    const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        remove_contents(dir);
        rmdir(path.c_str());
    } else {
        // Not a folder (or a link to one): the entry alone goes.
        unlink(path.c_str());
    }
}

// Copies `from` to `to`; false when it cannot.
bool copy_file(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[65536];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) std::remove(to.c_str());
    return ok;
}

// Moves the staged folders into place, each old one into the staging's
// "replaced"; the steps can be repeated after an interruption: a folder
// still staged has not been moved in yet. False when one cannot be moved,
// after every folder moved so far has gone back (when `undo`).
bool move_into_place(bool undo, std::string* error) {
    mkdir("Resources", 0777);
    mkdir(REPLACED, 0777);
    std::vector<std::string> moved;
    for (const char* f : IMPORTED_FOLDERS) {
        const std::string staged = std::string(STAGED) + f, current = std::string("Resources/") + f,
                          replaced = std::string(REPLACED) + f;
        if (!exists(staged)) continue;
        const bool had = exists(current) && !exists(replaced);
        if ((had && rename(current.c_str(), replaced.c_str()) != 0) ||
            rename(staged.c_str(), current.c_str()) != 0) {
            if (error)
                *error = "The folder \"" + current + "/\" cannot be replaced by the new import's: " +
                         std::strerror(errno) + ".";
            if (had && !exists(current)) rename(replaced.c_str(), current.c_str());
            if (undo)
                for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
                    const std::string cur = "Resources/" + *it;
                    rename(cur.c_str(), (STAGED + *it).c_str());
                    rename((REPLACED + *it).c_str(), cur.c_str());
                }
            return false;
        }
        moved.push_back(f);
    }
    return true;
}

}  // namespace

void discard_staged_import() { remove_tree(IMPORT_STAGING_FOLDER); }

void recover_staged_import() {
    if (!exists(IMPORT_STAGING_FOLDER)) return;
    // Marked complete: the program ended while the folders were moved in.
    if (exists(COMPLETE_MARK)) move_into_place(false, nullptr);
    discard_staged_import();
}

void set_import_staging_hook(std::function<void()> hook) { g_hook = std::move(hook); }

ImportStaging::ImportStaging() {
    discard_staged_import();
    home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_ < 0 || mkdir(IMPORT_STAGING_FOLDER, 0777) != 0 || chdir(IMPORT_STAGING_FOLDER) != 0) {
        error_ = std::string("The folder \"") + IMPORT_STAGING_FOLDER + "/\" for the new import cannot be made: " +
                 std::strerror(errno) + ".";
        leave();
        return;
    }
    ok_ = mkdir("Resources", 0777) == 0;
    if (!ok_) error_ = std::string("The folder \"") + STAGED + "\" cannot be made: " + std::strerror(errno) + ".";
    if (ok_ && g_hook) g_hook();
}

ImportStaging::~ImportStaging() {
    leave();
    if (home_ >= 0) close(home_);
}

void ImportStaging::leave() {
    if (home_ >= 0 && fchdir(home_) != 0) { /* the folder stays the staging one; nothing else to do */ }
}

bool ImportStaging::commit(std::string* error) {
    leave();
    // The installed files among the imported folders come along.
    for (const std::string& f : installed_data_files())
        for (const char* folder : IMPORTED_FOLDERS)
            if (f.rfind(std::string("Resources/") + folder + "/", 0) == 0 && exists(f) &&
                !copy_file(f, std::string(IMPORT_STAGING_FOLDER) + "/" + f)) {
                *error = "\"" + f + "\" cannot be copied into the new import: " + std::strerror(errno) + ".";
                return false;
            }
    FILE* mark = std::fopen(COMPLETE_MARK, "wb");
    if (!mark || std::fclose(mark) != 0) {
        *error = std::string("\"") + COMPLETE_MARK + "\" cannot be written: " + std::strerror(errno) + ".";
        return false;
    }
    if (!move_into_place(true, error)) {
        std::remove(COMPLETE_MARK);
        return false;
    }
    return true;
}
