#include "engine/user_folder.h"

#include "base/install_paths.h"
#include "base/regular_file.h"
#include "base/version.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

// The header's extern declaration gives this constant external linkage; a const at namespace scope
// would otherwise be private to this file.
const char* const PROVIDED_STAMP = ".installed-files";

namespace {

const char* const DEMO_IMAGE = "VantorDemo.smc";
// Names the installed demo image a demo folder was imported from.
const char* const DEMO_STAMP = ".imported-demo";

// Reads errno, so it has to be called before another library call can change it.
std::string system_error() { return std::strerror(errno); }

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Creates `path` and every missing parent; the folders made are private to
// the user, as the desktop's data folders are.
bool make_folders(const std::string& path, std::string* error) {
    for (size_t at = 1; at <= path.size(); ++at) {
        // Stops only at a slash or at the end: "/a/b" is handled as "/a", then "/a/b", so a parent
        // exists before its child is made.
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        struct stat st;
        if (stat(part.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            *error = "\"" + part + "\" is a file, not a folder.";
            return false;
        }
        // EEXIST is no failure: another process may have made the folder since the stat above.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "The folder \"" + part + "\" cannot be created: " + system_error() + ".";
            return false;
        }
    }
    return true;
}

// One file to provide: where it comes from, where it goes (relative to the
// provided folder).
struct Provided {
    std::string from, to;
    // Size and time serve only the stamp text; copying does not use them.
    off_t size = 0;
    long long mtime = 0;
};

// Every regular file below `root`/`sub`, as (path below root) in name order.
void list_files(const std::string& root, const std::string& sub, std::vector<std::string>* out) {
    const std::string dir = sub.empty() ? root : root + "/" + sub;
    DIR* d = opendir(dir.c_str());
    // A folder that is missing or cannot be opened adds no files and is not reported.
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    // readdir gives names in no fixed order; unsorted, the stamp could differ between runs with
    // nothing changed.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        const std::string rel = sub.empty() ? n : sub + "/" + n;
        struct stat st;
        // Entries that cannot be examined, such as links to nothing, are left out. stat follows
        // links, so a link to a file is listed as a file.
        if (stat((root + "/" + rel).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) list_files(root, rel, out);
        else if (S_ISREG(st.st_mode)) out->push_back(rel);
    }
}

void add_tree(const std::string& root, const std::string& to_prefix, std::vector<Provided>* out) {
    std::vector<std::string> rel;
    list_files(root, "", &rel);
    for (const std::string& r : rel) {
        Provided p;
        p.from = root + "/" + r;
        p.to = to_prefix + r;
        struct stat st;
        if (stat(p.from.c_str(), &st) == 0) {
            p.size = st.st_size;
            p.mtime = static_cast<long long>(st.st_mtime);
        }
        out->push_back(p);
    }
}

std::vector<Provided> files_to_provide(const InstalledFiles& from, bool demo) {
    std::vector<Provided> files;
    add_tree(from.data + "/Resources", "Resources/", &files);
    if (demo) add_tree(from.data + "/demo/Resources", "Resources/", &files);
    std::vector<Provided> plugins;
    if (!from.plugins.empty()) add_tree(from.plugins, "PlugIns/", &plugins);
    // Only names ending in ".so" are provided. The length test keeps size() - 3 from wrapping
    // below zero.
    for (const Provided& p : plugins)
        if (p.to.size() > 3 && p.to.compare(p.to.size() - 3, 3, ".so") == 0) files.push_back(p);
    return files;
}

// What the stamp records: the version, the installation and every file with
// its size and time, so that any change of the installation is noticed.
std::string stamp_text(const InstalledFiles& from, const std::vector<Provided>& files) {
    std::ostringstream s;
    s << "VANTOR " << VANTOR_VERSION << "\n" << "installed in " << from.data << "\n";
    for (const Provided& p : files) s << p.to << " " << p.size << " " << p.mtime << "\n";
    return s.str();
}

// A file that is missing or cannot be opened reads as empty text. Callers rely on this: a missing
// stamp differs from every real one, and a missing configuration has no keys.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes `text` to `path` through a temporary file, so that a reader never
// sees half of it.
bool write_replacing(const std::string& path, const std::string& text, mode_t mode, std::string* error) {
    const std::string part = path + ".part";
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    bool ok = fd >= 0 && write_descriptor(fd, text.data(), text.size());
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (ok && rename(part.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        *error = "\"" + path + "\" cannot be written: " + system_error() + ".";
        unlink(part.c_str());
    }
    return ok;
}

bool copy_file(const Provided& p, const std::string& folder, std::string* error) {
    std::ifstream in(p.from, std::ios::binary);
    if (!in) {
        *error = "\"" + p.from + "\" cannot be read.";
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    const std::string dest = folder + "/" + p.to;
    const size_t slash = dest.rfind('/');
    if (!make_folders(dest.substr(0, slash), error)) return false;
    struct stat st;
    // The copy keeps the source's permissions but is always writable by its owner: 0444 becomes
    // 0644. The mask drops set-user-ID and similar bits.
    const mode_t mode = stat(p.from.c_str(), &st) == 0 ? ((st.st_mode & 0777) | S_IWUSR) : 0644;
    return write_replacing(dest, s.str(), mode, error);
}

// The value of `key` in a Configuration.INI text, lower case, without spaces;
// false when the key is missing (a key with an empty value is there).
bool config_value(const std::string& text, const std::string& key, std::string* value) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string compact;
        for (char c : line)
            if (!std::isspace(static_cast<unsigned char>(c))) compact += char(std::tolower(static_cast<unsigned char>(c)));
        if (compact.rfind(key + "=", 0) == 0) {
            *value = compact.substr(key.size() + 1);
            return true;
        }
    }
    return false;
}

// Runs `program` with `args` in `folder`, its output into `log`; its exit status.
int run_in(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
           const std::string& log) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The child leaves by _exit, which skips the parent's exit handlers and buffered output it
        // inherited. Relative `program` and `log` paths would be resolved in `folder` from here
        // on.
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        // With its input from /dev/null, the program meets end of file instead of waiting for
        // someone to type.
        const int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, 0);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed, as it does not return otherwise.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gives 128 plus its number, for example 139 for signal 11, so
    // zero means only a normal, successful exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string octal_mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// Why the folder entry `path` (lstat as `st`) is no real folder of the user's;
