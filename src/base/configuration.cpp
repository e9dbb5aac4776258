#include "base/configuration.h"

#include "base/file_replace.h"
#include "base/regular_file.h"

#include <allegro.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <mutex>
#include <vector>

// A relative name, so the file is looked up in the working directory.
const char* const CONFIGURATION_FILE = "Configuration.INI";

namespace {

const char SECTION[] = "settings";
const size_t MAX_BYTES = 256 * 1024;
const size_t MAX_LINE = 4096;
const size_t MAX_NON_ASCII_LINE = 255;

// Recursive because a function run by with_configuration_locked may call the accessors below on
// the same thread. As a local static it is built at first use, whatever the order of start-up.
std::recursive_mutex& config_mutex() {
    static std::recursive_mutex m;
    return m;
}

// Length of the UTF-8 sequence at `s[i]` (RFC 3629: at most four bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF), 0 when invalid;
// the code point in `*cp`.
size_t utf8_sequence(const unsigned char* s, size_t n, size_t i, unsigned* cp) {
    const unsigned c = s[i];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t len;
    unsigned v, min;
    // min is the smallest code point that needs this length, which exposes overlong forms: C0 80
    // decodes to 0, below 0x80, and is refused. A valid case is E2 82 AC: 0x2, then 0x82, then
    // 0x20AC.
    if ((c & 0xE0) == 0xC0) len = 2, v = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, v = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, v = c & 0x07, min = 0x10000;
    else return 0;
    // A sequence cut off by the end of the data is invalid, and the loop below must not read past
    // it.
    if (i + len > n) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[i + k] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return len;
}

// "Configuration.INI.bad", or the first of ".bad.2", ".bad.3", ... that does
// not exist yet, so that an earlier bad file is kept too.
std::string free_bad_name() {
    std::string name = std::string(CONFIGURATION_FILE) + ".bad";
    struct stat st;
    // lstat does not follow links, so a dangling link also counts as a name in use.
    for (int n = 2; lstat(name.c_str(), &st) == 0 && n < 1000; ++n)
        name = std::string(CONFIGURATION_FILE) + ".bad." + std::to_string(n);
    return name;
}

// The library adds a key at the end of its section, which it takes to run
// up to the next blank line: without one before the next section's header,
// a new [settings] key would land in that section. A blank line goes before
// every section header that lacks one.
std::string with_blank_lines_before_sections(const std::string& text) {
    std::string out;
    size_t at = 0;
    bool previous_blank = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        const size_t first = line.find_first_not_of(" \t");
        const bool header = first != std::string::npos && line[first] == '[';
        const bool blank = first == std::string::npos || line[first] == '\r' || line[first] == '\n';
        if (header && !previous_blank) out += line.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        out += line;
        if (end == text.size() && line.back() != '\n' && header) out += "\n";
        previous_blank = blank;
        at = end;
    }
    return out;
}

// Set while the library reads CONFIGURATION_FILE itself, so that every
// key a command stores is written to the file at once; clear while the
// settings live in memory only (a bad file that could not be moved aside).
bool g_file_in_use = false;

// The file's path from the folder the program was in when it opened it. An
// import works inside its staging folder for a while, and a setting the
// window thread stores meanwhile must still reach this file. Never freed:
// settings may still be stored while the program's statics are destroyed.
std::string& g_path = *new std::string(CONFIGURATION_FILE);

std::string absolute_path(const char* name) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return name;
    return std::string(cwd) + "/" + name;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// `text` with `key = value` in its `section`, every other line as it
