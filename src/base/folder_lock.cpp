#include "base/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The run's descriptor of its working folder, holding the shared lock.
int g_folder_fd = -1;

int open_working_folder() { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// flock, again when a signal interrupted it.
int lock(int fd, int how) {
    int r;
    do r = flock(fd, how);
    while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

void hold_working_folder() {
    if (g_folder_fd >= 0) return;
    g_folder_fd = open_working_folder();
    // Waits only while an import in another VANTOR holds the folder.
    if (g_folder_fd >= 0) lock(g_folder_fd, LOCK_SH);
}

FolderImportLock::FolderImportLock() {
    const int fd = g_folder_fd >= 0 ? g_folder_fd : (fd_ = open_working_folder());
    // A folder that cannot be opened cannot be shared either.
    taken_ = fd < 0 || lock(fd, LOCK_EX | LOCK_NB) == 0;
}

FolderImportLock::~FolderImportLock() {
    if (fd_ >= 0) {
        close(fd_);  // and with it the lock
    } else if (g_folder_fd >= 0 && taken_) {
        lock(g_folder_fd, LOCK_SH);
    }
}
