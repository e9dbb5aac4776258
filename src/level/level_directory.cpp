/*
 * Holds the table of level names behind a mutex, and two atomics that carry level indexes between
 * threads. A refresh replaces the whole table and readers receive a copy, so nobody works on
 * entries that change under them.
 */
#include "level/level_directory.h"

#include "base/functions.h"
#include "base/resources.h"
#include "base/variables.h"
#include "level/level_loader.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<LevelEntry> g_entries;
std::atomic<int> g_request{-1};
std::atomic<int> g_current{0};

}  // namespace

std::string printable_level_name(const std::string& name) {
    std::string out = name;
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    for (char& c : out)
        if (c < 0x20 || c > 0x7E) c = '?';
    return out;
}

std::string level_caption(int number, const std::string& name) {
    std::string caption = "Level " + int2hexstr(number, 2);
    if (!name.empty()) caption += ": " + printable_level_name(name);
    return caption;
}

void refresh_level_directory() {
    std::vector<LevelEntry> entries;
    for (int i = 0; i < NUM_LEVELS; ++i) {
        LevelEntry e;
        e.index = i;
        e.number = level_id_numbers[i];
        LevelSummary s;
        e.present = read_level_summary(level_file_path(e.number), &s);
        if (e.present) e.name = printable_level_name(s.header.level_name);
        entries.push_back(e);
    }
    // The lock is taken only after the files are read, so level_directory() never waits for the
    // disk.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries = std::move(entries);
}

std::vector<LevelEntry> level_directory() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_entries.empty()) return g_entries;
    // Not read yet: the numbers alone.
    std::vector<LevelEntry> entries;
    for (int i = 0; i < NUM_LEVELS; ++i) {
        LevelEntry e;
        e.index = i;
        e.number = level_id_numbers[i];
        entries.push_back(e);
    }
    return entries;
}

void request_level(int index) {
    // An index outside the table is dropped; a newer request replaces one not yet taken.
    if (index >= 0 && index < NUM_LEVELS) g_request = index;
}

// Reading and clearing are one atomic step, so a request arriving meanwhile is not lost.
int take_level_request() { return g_request.exchange(-1); }

bool level_request_pending() { return g_request.load() >= 0; }

void note_current_level(int index) { g_current = index; }

int current_level_index() { return g_current.load(); }
