#include "bfar/BFAR.h"

#include "base/regular_file.h"
#include "platform/window.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

// 6-bit alphabet: 0 ends a string, then digits, space, capitals, small letters.
const char BFAR_6to8_bitstr_conversion_table[64] = {
    '\0', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ' ', 'A', 'B', 'C', 'D',
    'E',  'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
    'U',  'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
    'k',  'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
};

namespace {
// The inverse table, built at compile time: every byte outside the alphabet
// becomes the space code 11.
struct SixBitCodes {
    unsigned char code[256];
    constexpr SixBitCodes() : code() {
        for (int c = 0; c < 256; ++c) code[c] = 11;
        code[0] = 0;
        for (int i = 0; i < 10; ++i) code['0' + i] = static_cast<unsigned char>(1 + i);
        for (int i = 0; i < 26; ++i) code['A' + i] = static_cast<unsigned char>(12 + i);
        for (int i = 0; i < 26; ++i) code['a' + i] = static_cast<unsigned char>(38 + i);
    }
};
constexpr SixBitCodes SIX_BIT_CODES;
}  // namespace

const unsigned char BFAR_8to6_bitstr_conversion_table[256] = {
#define R(n) SIX_BIT_CODES.code[n]
#define R8(n) R(n), R(n + 1), R(n + 2), R(n + 3), R(n + 4), R(n + 5), R(n + 6), R(n + 7)
#define R64(n) R8(n), R8(n + 8), R8(n + 16), R8(n + 24), R8(n + 32), R8(n + 40), R8(n + 48), R8(n + 56)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R8
#undef R
};

namespace {

struct Slot {
    FILE* file = nullptr;
    // Read mode: the file's bytes, taken whole when the slot opens. Reads then
    // address any bit directly; a read past the end yields zero bits.
    std::vector<unsigned char> data;
    long file_pos = 0;  // write mode: the byte offset the stream stands at
    // Write mode: every byte went to the stream and, once closed, the close
    // succeeded too.
    bool complete = true;
};

Slot g_slots[BFAR_NUM_SLOTS];
bool BFAR_enabled[BFAR_NUM_SLOTS];
bool BFAR_mode[BFAR_NUM_SLOTS];
uint32_t bitcounter[BFAR_NUM_SLOTS];
unsigned char BFAR_memblock[BFAR_NUM_SLOTS];
unsigned char BFAR_WriteMemblock[1];
int BFAR_filestreamID = 0;
Notices g_notes;

void refuse(const std::string& text, const std::string& caption) { g_notes.push_back(error_notice(text, caption)); }

bool valid_slot(int id) { return id >= 0 && id < BFAR_NUM_SLOTS; }

// Slot checks shared by the field operations: true when the current slot is
// open in the wanted mode; otherwise the refusal is noted.
bool check_current(bool want_read) {
    const int id = BFAR_filestreamID;
    const char* caption = want_read ? "File Read Denied" : "File Write Denied";
    if (!valid_slot(id) || !BFAR_enabled[id]) {
        refuse("BFAR functions have not been enabled.", caption);
        return false;
    }
    if (BFAR_mode[id] != want_read) {
        refuse(want_read ? "BFAR is not currently in read mode." : "BFAR is not currently in write mode.",
                      caption);
        return false;
    }
    return true;
}

void write_bit(int id, unsigned bit) {
    const uint32_t p = bitcounter[id];
    BFAR_memblock[id] |= static_cast<unsigned char>((bit & 1u) << (7 - p % 8));
    bitcounter[id] = p + 1;
    if (p % 8 == 7) {
        Slot& s = g_slots[id];
        BFAR_WriteMemblock[0] = BFAR_memblock[id];
        const long offset = static_cast<long>(p / 8);
        if (s.file_pos != offset && fseek(s.file, offset, SEEK_SET) != 0) s.complete = false;
        if (fwrite(BFAR_WriteMemblock, 1, 1, s.file) != 1) s.complete = false;
        s.file_pos = offset + 1;
        BFAR_WriteMemblock[0] = 0;
        BFAR_memblock[id] = 0;
    }
}

unsigned read_bit(int id) {
    const uint32_t p = bitcounter[id];
    const std::vector<unsigned char>& d = g_slots[id].data;
    const size_t offset = p / 8;
    const unsigned byte = offset < d.size() ? d[offset] : 0u;
    bitcounter[id] = p + 1;
    return (byte >> (7 - p % 8)) & 1u;
}

// Character-size checks of the string operations; true when the size is usable.
bool check_char_size(int char_size, bool reading) {
    if (char_size <= 7 && char_size != 6) {
        const std::string n = std::to_string(char_size);
        const std::string text = std::string("No code exists to ") + (reading ? "read" : "write") +
                                 " strings which use " + n + " bits per character.";
        const std::string caption = n + "-bit Characters Unsupported";
        refuse(text, caption);
        return false;
    }
    if (char_size > 8) {
        refuse(reading ? "This program cannot read strings which use more than 8 bits per character."
                              : "This program cannot write strings which use more than 8 bits per character.",
                      "Large Characters Unsupported");
        return false;
    }
    return true;
}

}  // namespace

