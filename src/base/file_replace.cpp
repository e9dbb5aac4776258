/*
 * Writes new contents to a freshly named neighbour file, syncs it and renames it over the target,
 * after clearing leftovers. Meanwhile a TempGuard keeps the neighbour's name in a global buffer
 * and a handler on three signals, so an interrupted write takes the file with it. That state is
 * global, so one guard may live at a time and replacements must not run on two threads at once.
 */
#include "base/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr char TEMP_MARK[] = ".tmp-";
constexpr size_t TEMP_RANDOM = 6;  // mkstemp's XXXXXX
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

std::function<void()> g_hook;

// The temporary file being written, for the signal handler: a fixed buffer,
// since the handler may only make async-signal-safe calls.
char g_temp_path[4096];
volatile sig_atomic_t g_temp_armed = 0;
struct sigaction g_previous[3];
bool g_installed[3];

void remove_temp_on_signal(int sig) {
    if (g_temp_armed) unlink(g_temp_path);
    g_temp_armed = 0;
    // Hand the signal on as it would have been handled without us: it stays
    // blocked until this handler returns, then takes its old course.
    for (size_t i = 0; i < 3; ++i)
        if (SIGNALS[i] == sig && g_installed[i]) sigaction(sig, &g_previous[i], nullptr);
    raise(sig);
}

// Arms the handler for `temp` while it lives.
class TempGuard {
public:
    explicit TempGuard(const char* temp) {
        if (std::strlen(temp) >= sizeof g_temp_path) return;
        // The name must be complete before the flag goes up, and the flag is up before any handler
        // is in place.
        std::memcpy(g_temp_path, temp, std::strlen(temp) + 1);
        g_temp_armed = 1;
        for (size_t i = 0; i < 3; ++i) {
            struct sigaction old;
            g_installed[i] = false;
            if (sigaction(SIGNALS[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            sa.sa_handler = remove_temp_on_signal;
            sigemptyset(&sa.sa_mask);
            // All three are blocked in the handler, so a second one cannot break into the
            // clean-up.
            for (int s : SIGNALS) sigaddset(&sa.sa_mask, s);
            g_previous[i] = old;
            g_installed[i] = sigaction(SIGNALS[i], &sa, nullptr) == 0;
        }
    }
    ~TempGuard() {
        g_temp_armed = 0;
        for (size_t i = 0; i < 3; ++i)
            if (g_installed[i]) sigaction(SIGNALS[i], &g_previous[i], nullptr);
    }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;
};

// For base "a.ini" the entry "a.ini.tmp-x7Kq2Z" matches: 5 + 5 + 6 = 16 characters, the last six
// letters or digits.
bool is_temp_name_of(const std::string& entry, const std::string& base) {
    const std::string prefix = base + TEMP_MARK;
    if (entry.size() != prefix.size() + TEMP_RANDOM || entry.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(entry[i]);
        if (!std::isalnum(c)) return false;
    }
    return true;
}

}  // namespace

void set_file_replace_hook(std::function<void()> hook) { g_hook = std::move(hook); }

int remove_stale_replacement_files(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* d = opendir(folder.c_str());
    if (!d) return 0;
    // Names are gathered first and removed after closedir, so this loop does not change the folder
    // under readdir.
    std::vector<std::string> stale;
    while (dirent* e = readdir(d))
        if (is_temp_name_of(e->d_name, base)) stale.push_back(folder + "/" + e->d_name);
    closedir(d);
    int removed = 0;
    for (const std::string& s : stale) {
        struct stat st;
        // lstat does not follow links, so a symbolic link or folder of a matching name is left
        // alone.
        if (lstat(s.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(s.c_str()) == 0) ++removed;
    }
    return removed;
}

bool replace_file_contents(const std::string& path, const void* data, size_t size) {
    remove_stale_replacement_files(path);
    // The name is chosen and the handler armed before the file exists, so a
    // signal at any moment finds the name it must remove.
    std::random_device entropy;
    static const char CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name;
    int fd = -1;
    std::unique_ptr<TempGuard> guard;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = path + TEMP_MARK;
        for (size_t i = 0; i < TEMP_RANDOM; ++i) name += CHARS[entropy() % (sizeof CHARS - 1)];
        // The old guard must go before the new one is built; otherwise the new one would save our
        // own handler as the previous one, and the old one's destructor would then disarm it.
        guard.reset();
        guard.reset(new TempGuard(name.c_str()));
        // O_EXCL refuses a name already taken, and only that failure earns another try. Mode 0600
        // stays when there is no old file to copy permissions from.
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return false;

    if (g_hook) g_hook();
    struct stat st;
    if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    FILE* out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        unlink(name.c_str());
        return false;
    }
    bool ok = std::fwrite(data, 1, size, out) == size;
    // Each call stands left of ok, so the stream is flushed and closed even after a failure. The
    // sync comes before the rename, so that the target's name does not come to stand for data not
    // yet written out.
    ok = std::fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok) ok = std::rename(name.c_str(), path.c_str()) == 0;
    if (!ok) unlink(name.c_str());
    return ok;
}
