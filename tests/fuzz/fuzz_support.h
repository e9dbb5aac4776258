// Shared set-up of the fuzz targets: Allegro started headless, a window layer
// that answers every box at once without keeping it, and a private working
// folder for the files a target writes and reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Starts everything once per process (further calls do nothing): Allegro,
// the quiet window layer, a fresh temporary working folder (removed at
// exit) and the engine globals a frame needs.
void fuzz_start();

// Boxes shown since the last call.
int fuzz_take_box_count();
// Takes every posted window message off the queue.
void fuzz_drain_messages();

// Writes `size` bytes to `path`; aborts when the file cannot be written (the
// target could not test anything then).
void fuzz_write_file(const std::string& path, const uint8_t* data, size_t size);
void fuzz_write_file(const std::string& path, const std::string& bytes);
std::string fuzz_read_file(const std::string& path);
// Overwrites `size` bytes of the existing file `path` at `offset`; aborts
// when it cannot.
void fuzz_write_at(const std::string& path, long offset, const uint8_t* data, size_t size);

// Splits an input into consecutive parts, each introduced by a 16-bit
// little-endian length; the last part takes what is left. A length that
// reaches past the end is cut to what is there.
class FuzzParts {
public:
    FuzzParts(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    std::string next();
    std::string rest();

private:
    const uint8_t* p_;
    const uint8_t* end_;
};
// The inverse, for making seeds: `part` with its length in front.
std::string fuzz_part(const std::string& part);
