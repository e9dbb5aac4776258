// BFAR: the engine's bit-packed record files. Sixteen numbered slots; field
// operations act on the current slot. Bits go most significant first, a
// written file's last byte is padded with one-bits, and there is no header.
#pragma once

#include "base/notice.h"

#include <string>

constexpr int BFAR_NUM_SLOTS = 16;

// The slots the engine uses.
constexpr int BFAR_SLOT_LEVEL = 0;          // the file being generated, or the level being loaded
constexpr int BFAR_SLOT_BANANA_GROUPS = 1;  // "DKC1.BGS" while a banana map is built
constexpr int BFAR_SLOT_PHYSMAP = 3;        // an archetype's physmap while its tile set is built

// The `mode` of BFAR_open.
constexpr bool BFAR_READ = true;
constexpr bool BFAR_WRITE = false;

extern const char BFAR_6to8_bitstr_conversion_table[64];
extern const unsigned char BFAR_8to6_bitstr_conversion_table[256];

void BFAR_enable();
void BFAR_disable();
// What BFAR_open did: true when the slot is open; otherwise `error` holds
// the box the caller reports ("Could not open", or "BFAR is already enabled"
// for a slot that is open).
struct BfarOpenResult {
    bool opened = false;
    Notice error;
    explicit operator bool() const { return opened; }
};
// mode: BFAR_READ or BFAR_WRITE.
BfarOpenResult BFAR_open(const char* filename, int filestreamID, bool mode);
void BFAR_close(int filestreamID);
// The refusals of the field operations and of BFAR_close (a slot that is not
// open, or not in the wanted mode; an unsupported character size) since the
// last call, in the order they happened; taking them empties the list. The
// caller of a whole read or write reports them.
Notices BFAR_take_notes();
// After BFAR_close of a write-mode slot: true when every byte was written
// and the file closed without an error (a full disk, a file-size limit).
// False for a slot that is open, was opened for reading, or failed to open.
bool BFAR_wrote_whole_file(int filestreamID);
void BFAR_switch(int filestreamID);
void BFAR_setcounter(unsigned long location);
unsigned long BFAR_getcounter();

void BFAR_set_int(unsigned long data, int num_bits);
void BFAR_set_bool(unsigned long data);
void BFAR_set_str(const char* data, int char_size);

unsigned long BFAR_get_int(int num_bits);
bool BFAR_get_bool();
std::string BFAR_get_str(int char_size);
