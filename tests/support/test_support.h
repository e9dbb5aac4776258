// Shared helpers for the tests.
#pragma once

#include "platform/window_headless.h"

#include <string>
#include <vector>

// A fresh temporary folder that becomes the working directory for the scope
// and is removed with its contents afterwards.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_cwd_;
};

// Installs a fresh headless window layer and returns it (owned by the layer).
HeadlessWindowSystem* install_headless();

// Starts Allegro as the engine does (no window needed); asserts on failure.
void start_allegro_for_tests();

std::vector<unsigned char> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<unsigned char>& bytes);
bool file_exists(const std::string& path);
