#include "base/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int open_regular_file(const std::string& path, int flags, struct stat* st) {
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat own;
    struct stat* s = st ? st : &own;
    if (fstat(fd, s) != 0 || !S_ISREG(s->st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag is dropped so that
    // the stream behaves as an ordinary one.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE* fopen_regular_file(const std::string& path, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    const int fd = open_regular_file(path, update ? O_RDWR : O_RDONLY);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) {
        const int e = errno;
        close(fd);
        errno = e;
    }
    return f;
}

bool regular_file_opens(const std::string& path) {
    const int fd = open_regular_file(path, O_RDONLY);
    if (fd < 0) return false;
    close(fd);
    return true;
}