// empty when it is one.
std::string foreign_folder(const std::string& path, const struct stat& st) {
    if (S_ISLNK(st.st_mode))
        return "\"" + path + "\" is a link. VANTOR keeps its files only in real folders of its own there: "
               "remove the link, or move it away, and start VANTOR again.";
    if (!S_ISDIR(st.st_mode)) return "\"" + path + "\" is not a folder.";
    if (st.st_uid != getuid())
        return "\"" + path + "\" belongs to another user (user id " + std::to_string(st.st_uid) +
               "), so VANTOR does not use it.";
    return "";
}

// Checks the folder `path` and every folder below it; a link to a file stays
// allowed (files are replaced, never written through), a link to a folder
// or one that leads nowhere does not.
bool check_folder_tree(const std::string& path, std::string* error) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!(*error = foreign_folder(path, st)).empty()) return false;
    DIR* d = opendir(path.c_str());
    if (!d) return true;
    std::vector<std::string> below;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        const std::string child = path + "/" + e->d_name;
        struct stat cs;
        if (lstat(child.c_str(), &cs) != 0) continue;
        struct stat target;
        const bool folder_link = S_ISLNK(cs.st_mode) &&
                                 (stat(child.c_str(), &target) != 0 || S_ISDIR(target.st_mode));
        if (S_ISDIR(cs.st_mode) || folder_link) below.push_back(child);
    }
    closedir(d);
    std::sort(below.begin(), below.end());
    for (const std::string& b : below)
        if (!check_folder_tree(b, error)) return false;
    return true;
}

}  // namespace

bool secure_user_folder(const std::string& folder, std::string* notice, std::string* error) {
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) return true;  // made private when it is created
    if (!(*error = foreign_folder(folder, st)).empty()) return false;
    if (st.st_mode & 077) {
        if (chmod(folder.c_str(), 0700) != 0) {
            *error = "The folder \"" + folder + "\" is open to other users (mode " + octal_mode(st.st_mode) +
                     ") and cannot be made private: " + system_error() + ".";
            return false;
        }
        *notice += "The folder \"" + folder + "\" was open to other users (mode " + octal_mode(st.st_mode) + ")" +
                   (st.st_mode & 022 ? ", who could have changed VANTOR's files and plug-ins in it" : "") +
                   ". It is now yours alone (0700).\n";
    }
    for (const char* entry : {"Resources", "PlugIns"})
        if (!check_folder_tree(folder + "/" + entry, error)) return false;
    return true;
}

bool import_is_done(const std::string& folder) {
    std::string value;
    return config_value(read_text(folder + "/Configuration.INI"), "hasextracted", &value) && value == "402";
}

