// Two VANTORs in one working folder: every running engine holds a shared
// advisory lock (flock) on the folder for its whole run, and an import takes
// it exclusively for its time, so that no import rewrites the files another
// VANTOR plays. (Configuration.INI's writes have a lock of their own, see
// base/configuration.h.)
#pragma once

// Takes the running engine's shared lock on the working folder, for the rest
// of the run. Call once the working folder is entered.
void hold_working_folder();

// An import's hold on the working folder: exclusive while it lives, shared
// again (or none, as before) afterwards. `taken()` is false when another
// VANTOR runs in the folder; the import is then refused.
class FolderImportLock {
public:
    FolderImportLock();
    ~FolderImportLock();
    FolderImportLock(const FolderImportLock&) = delete;
    FolderImportLock& operator=(const FolderImportLock&) = delete;
    bool taken() const { return taken_; }

private:
    int fd_ = -1;  // a descriptor of its own, when the run holds none
    bool taken_ = false;
};
