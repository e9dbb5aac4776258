#include "base/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Keeps `fd` (opened without waiting) only when it is a regular file; -1
// with errno EINVAL otherwise. Reads and writes of a regular file never wait
// anyway, so the flag stays on a descriptor.
int keep_if_regular(int fd, struct stat* st) {
    if (fd < 0) return -1;
    struct stat own;
    struct stat* s = st ? st : &own;
    if (fstat(fd, s) != 0 || !S_ISREG(s->st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// A stream over `fd`, which is closed when that fails. The flag that kept
// the open from waiting is dropped, so that the stream behaves as usual.
FILE* stream_of(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) {
        const int e = errno;
        close(fd);
        errno = e;
    }
    return f;
}

}  // namespace

int open_regular_file(const std::string& path, int flags, struct stat* st) {
    return keep_if_regular(open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), st);
}

int open_listed_file(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

FILE* fopen_regular_file(const std::string& path, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    return stream_of(open_regular_file(path, update ? O_RDWR : O_RDONLY), mode);
}

FILE* fopen_regular_file_to_write(const std::string& path) {
    // Without a reader, a FIFO refuses a writer that will not wait (ENXIO).
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    return stream_of(keep_if_regular(fd, nullptr), "wb");
}

bool regular_file_opens(const std::string& path) {
    const int fd = open_regular_file(path, O_RDONLY);
    if (fd < 0) return false;
    close(fd);
    return true;
}

ReadResult read_descriptor(int fd, size_t limit, std::vector<unsigned char>* out) {
    out->clear();
    struct stat st;
    if (fstat(fd, &st) != 0) return ReadResult::Unreadable;
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) return ReadResult::TooLarge;
    // Read to the end, not to the size seen: a file that grows meanwhile is
    // still held to the limit.
    out->resize(S_ISREG(st.st_mode) ? size_t(st.st_size) + 1 : 4096);
    size_t have = 0;
    for (;;) {
        if (have == out->size()) {
            if (have > limit) break;
            out->resize(std::min(limit + 1, have * 2));
        }
        const ssize_t n = read(fd, out->data() + have, out->size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out->clear();
            return ReadResult::Unreadable;
        }
        if (n == 0) break;
        have += size_t(n);
    }
    if (have > limit) {
        out->clear();
        return ReadResult::TooLarge;
    }
    out->resize(have);
    return ReadResult::Read;
}

bool write_descriptor(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

ReadResult read_regular_file(const std::string& path, size_t limit, std::vector<unsigned char>* out) {
    out->clear();
    const int fd = open_regular_file(path, O_RDONLY);
    if (fd < 0) return ReadResult::Unreadable;
    const ReadResult result = read_descriptor(fd, limit, out);
    close(fd);
    return result;
}
