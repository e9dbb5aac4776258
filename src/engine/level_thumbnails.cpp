/*
 * Runs the thumbnail renderer as a child process, one at a time. The child's id stays in g_maker
 * between calls, without a lock, so both entry points belong on one thread. A failed start is
 * silent and is tried again at the next update.
 */
#include "engine/level_thumbnails.h"

#include "base/variables.h"
#include "level/level_directory.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

pid_t g_maker = -1;

// The renderer beside this program, or empty when there is none.
std::string renderer_path() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string path(self, size_t(n));
    // Keeps the slash: "/opt/v/vantor" gives "/opt/v/vantor-render".
    path = path.substr(0, path.rfind('/') + 1) + "vantor-render";
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

bool maker_running() {
    if (g_maker < 0) return false;
    // Zero means still running; otherwise this call has reaped the ended child, leaving no zombie.
    if (waitpid(g_maker, nullptr, WNOHANG) == 0) return true;
    g_maker = -1;
    return false;
}

}  // namespace

void update_level_thumbnails() {
    if (maker_running()) return;
    bool stale = false;
    // One stale level is enough, as the renderer is told no level number.
    for (int i = 0; i < NUM_LEVELS && !stale; ++i) stale = level_thumbnail_stale(i);
    if (!stale) return;
    const std::string renderer = renderer_path();
    if (renderer.empty()) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(renderer.c_str()), const_cast<char*>("--thumbnails"), nullptr};
    // After a failure the id is unspecified, so it is reset lest a later waitpid use it.
    if (posix_spawn(&g_maker, renderer.c_str(), &actions, nullptr, argv, environ) != 0) g_maker = -1;
    posix_spawn_file_actions_destroy(&actions);
}

void finish_level_thumbnails() {
    if (g_maker >= 0) waitpid(g_maker, nullptr, 0);
    g_maker = -1;
}