// stands: an existing line of the key is replaced (the first; later ones
// removed), a missing key is added at the end of the section, a missing
// section at the end of the text. A null `value` removes the key.
std::string with_key(const std::string& text, const char* section, const char* key, const char* value) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    const std::string line = value ? std::string(key) + " = " + value : std::string();
    std::vector<std::string> out;
    bool in_section = false, done = !value, seen_section = false;
    auto finish_section = [&] {
        if (in_section && !done) {
            // Before the blank lines that end the section.
            size_t at = out.size();
            while (at > 0 && trimmed(out[at - 1]).empty()) --at;
            out.insert(out.begin() + long(at), line);
            done = true;
        }
    };
    for (const std::string& l : lines) {
        const std::string t = trimmed(l);
        if (!t.empty() && t[0] == '[') {
            finish_section();
            in_section = same_name(trimmed(t.substr(1, t.find(']') == std::string::npos ? std::string::npos
                                                                                          : t.find(']') - 1)),
                                   section);
            seen_section = seen_section || in_section;
            out.push_back(l);
            continue;
        }
        const size_t eq = t.find('=');
        if (in_section && !t.empty() && t[0] != '#' && eq != std::string::npos && same_name(trimmed(t.substr(0, eq)), key)) {
            if (!done) out.push_back(line);
            done = true;
            continue;
        }
        out.push_back(l);
    }
    finish_section();
    if (!done && !seen_section) {
        while (!out.empty() && trimmed(out.back()).empty()) out.pop_back();
        if (!out.empty()) out.push_back("");
        out.push_back(std::string("[") + section + "]");
        out.push_back(line);
    }
    std::string result;
    for (const std::string& l : out) result += l + "\n";
    return result;
}

// An advisory lock (flock) on "Configuration.INI.lock" beside the file, for
// one write: the file itself is replaced, so a lock on it would not hold.
// Without a lock file (a folder that cannot be written) the write goes on
// unlocked.
class ConfigurationWriteLock {
public:
    ConfigurationWriteLock() : fd_(open((g_path + ".lock").c_str(),
                                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)) {
        if (fd_ < 0) return;
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~ConfigurationWriteLock() {
        if (fd_ >= 0) close(fd_);
    }
    ConfigurationWriteLock(const ConfigurationWriteLock&) = delete;
    ConfigurationWriteLock& operator=(const ConfigurationWriteLock&) = delete;

private:
    int fd_;
};

// Stores the key in the file on disk at once, as it stands there with only
// this key changed, by a safe replace (never a half-written file), and has
// the library read it again; false when the file could not be written, with
// the key then kept in memory for the library's own write at exit.
bool store_key(const char* section, const char* key, const char* value) {
    if (g_file_in_use) {
        // Another VANTOR in this folder writes the file too: between the
        // reading and the replacing, neither may.
        const ConfigurationWriteLock write_lock;
        std::vector<unsigned char> data;
        const ReadResult read = read_regular_file(g_path, MAX_BYTES, &data);
        std::string text(data.begin(), data.end());
        struct stat st;
        const bool missing = read == ReadResult::Unreadable && stat(g_path.c_str(), &st) != 0 && errno == ENOENT;
        // A replace would bypass a read-only file's permissions: such a file
        // is left as it is.
        const bool writable = missing || access(g_path.c_str(), W_OK) == 0;
        if ((read == ReadResult::Read || missing) && writable && implausible_configuration_reason(text).empty()) {
            const std::string updated = with_key(text, section, key, value);
            if (replace_file_contents(g_path, updated.data(), updated.size())) {
                // Not changed in memory, so reading it again writes nothing.
                set_config_file(g_path.c_str());
                return true;
            }
        }
    }
    set_config_string(section, key, value);
    return false;
}

}  // namespace

// Returns an empty string for acceptable bytes, otherwise the end of a sentence that the message
// box shows.
std::string implausible_configuration_reason(const std::string& bytes) {
    if (bytes.size() > MAX_BYTES) return "it is larger than 256 KiB";
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t line = 0;
    bool line_beyond_ascii = false;
    for (size_t i = 0; i < n;) {
        unsigned cp = 0;
        const size_t len = utf8_sequence(s, n, i, &cp);
        if (len == 0) return "it holds bytes that are not text";
        // Control characters are U+0000 to U+001F, U+007F and U+0080 to U+009F; only tab, carriage
        // return and line feed are let through.
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
        if (control && cp != '\t' && cp != '\r' && cp != '\n') return "it holds bytes that are not text";
        // Counts bytes, not characters, and leaves out the line feed but not a carriage return.
        line = cp == '\n' ? 0 : line + len;
        // Stays set for the rest of the line, so the order does not matter: 254 ASCII letters and
        // one two-byte character make 256 bytes and are refused, while 256 ASCII letters pass.
        line_beyond_ascii = cp != '\n' && (line_beyond_ascii || cp >= 0x80);
        if (line > MAX_LINE) return "it has a line longer than 4096 bytes";
        // The library's parser writes past its line buffer on such a line
        // (seen at 256, 512, ... 4096 bytes); shorter ones are safe.
        if (line_beyond_ascii && line > MAX_NON_ASCII_LINE)
            return "it has a line of more than 255 bytes with characters beyond ASCII";
        i += len;
    }
    return "";
}

