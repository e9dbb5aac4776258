// Reading a level's data: the level file's fields in their order, the
// archetype's physmap and the banana group placements, through the record
// module and without a bitmap.
#include "level/level_data.h"
#include "level/physics_known.h"

#include "base/regular_file.h"
#include "base/resources.h"
#include "bfar/BFAR.h"
#include "platform/window.h"
#include "rom/level_limits.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const LEVEL_LOAD_ERROR = "Error Loading Level";
const char* const LEVEL_FILE_ERROR = "Level File Error";

Notice load_error(const std::string& text) {
    Notice n;
    n.text = text;
    n.caption = LEVEL_LOAD_ERROR;
    n.style = MB_OK | MB_ICONINFORMATION;
    return n;
}

std::string truncated_text(const std::string& path) {
    return "The level file \"" + path + "\" ends too early: it is truncated or damaged.";
}

unsigned long file_size_bits(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<unsigned long>(st.st_size) * 8ul : 0ul;
}

// Reads fields 1 to 14. A file that is no level file gives false and the
// text of its message in `*problem`; nothing after the failing field is read.
bool read_header_fields(LevelHeader* h, std::string* problem) {
    h->id = BFAR_get_str(8);
    if (h->id != "ZEPHO") {
        *problem = "Tried loading level, but could not identify it as a ZEPHO file.";
        return false;
    }
    h->version = unsigned(BFAR_get_int(16));
    h->file_type = unsigned(BFAR_get_int(4));
    if (h->file_type != 4) {
        *problem = "This file was saved by the ZEPHO but is probably not a level file.";
        return false;
    }
    h->level_name = BFAR_get_str(8);
    h->level_author = BFAR_get_str(8);
    h->flags = unsigned(BFAR_get_int(8));
    h->level_archetype = int(BFAR_get_int(7));
    BFAR_get_int(7);
    for (int i = 0; i < 4; ++i) BFAR_get_str(8);  // background and foreground paths
    h->music_type = int(BFAR_get_int(2));
    h->music_track = int(BFAR_get_int(7));
    return true;
}

// Counts the banana records (fields 24 and 25) that follow the block map
// ending at bit `blocks_end`, up to one more than the most a level may have,
// and puts the stream back.
int banana_records_after(unsigned long blocks_end) {
    const unsigned long at = BFAR_getcounter();
    BFAR_setcounter(blocks_end + 2);
    const int bx = int(BFAR_get_int(4));
    const int by = int(BFAR_get_int(4));
    int records = 0;
    while (records <= MAX_BANANA_RECORDS) {
        if (BFAR_get_bool()) {
            ++records;  // placement mode 1: the record is this one bit
            continue;
        }
        if (BFAR_get_int(7) == 0) break;
        BFAR_setcounter(BFAR_getcounter() + unsigned(bx + by));
        ++records;
    }
    BFAR_setcounter(at);
    return records;
}

// Looks ahead at the level size (fields 17 to 19) and puts the stream back.
// A file too short for its own block map, or with too many banana records,
// is refused here, before anything is read from the rest.
bool size_is_usable(const std::string& path, unsigned long file_bits, LevelLoadError* error) {
    const unsigned long at = BFAR_getcounter();
    BFAR_setcounter(at + 32);
    const unsigned long width = BFAR_get_int(12);
    const unsigned long height = BFAR_get_int(12);
    const unsigned long tile_bits = BFAR_get_int(4);
    const unsigned long blocks_end = BFAR_getcounter() + width * height * (2 + (tile_bits ? tile_bits : 1));
    BFAR_setcounter(at);
    // After the blocks at least the banana header and the end of the list follow.
    const bool truncated = blocks_end + 10 + 8 > file_bits;
    if (width > unsigned(MAX_LEVEL_BLOCKS) || height > unsigned(MAX_LEVEL_BLOCKS)) {
        error->notice = load_error("The level in \"" + path + "\" is " + std::to_string(width) + " x " +
                                    std::to_string(height) + " blocks; levels of more than " +
                                    std::to_string(MAX_LEVEL_BLOCKS) + " blocks in either direction cannot be shown.");
        error->problem = "too large";
        return false;
    }
    if (truncated) {
        error->notice = load_error(truncated_text(path));
        error->problem = "truncated";
        return false;
    }
    if (banana_records_after(blocks_end) > MAX_BANANA_RECORDS) {
        error->notice = load_error("The level file \"" + path + "\" lists more than " +
                                    std::to_string(MAX_BANANA_RECORDS) +
                                    " banana records; it is damaged or was not written by VANTOR.");
        error->problem = "too many banana records";
        return false;
    }
    return true;
}

