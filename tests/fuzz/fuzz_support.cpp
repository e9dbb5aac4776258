/*
 * Moves the process into a private temporary folder with a headless window layer, and gives the
 * targets helpers for files and for splitting inputs. fuzz_start() comes first, because relative
 * paths resolve against the folder it enters. Message boxes only raise a shared counter, which
 * fuzz_take_box_count() reads and clears. FuzzParts::next() and fuzz_part() keep to one length
 * format, so seeds split back into their parts.
 */
#include "fuzz_support.h"

#include "base/variables.h"
#include "platform/allegro_linux.h"
#include "platform/window_headless.h"

#include <allegro.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> box_count{0};
std::string work_dir;

// Answers at once: OK, or No to a question, so nothing is ever changed on a
// Yes. Nothing is kept, however many boxes a run shows.
class QuietWindowSystem : public HeadlessWindowSystem {
public:
    int message_box(HWND, const std::string&, const std::string&, unsigned style) override {
        ++box_count;
        // The mask drops the other style bits, so a Yes/No box with an icon flag still gets No.
        return (style & MB_BUTTONMASK) == MB_YESNO ? IDNO : IDOK;
    }
};

QuietWindowSystem* quiet = nullptr;

void remove_work_dir() {
    if (work_dir.empty() || chdir("/") != 0) return;
    const std::string cmd = "rm -rf '" + work_dir + "'";
    if (std::system(cmd.c_str()) != 0) { /* best effort */ }
}

}  // namespace

void fuzz_start() {
    static bool started = false;
    if (started) return;
    started = true;
    quiet = new QuietWindowSystem();
    set_window_system(quiet);
    if (!platform_allegro_init()) {
        std::fprintf(stderr, "fuzz: Allegro could not be started\n");
        std::abort();
    }
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vantor-fuzz-XXXXXX";
    // mkdtemp() replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0) {
        std::fprintf(stderr, "fuzz: no working folder\n");
        std::abort();
    }
    work_dir = buf.data();
    // Registered after work_dir was constructed, so the handler runs before that string is
    // destroyed.
    std::atexit(remove_work_dir);
    MAIN_WINDOW_HANDLE = nullptr;
}

int fuzz_take_box_count() { return box_count.exchange(0); }

void fuzz_drain_messages() {
    MSG msg;
    while (quiet && quiet->peek_message(&msg)) {
    }
}

void fuzz_write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // Buffered bytes may fail only at fclose(), so its result counts too.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

void fuzz_write_file(const std::string& path, const std::string& bytes) {
    fuzz_write_file(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void fuzz_write_at(const std::string& path, long offset, const uint8_t* data, size_t size) {
    // "r+b" keeps the rest of the file, where "wb" would empty it.
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f || std::fseek(f, offset, SEEK_SET) != 0 || (size && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

// A missing file reads as an empty string.
std::string fuzz_read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FuzzParts::next() {
    if (end_ - p_ < 2) return rest();
    // Bytes 03 00 41 42 announce three bytes but hold two, so the part is "AB".
    size_t n = size_t(p_[0]) | (size_t(p_[1]) << 8);
    p_ += 2;
    if (n > size_t(end_ - p_)) n = size_t(end_ - p_);
    std::string part(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return part;
}

std::string FuzzParts::rest() {
    std::string part(reinterpret_cast<const char*>(p_), size_t(end_ - p_));
    p_ = end_;
    return part;
}

std::string fuzz_part(const std::string& part) {
    // A longer part loses its tail; 258 bytes get the prefix 02 01.
    const size_t n = part.size() < 0xFFFF ? part.size() : 0xFFFF;
    std::string out;
    out.push_back(char(n & 0xFF));
    out.push_back(char(n >> 8));
    out.append(part, 0, n);
    return out;
}
