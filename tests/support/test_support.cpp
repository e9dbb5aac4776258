/*
 * Gives tests a scratch directory, a headless window system, a started Allegro and simple file
 * access. ScopedTempDir changes the working directory of the whole process, so relative names used
 * by the file helpers and by the code under test land in it until it is destroyed. Scopes
 * therefore have to nest.
 */
#include "support/test_support.h"

#include "platform/allegro_linux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string current_dir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}
}  // namespace

ScopedTempDir::ScopedTempDir() : old_cwd_(current_dir()) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vantor-test-XXXXXX";
    // mkdtemp fills in the X's in place, so it needs a writable, terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScopedTempDir::~ScopedTempDir() {
    // The folder is left before it is removed; permissions are restored first, since a test may
    // have taken them away.
    if (chdir(old_cwd_.c_str()) != 0) return;
    const std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) { /* best effort */ }
}

HeadlessWindowSystem* install_headless() {
    auto* ws = new HeadlessWindowSystem();
    set_window_system(ws);
    return ws;
}

// ASSERT_TRUE returns from this helper only; the calling test goes on.
void start_allegro_for_tests() { ASSERT_TRUE(platform_allegro_init()); }

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