// Field 19 and the block entries. A tile number width of 0 reads one bit, as
// every field of the record module does.
void read_blocks(LevelData* d) {
    d->tile_number_bits = int(BFAR_get_int(4));
    d->blocks.assign(size_t(d->width) * size_t(d->height), LevelBlock());
    for (LevelBlock& b : d->blocks) {
        b.flip = uint8_t(BFAR_get_int(2));
        b.tile = uint16_t(BFAR_get_int(d->tile_number_bits));
    }
}

// What the library's exists() says of these names, at less than half its
// cost.
bool is_plain_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The physics pairs of tiles 1 .. tile_count-1 from the physmap file (slot 3).
void read_physics(LevelData* d) {
    d->physics.assign(size_t(d->tile_count), {0, 0});
    const std::string path = physmap_file_path(d->header.level_archetype);
    const BfarOpenResult physmap = BFAR_open(path.c_str(), BFAR_SLOT_PHYSMAP, BFAR_READ);
    if (!physmap) {
        d->notes.push_back({LevelNote::After::TILE_SET, physmap.error});
        BFAR_switch(BFAR_SLOT_LEVEL);
        return;
    }
    // Read as it stands; whether it means anything the import recorded.
    d->physics_known = physics_known(d->header.level_archetype);
    BFAR_switch(BFAR_SLOT_PHYSMAP);
    for (int t = 1; t < d->tile_count; ++t) {
        d->physics[size_t(t)][0] = uint8_t(BFAR_get_int(8));
        d->physics[size_t(t)][1] = uint8_t(BFAR_get_int(8));
    }
    BFAR_switch(BFAR_SLOT_LEVEL);
    BFAR_close(BFAR_SLOT_PHYSMAP);
}

// The cells of the level as bits in slot order while the groups are placed:
// a group column is a few words, whatever the level's size.
using Bits = std::vector<uint64_t>;

uint64_t bits_at(const Bits& b, long at, int count) {
    const size_t word = size_t(at >> 6);
    const int shift = int(at & 63);
    uint64_t v = b[word] >> shift;
    if (shift && shift + count > 64) v |= b[word + 1] << (64 - shift);
    return count == 64 ? v : v & ((uint64_t(1) << count) - 1);
}

int ones(uint64_t v) { return __builtin_popcountll(v); }

// ORs `count` bits of `from` (from bit `at` on) into `to` from bit `pos` on;
// returns how many of them were set.
int or_bits(Bits& to, long pos, const Bits& from, long at, long count) {
    int set = 0;
    while (count > 0) {
        const int shift = int(pos & 63);
        const int take = int(std::min<long>(64 - shift, count));
        const uint64_t chunk = bits_at(from, at, take);
        to[size_t(pos >> 6)] |= chunk << shift;
        set += ones(chunk);
        pos += take;
        at += take;
        count -= take;
    }
    return set;
}

// One group of the group set file: its size and, column by column, its bits
// in slot order (top row first) with the number set in each column.
struct Group {
    bool read = false;
    int columns = 0, rows = 0;
    Bits bits;             // column c starts at bit c * rows; one spare word
    std::vector<int> set;  // set bits per column
};

// Reads group `g` at bit position `offset` of the group set file (slot 1).
void read_group(Group& g, unsigned long offset) {
    g.read = true;
    BFAR_switch(BFAR_SLOT_BANANA_GROUPS);
    BFAR_setcounter(offset);
    g.columns = int(BFAR_get_int(8));
    g.rows = int(BFAR_get_int(8));
    g.bits.assign(size_t(g.columns) * size_t(g.rows) / 64 + 2, 0);
    g.set.assign(size_t(g.columns), 0);
    for (int c = 0; c < g.columns; ++c)
        // Within a group column the bits run from the bottom row up.
        for (int k = 0; k < g.rows; ++k)
            if (BFAR_get_bool()) {
                const long bit = long(c) * g.rows + (g.rows - 1 - k);
                g.bits[size_t(bit >> 6)] |= uint64_t(1) << (bit & 63);
                ++g.set[size_t(c)];
            }
}

