#include "level/level_loader.h"

#include "base/regular_file.h"
#include "base/variables.h"
#include "bfar/BFAR.h"
#include "level/classes.h"
#include "platform/window.h"
#include "rom/level_limits.h"

#include <allegro.h>
#include <sys/stat.h>

namespace {

const char* const LEVEL_LOAD_ERROR = "Error Loading Level";

Notice load_error(const std::string& text) { return Notice{text, LEVEL_LOAD_ERROR, MB_OK | MB_ICONINFORMATION}; }

std::string truncated_message(const std::string& path) {
    return "The level file \"" + path + "\" ends too early: it is truncated or damaged.";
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

bool read_header(LevelHeader* h, Notices* notes) {
    std::string problem;
    if (read_header_fields(h, &problem)) return true;
    notes->push_back(load_error(problem));
    return false;
}

// Looks ahead at the level size (fields 17 to 19) and puts the stream back.
// A file too short for its own block map is refused here, before anything
// is built from it.
bool size_is_usable(const std::string& path, unsigned long file_bits, Notices* notes) {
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
        notes->push_back(load_error("The level in \"" + path + "\" is " + std::to_string(width) + " x " +
                                    std::to_string(height) + " blocks; levels of more than " +
                                    std::to_string(MAX_LEVEL_BLOCKS) + " blocks in either direction cannot be shown."));
        return false;
    }
    if (truncated) {
        notes->push_back(load_error(truncated_message(path)));
        return false;
    }
    if (banana_records_after(blocks_end) > MAX_BANANA_RECORDS) {
        notes->push_back(load_error("The level file \"" + path + "\" lists more than " +
                                    std::to_string(MAX_BANANA_RECORDS) +
                                    " banana records; it is damaged or was not written by VANTOR."));
        return false;
    }
    return true;
}

unsigned long file_size_bits(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<unsigned long>(st.st_size) * 8ul : 0ul;
}

}  // namespace

unsigned long level_background_colour() { return unsigned(makeacol32(32, 32, 32, 0)); }

CCamera* load_level(const std::string& path, LevelHeader* header, Notices* notes, TileLoading loading) {
    LevelHeader local;
    LevelHeader* h = header ? header : &local;
    BFAR_enable();
    const BfarOpenResult file = BFAR_open(path.c_str(), BFAR_SLOT_LEVEL, BFAR_READ);
    if (!file) {
        BFAR_disable();
        notes->push_back(file.error);
        return nullptr;
    }
    BFAR_switch(BFAR_SLOT_LEVEL);
    const unsigned long file_bits = file_size_bits(path);
    CCamera* camera = nullptr;
    if (read_header(h, notes) && size_is_usable(path, file_bits, notes)) {
        camera = new CCamera(level_background_colour(), h->level_archetype, loading);
        append_notices(notes, take_notices(&camera->notes));
        BFAR_switch(BFAR_SLOT_LEVEL);
        if (BFAR_getcounter() > file_bits) {
            // The zero bits read past the end ended the banana list early.
            notes->push_back(load_error(truncated_message(path)));
            delete camera;
            camera = nullptr;
        }
    }
    BFAR_close(BFAR_SLOT_LEVEL);
    BFAR_disable();
    append_notices(notes, BFAR_take_notes());
    return camera;
}

bool read_level_summary(const std::string& path, LevelSummary* out) {
    *out = LevelSummary();
    // Checked first, so that the record module's open raises no box.
    if (!regular_file_opens(path)) {
        out->problem = "missing";
        return false;
    }
    BFAR_enable();
    if (!BFAR_open(path.c_str(), 0, true)) {
        BFAR_disable();
        out->problem = "unreadable";
        return false;
    }
    BFAR_switch(0);
    const unsigned long file_bits = file_size_bits(path);
    bool ok = read_header_fields(&out->header, &out->problem);
    if (ok) {
        out->camera_x = int(BFAR_get_int(16));
        out->camera_y = int(BFAR_get_int(16));
        out->width = int(BFAR_get_int(12));
        out->height = int(BFAR_get_int(12));
        if (BFAR_getcounter() > file_bits) {
            ok = false;
            out->problem = "truncated";
        }
    }
    BFAR_close(0);
    BFAR_disable();
    (void)BFAR_take_notes();  // a listing has no boxes
    return ok;
}