void BFAR_enable() {
    // The buffers are static. A slot's pending byte is cleared when the slot
    // opens, so a second enable cannot lose bits of a slot that is open.
    BFAR_WriteMemblock[0] = 0;
}

void BFAR_disable() {
    // The buffers are static; nothing is left to release. Open slots stay open.
}

BfarOpenResult BFAR_open(const char* filename, int id, bool mode) {
    BfarOpenResult result;
    if (valid_slot(id) && BFAR_enabled[id]) {
        result.error = error_notice("BFAR is already enabled.", "BFAR Enable Denied");
        return result;
    }
    result.error = file_open_notice(filename ? filename : "");
    if (!valid_slot(id)) return result;
    bitcounter[id] = 0;
    Slot& s = g_slots[id];
    s.complete = false;
    // Read mode never writes, so the file is opened for reading only: a
    // read-only resource file can still be loaded. Only a regular file is
    // opened, in either mode: a folder opens for reading but is no file to
    // read, and a FIFO or a device would hold the program up.
    FILE* f = mode ? fopen_regular_file(filename, "rb") : fopen_regular_file_to_write(filename);
    s.data.clear();
    if (f && mode) {
        // Only a file that reads to its end counts as opened.
        unsigned char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.data.insert(s.data.end(), buf, buf + n);
        if (ferror(f)) {
            fclose(f);
            f = nullptr;
            s.data.clear();
        }
    }
    if (!f) return result;
    s.file = f;
    s.file_pos = 0;
    s.complete = true;
    BFAR_memblock[id] = 0;
    BFAR_enabled[id] = true;
    BFAR_mode[id] = mode;
    result.opened = true;
    result.error = Notice();
    return result;
}

Notices BFAR_take_notes() {
    Notices notes;
    notes.swap(g_notes);
    return notes;
}

void BFAR_close(int id) {
    if (!valid_slot(id) || !BFAR_enabled[id]) {
        refuse("BFAR is already disabled.", "BFAR Disable Denied");
        return;
    }
    if (!BFAR_mode[id]) {
        const uint32_t rest = bitcounter[id] % 8;
        if (rest != 0)
            for (uint32_t i = 0; i < 8 - rest; ++i) write_bit(id, 1);
    }
    if (fclose(g_slots[id].file) != 0 && !BFAR_mode[id]) g_slots[id].complete = false;
    g_slots[id].file = nullptr;
    g_slots[id].data.clear();
    g_slots[id].data.shrink_to_fit();
    BFAR_enabled[id] = false;
}

bool BFAR_wrote_whole_file(int id) {
    return valid_slot(id) && !BFAR_enabled[id] && !BFAR_mode[id] && g_slots[id].complete;
}

void BFAR_switch(int id) { BFAR_filestreamID = id; }

void BFAR_setcounter(unsigned long location) {
    if (valid_slot(BFAR_filestreamID)) bitcounter[BFAR_filestreamID] = static_cast<uint32_t>(location);
}

unsigned long BFAR_getcounter() {
    return valid_slot(BFAR_filestreamID) ? bitcounter[BFAR_filestreamID] : 0;
}

void BFAR_set_int(unsigned long data, int num_bits) {
    if (!check_current(false)) return;
    const int id = BFAR_filestreamID;
    for (int i = 0; i < num_bits; ++i) write_bit(id, static_cast<unsigned>((data >> (num_bits - 1 - i)) & 1u));
}

void BFAR_set_bool(unsigned long data) {
    if (!check_current(false)) return;
    write_bit(BFAR_filestreamID, static_cast<unsigned>(data & 1u));
}

void BFAR_set_str(const char* data, int char_size) {
    if (!check_current(false)) return;
    if (!check_char_size(char_size, false)) return;
    const int id = BFAR_filestreamID;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(data ? data : ""); *c; ++c) {
        const unsigned code = char_size == 8 ? *c : BFAR_8to6_bitstr_conversion_table[*c];
        for (int i = 0; i < char_size; ++i) write_bit(id, (code >> (char_size - 1 - i)) & 1u);
    }
    for (int i = 0; i < char_size; ++i) write_bit(id, 0);
}

unsigned long BFAR_get_int(int num_bits) {
    if (!check_current(true)) return 0;
    const int width = num_bits <= 0 ? 1 : (num_bits > 32 ? 32 : num_bits);
    const int id = BFAR_filestreamID;
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint32_t(read_bit(id)) << (width - 1 - i);
    return v;
}

bool BFAR_get_bool() {
    if (!check_current(true)) return false;
    return read_bit(BFAR_filestreamID) != 0;
}

std::string BFAR_get_str(int char_size) {
    std::string out;
    if (!check_current(true)) return out;
    if (!check_char_size(char_size, true)) return out;
    const int id = BFAR_filestreamID;
    for (;;) {
        unsigned code = 0;
        for (int i = 0; i < char_size; ++i) code |= read_bit(id) << (char_size - 1 - i);
        const char c = char_size == 6 ? BFAR_6to8_bitstr_conversion_table[code & 63]
                                      : static_cast<char>(code);
        if (c == '\0') break;
        out.push_back(c);
        // A read past the end of the file yields zero bits, so the loop always
        // meets a terminator there.
    }
    return out;
}