// Fields 20 on: the group set, the position widths and the banana records;
// each group's cells are ORed into the level's, the group's top-left cell at
// the record's (x, y). The cell index is linear, so a group passing the
// bottom of a column goes on at the top of the next; what passes the last
// cell is cut. Damage is noted once per level: every record in placement
// mode 1 together, with the count and the first of them.
void read_bananas(LevelData* d) {
    d->banana_group_set = int(BFAR_get_int(2));
    const int bx = int(BFAR_get_int(4));
    const int by = int(BFAR_get_int(4));
    const int rows = d->banana_rows();
    const long n = long(d->banana_columns()) * rows;
    Bits cells(size_t(n / 64 + 2), 0);
    std::vector<Group> groups(NUM_BANANA_GROUPS);
    unsigned long offsets[NUM_BANANA_GROUPS] = {};

    // Note the bit position of every group; the file stays open in slot 1
    // while the records are read.
    const BfarOpenResult groups_file = BFAR_open(BANANA_GROUP_SET_FILE, BFAR_SLOT_BANANA_GROUPS, BFAR_READ);
    const bool have_groups = groups_file.opened;
    if (have_groups) {
        BFAR_switch(BFAR_SLOT_BANANA_GROUPS);
        for (int g = 1; g < NUM_BANANA_GROUPS; ++g) {
            offsets[g] = BFAR_getcounter();
            const unsigned long c = BFAR_get_int(8);
            const unsigned long r = BFAR_get_int(8);
            BFAR_setcounter(BFAR_getcounter() + c * r);
        }
    } else {
        d->notes.push_back({LevelNote::After::BANANA_FRAMES, groups_file.error});
    }

    int mode1 = 0, first_mode1 = 0;
    for (int record = 1; record <= MAX_BANANA_RECORDS + 1; ++record) {
        BFAR_switch(BFAR_SLOT_LEVEL);
        if (BFAR_get_bool()) {
            if (mode1++ == 0) first_mode1 = record;
            continue;
        }
        const int group = int(BFAR_get_int(7));
        if (group == 0) break;
        const int x = int(BFAR_get_int(bx));
        const int y = int(BFAR_get_int(by));
        if (!have_groups) continue;
        Group& g = groups[size_t(group)];
        if (!g.read) read_group(g, offsets[group]);
        bool cut = false;
        for (int c = 0; c < g.columns; ++c) {
            if (g.set[size_t(c)] == 0) continue;
            // The column's cells in slot order, clipped to the level.
            const long start = long(x + c) * rows + y;
            const long lo = std::max(start, 0L), hi = std::min(start + g.rows, n);
            const int placed = lo < hi ? or_bits(cells, lo, g.bits, long(c) * g.rows + (lo - start), hi - lo) : 0;
            cut = cut || placed < g.set[size_t(c)];
        }
        if (cut && d->groups_cut++ == 0) {
            d->first_cut_x = x;
            d->first_cut_y = y;
        }
    }
    BFAR_switch(BFAR_SLOT_LEVEL);
    if (have_groups) BFAR_close(BFAR_SLOT_BANANA_GROUPS);

    d->banana_cells.assign(size_t(n), 0);
    for (long i = 0; i < n; ++i)
        if ((cells[size_t(i >> 6)] >> (i & 63)) & 1) d->banana_cells[size_t(i)] = 1;

    if (mode1 > 0) {
        std::string text = "Banana placement mode 1 is not supported yet.";
        if (mode1 > 1)
            text += "\n\n" + std::to_string(mode1) + " banana records of this level use it, from record " +
                    std::to_string(first_mode1) + " on; they are left out.";
        Notice warning;
        warning.text = text;
        warning.caption = LEVEL_FILE_ERROR;
        warning.style = MB_OK | MB_ICONWARNING;
        d->notes.push_back({LevelNote::After::BANANA_FRAMES, warning});
    }
}

