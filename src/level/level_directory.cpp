/*
 * Keeps the level names and the current level's index for use from several threads.
 * refresh_level_directory builds a whole new list and moves it into g_entries under g_mutex, and
 * level_directory returns a copy made under the same mutex. The current index is a separate
 * atomic, so changing level does not wait for that lock.
 */
#include "level/level_directory.h"

#include "base/functions.h"
#include "base/resources.h"
#include "base/variables.h"
#include "level/level_data.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<LevelEntry> g_entries;
std::atomic<int> g_current{0};

}  // namespace

std::string printable_level_name(const std::string& name) {
    std::string out = name;
    // Bytes from 0x80 up are caught whether char is signed (negative, so below 0x20) or unsigned
    // (above 0x7E).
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
        LevelData level;
        LevelLoadError error;
        e.present = load_level_data(level_file_path(e.number), &level, &error, LevelParts::SUMMARY);
        if (e.present) e.name = printable_level_name(level.header.level_name);
        entries.push_back(e);
    }
    // Locked only after the files are read, so readers wait for a move and not for the disk.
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

bool level_thumbnail_stale(int index) {
    struct stat level, thumbnail;
    if (stat(level_file_path(level_id_numbers[index]).c_str(), &level) != 0) return false;
    if (stat(level_thumbnail_path(index).c_str(), &thumbnail) != 0) return true;
    // Nanoseconds count only when the seconds are equal; identical times mean not stale.
    if (level.st_mtim.tv_sec != thumbnail.st_mtim.tv_sec) return level.st_mtim.tv_sec > thumbnail.st_mtim.tv_sec;
    return level.st_mtim.tv_nsec > thumbnail.st_mtim.tv_nsec;
}

int current_level_index() { return g_current.load(); }

void set_current_level(int index) {
    // Keeps g_current a valid subscript, which current_level_file relies on.
    if (index >= 0 && index < NUM_LEVELS) g_current = index;
}

std::string current_level_file() { return level_file_path(level_id_numbers[current_level_index()]); }
