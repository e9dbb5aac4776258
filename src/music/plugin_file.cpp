#include "music/plugin_file.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Why another user could change what `st` describes; empty when no one but
// the user and root can.
std::string foreign_control(const struct stat& st) {
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return "belongs to another user (user id " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & S_IWOTH) return "may be written by every user";
    if (st.st_mode & S_IWGRP) return "may be written by its group";
    return "";
}

}  // namespace

int open_plugin_file(const std::string& path, std::string* refusal) {
    refusal->clear();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder as it is reached (a link to a folder counts as that folder),
    // then the file in exactly that folder.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    struct stat st;
    std::string why = fstat(dir, &st) == 0 ? foreign_control(st) : "cannot be examined";
    if (!why.empty()) {
        close(dir);
        *refusal = "its folder \"" + folder + "\" " + why;
        return -1;
    }
    // Without waiting: a FIFO in its place would hold the program up.
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    const bool link = fd < 0 && errno == ELOOP;
    close(dir);
    if (link) {
        *refusal = "it is a link, which may lead to a file that others control";
        return -1;
    }
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    why = foreign_control(st);
    if (!why.empty()) {
        close(fd);
        *refusal = "it " + why;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The libraries loaded, each with the descriptor it was loaded through (the
// same library loaded twice is listed twice).
std::mutex g_loads_mutex;
std::vector<std::pair<void*, int>> g_loads;

}  // namespace

void* load_plugin_descriptor(int fd, int flags) {
    void* lib = dlopen(descriptor_path(fd).c_str(), flags);
    if (!lib) {
        close(fd);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_loads_mutex);
    g_loads.emplace_back(lib, fd);
    return lib;
}

void unload_plugin(void* lib) {
    if (!lib) return;
    std::lock_guard<std::mutex> lock(g_loads_mutex);
    dlclose(lib);
    for (size_t i = g_loads.size(); i-- > 0;) {
        if (g_loads[i].first != lib) continue;
        const int fd = g_loads[i].second;
        g_loads.erase(g_loads.begin() + long(i));
        // Still loaded (another load holds it, or it cannot be unloaded): its
        // name may be this descriptor's, which then stays reserved for good.
        if (void* still = dlopen(descriptor_path(fd).c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(still);
            return;
        }
        close(fd);
        return;
    }
}