bool switch_autorun_on(const std::string& folder, std::string* error) {
    const std::string path = folder + "/Configuration.INI";
    std::string text = read_text(path);
    // A key without a value says otherwise too: another line after it would
    // be added again at every start.
    std::string value;
    if (config_value(text, "runimmediate", &value)) return true;
    if (!text.empty() && text.back() != '\n') text += "\n";
    // The configuration has the one section; a key after its last header
    // belongs to it.
    const size_t last = text.rfind('[');
    if (last == std::string::npos || text.compare(last, 10, "[settings]") != 0) text += "[settings]\n";
    text += "runimmediate = 1\n";
    return write_replacing(path, text, 0644, error);
}

std::string user_data_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vantor";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    // Without a usable HOME, the user database is asked for the home folder.
    if (h.empty()) {
        const passwd* pw = getpwuid(getuid());
        if (pw && pw->pw_dir && pw->pw_dir[0] == '/') h = pw->pw_dir;
    }
    return h.empty() ? "" : h + "/.local/share/vantor";
}

bool provide_installed_files(const InstalledFiles& from, const std::string& folder, bool demo,
                             std::string* error) {
    if (!make_folders(folder, error)) return false;
    const std::vector<Provided> files = files_to_provide(from, demo);
    const std::string stamp = stamp_text(from, files);
    const std::string stamp_path = folder + "/" + PROVIDED_STAMP;
    // Decided once, before copying. In a new folder the stamp reads as empty, so everything is
    // copied.
    const bool changed = read_text(stamp_path) != stamp;
    for (const Provided& p : files)
        if (changed || !is_file(folder + "/" + p.to))
            if (!copy_file(p, folder, error)) return false;
    return !changed || write_replacing(stamp_path, stamp, 0644, error);
}

bool import_demo_once(const InstalledFiles& from, const std::string& folder, std::string* error) {
    const std::string image = from.data + "/demo/" + DEMO_IMAGE;
    struct stat st;
    if (stat(image.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "The demo levels are not installed: \"" + image + "\" is missing.";
        return false;
    }
    // Imported again only when another demo image is installed.
    const std::string stamp = image + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime) + "\n";
    const std::string stamp_path = folder + "/" + DEMO_STAMP;
    // Both are needed: the mark shows that an import finished, the stamp that it came from this
    // very image.
    if (import_is_done(folder) && read_text(stamp_path) == stamp) return switch_autorun_on(folder, error);
    // The import reads a copy: the installed image is not the user's to change.
    Provided copy;
    copy.from = image;
    copy.to = DEMO_IMAGE;
    if (!copy_file(copy, folder, error)) return false;
    const std::string log = folder + "/import.log";
    const int status = run_in(folder, from.programs + "/vantor-import", {DEMO_IMAGE, "--yes"}, log);
    // The copy goes whether or not the import succeeded; the next attempt makes a new one.
    unlink((folder + "/" + DEMO_IMAGE).c_str());
    if (status != 0 || !import_is_done(folder)) {
        *error = "The demo image could not be imported into \"" + folder + "\"; \"" + log +
                 "\" tells what happened.";
        return false;
    }
    // If only the AutoRun step fails, the stamp already stands, and the next start retries that
    // step without importing again.
    return write_replacing(stamp_path, stamp, 0644, error) && switch_autorun_on(folder, error);
}

bool enter_working_folder(bool demo, std::string* notice, std::string* error) {
    InstalledFiles from;
    from.data = installed_data_folder();
    from.plugins = installed_plugin_folder();
    from.programs = program_folder();
    std::string folder;
    if (from.data.empty()) {
        // A build: it runs where it was started, as always.
        if (!demo) return true;
        folder = from.programs + "/../demo";
        if (!import_is_done(folder)) {
            *error = "The demo levels of this build are not ready in \"" + folder +
                     "\": start ./run.sh in the source folder once to build and import them.";
            return false;
        }
    } else {
        const std::string user = user_data_folder();
        if (user.empty()) {
            *error = "VANTOR keeps its files in your home folder, but there is none: set HOME or XDG_DATA_HOME.";
            return false;
        }
        folder = demo ? user + "/demo" : user;
        // The demo folder lies inside the user folder: both are checked.
        if (!secure_user_folder(user, notice, error)) return false;
        if (demo && !secure_user_folder(folder, notice, error)) return false;
        if (!provide_installed_files(from, folder, demo, error)) return false;
        if (demo && !import_demo_once(from, folder, error)) return false;
    }
    if (chdir(folder.c_str()) != 0) {
        *error = "VANTOR cannot work in \"" + folder + "\": " + system_error() + ".";
        return false;
    }
    return true;
}