Notices open_configuration_file() {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    g_path = absolute_path(CONFIGURATION_FILE);
    // A FIFO or a device in its place would hold the library's reader up for
    // good: anything there but a regular file is moved aside as well.
    std::vector<unsigned char> data;
    struct stat st;
    std::string reason;
    switch (read_regular_file(CONFIGURATION_FILE, MAX_BYTES, &data)) {
        case ReadResult::Read: reason = implausible_configuration_reason(std::string(data.begin(), data.end())); break;
        case ReadResult::TooLarge: reason = "it is larger than 256 KiB"; break;
        case ReadResult::Unreadable:
            if (stat(CONFIGURATION_FILE, &st) == 0 && !S_ISREG(st.st_mode)) reason = "it is not a regular file";
            break;
    }
    if (reason.empty()) {
        const std::string text(data.begin(), data.end());
        const std::string spaced = with_blank_lines_before_sections(text);
        if (spaced != text) replace_file_contents(CONFIGURATION_FILE, spaced.data(), spaced.size());
        set_config_file(g_path.c_str());
        g_file_in_use = true;
        return {};
    }

    const std::string bad = free_bad_name();
    std::string text = "\"" + std::string(CONFIGURATION_FILE) + "\" is not a settings file that VANTOR can read: " +
                       reason + ".\n";
    if (std::rename(CONFIGURATION_FILE, bad.c_str()) == 0) {
        text += "It has been moved aside to \"" + bad + "\", and VANTOR starts with the default settings.";
        set_config_file(g_path.c_str());
        g_file_in_use = true;
    } else {
        // Left where it is, untouched; the settings of this run live in
        // memory only and are not saved.
        text += "It could not be moved aside (" + std::string(std::strerror(errno)) +
                "), so VANTOR starts with the default settings and cannot save them.";
        set_config_data("", 0);
        g_file_in_use = false;
    }
    return {Notice{text, "Configuration", MB_OK | MB_ICONWARNING}};
}

int config_get_int(const char* key, int def) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    return get_config_int(SECTION, key, def);
}

void config_set_int(const char* key, int value) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    store_key(SECTION, key, std::to_string(value).c_str());
}

int config_get_hex(const char* key, int def) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    return get_config_hex(SECTION, key, def);
}

void config_set_hex(const char* key, int value) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    // As the library writes it: upper-case digits, -1 for any negative value.
    char text[16];
    snprintf(text, sizeof text, "%X", unsigned(value));
    store_key(SECTION, key, value < 0 ? "-1" : text);
}

bool config_has_key(const char* key) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    const char** names = nullptr;
    // Looks through the list of names because a getter cannot tell a missing key from one that
    // holds the default.
    const int n = list_config_entries(SECTION, &names);
    bool found = false;
    for (int i = 0; i < n && !found; ++i) found = names[i] && std::strcmp(names[i], key) == 0;
    if (names) free_config_entries(&names);
    return found;
}

void config_remove_key(const char* key) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    store_key(SECTION, key, nullptr);
}

std::vector<std::pair<std::string, std::string>> config_section_entries(const char* section) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    std::vector<std::pair<std::string, std::string>> out;
    const char** names = nullptr;
    const int n = list_config_entries(section, &names);
    for (int i = 0; i < n; ++i) {
        if (!names[i]) continue;
        const char* v = get_config_string(section, names[i], "");
        out.emplace_back(names[i], v ? v : "");
    }
    if (names) free_config_entries(&names);
    return out;
}

void config_set_section_string(const char* section, const char* key, const char* value) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    store_key(section, key, value);
}

void config_flush() {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    // Allegro keeps changes in memory until they are flushed or the file is closed.
    flush_config_file();
}

void with_configuration_locked(const std::function<void()>& fn) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    // Several reads and writes in fn count as one step for other threads. fn must not wait for a
    // thread that needs this lock.
    fn();
}

void with_no_stored_settings(const std::function<void()>& fn) {
    std::lock_guard<std::recursive_mutex> lock(config_mutex());
    push_config_state();
    set_config_data("", 0);
    fn();
    pop_config_state();
}