// Reads the open level file (slot 0) from its first field on.
bool read_level(const std::string& path, unsigned long file_bits, LevelData* d, LevelLoadError* error,
                LevelParts parts) {
    if (!read_header_fields(&d->header, &error->problem)) {
        error->notice = load_error(error->problem);
        return false;
    }
    if (parts == LevelParts::WHOLE && !size_is_usable(path, file_bits, error)) return false;
    d->camera_x = int(BFAR_get_int(16));
    d->camera_y = int(BFAR_get_int(16));
    d->width = int(BFAR_get_int(12));
    d->height = int(BFAR_get_int(12));
    if (parts == LevelParts::WHOLE) {
        read_blocks(d);
        d->tile_count = count_tile_images(d->header.level_archetype);
        read_physics(d);
        read_bananas(d);
    }
    // The zero bits read past the end end every string and the banana list.
    if (BFAR_getcounter() > file_bits) {
        error->notice = load_error(truncated_text(path));
        error->problem = "truncated";
        return false;
    }
    return true;
}

}  // namespace

std::string LevelData::music_file() const { return music_file_path(header.music_type, header.music_track); }

bool load_level_data(const std::string& path, LevelData* out, LevelLoadError* error, LevelParts parts) {
    *out = LevelData();
    *error = LevelLoadError();
    out->path = path;
    out->number = level_number_of(path);
    // For a listing, checked first, so that a missing file and one that
    // cannot be read are told apart.
    if (parts == LevelParts::SUMMARY && !regular_file_opens(path)) {
        *error = {file_open_notice(path), "missing"};
        return false;
    }
    BFAR_enable();
    const BfarOpenResult file = BFAR_open(path.c_str(), BFAR_SLOT_LEVEL, BFAR_READ);
    if (!file) {
        BFAR_disable();
        *error = {file.error, "unreadable"};
        return false;
    }
    BFAR_switch(BFAR_SLOT_LEVEL);
    const bool ok = read_level(path, file_size_bits(path), out, error, parts);
    BFAR_close(BFAR_SLOT_LEVEL);
    BFAR_disable();
    // The record module's refusals while reading come after everything else.
    const Notices refusals = BFAR_take_notes();
    if (ok && parts == LevelParts::WHOLE)
        for (const Notice& n : refusals) out->notes.push_back({LevelNote::After::BANANA_FRAMES, n});
    return ok;
}

int level_number_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() != 6 || name.compare(2, 4, ".CDL") != 0 || !isxdigit((unsigned char)name[0]) ||
        !isxdigit((unsigned char)name[1]))
        return -1;
    return int(std::strtol(name.substr(0, 2).c_str(), nullptr, 16));
}

namespace {

// Far beyond any tile set; a file of a higher number is not counted.
constexpr int MAX_LISTED_TILE = 0xFFFF;

// The number n of a tile image's file name ("0012.PNG": at least four
// digits, zero-padded), or -1 for another name.
int tile_number_of(const char* name) {
    int n = 0, digits = 0;
    for (; name[digits] >= '0' && name[digits] <= '9'; ++digits) {
        if (n > MAX_LISTED_TILE) return -1;
        n = n * 10 + (name[digits] - '0');
    }
    if (n > MAX_LISTED_TILE || digits < 4 || (digits > 4 && name[0] == '0') || std::strcmp(name + digits, ".PNG") != 0)
        return -1;
    return n;
}

}  // namespace

int count_tile_images(int archetype) {
    // One listing of the folder answers for every name; an entry the listing
    // does not type (or a link) is asked about on its own.
    DIR* dir = opendir(tileset_folder_path(archetype).c_str());
    if (!dir) {
        // A folder that may be searched but not listed.
        int n = 0;
        while (is_plain_file(tile_image_path(archetype, n))) ++n;
        return n;
    }
    enum : unsigned char { NONE, PLAIN, OTHER };
    std::vector<unsigned char> kind;
    while (const dirent* e = readdir(dir)) {
        const int t = tile_number_of(e->d_name);
        if (t < 0) continue;
        const unsigned char k = e->d_type == DT_REG                              ? PLAIN
                                : e->d_type == DT_LNK || e->d_type == DT_UNKNOWN ? OTHER
                                                                                 : NONE;
        if (k == NONE) continue;
        if (size_t(t) >= kind.size()) kind.resize(size_t(t) + 1, NONE);
        kind[size_t(t)] = k;
    }
    closedir(dir);
    int n = 0;
    for (; size_t(n) < kind.size(); ++n) {
        if (kind[size_t(n)] == PLAIN) continue;
        if (kind[size_t(n)] == OTHER && is_plain_file(tile_image_path(archetype, n))) continue;
        break;
    }
    return n;
}
