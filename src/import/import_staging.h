// An import that is all or nothing. The import writes into a staging folder
// beside Resources ("Resources.staging", holding its own Resources/) and the
// earlier import stays untouched meanwhile. Only when every file was written
// is the staging marked complete and each imported folder of Resources
// (Levels, Tilesets, Sprites, Banana Group Sets, Physmaps) replaced by its
// new one; the old ones are removed with the staging folder. A staging
// folder found at the next start is finished when it was marked complete
// (the program ended while the folders were moved) and removed otherwise.
#pragma once

#include <functional>
#include <string>

extern const char* const IMPORT_STAGING_FOLDER;  // "Resources.staging"

// Finishes or removes what an earlier import left behind; any thread that
// does the file work, before anything of Resources is read.
void recover_staged_import();

// While it lives, the working directory is a fresh staging folder, so that
// the import's writers put "Resources/..." there; its destructor goes back.
// `ok()` is false when the staging folder could not be made (with `error()`).
class ImportStaging {
public:
    ImportStaging();
    ~ImportStaging();
    ImportStaging(const ImportStaging&) = delete;
    ImportStaging& operator=(const ImportStaging&) = delete;
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // Back in the working folder: moves the staged folders into place, the
    // installed files among them (the physics picture) carried over. False,
    // with the earlier import left as it was and `*error` naming the folder,
    // when a folder cannot be moved.
    bool commit(std::string* error);
    // Back in the working folder (again); the staging folder stays.
    void leave();

private:
    int home_ = -1;
    bool ok_ = false;
    std::string error_;
};

// Removes the staging folder, whatever it holds.
void discard_staged_import();

// For tests: called in the staging folder once its Resources/ exists,
// before anything is written there.
void set_import_staging_hook(std::function<void()> hook);
