// The record reader on any file, driven by a script of field reads taken
// from the input; every value read is then written to a new file and read
// back, which must give the same values.
//
// Input: one byte n (the script length, at most 64), n script bytes, then
// the file. A script byte's top three bits choose the operation, the low
// five its width: int of 1..32 bits, bool, string of 1..9-bit characters
// (only 6 and 8 are valid), or a jump of the bit counter.
#include "fuzz_support.h"

#include "bfar/BFAR.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum Op { INT, BOOL, STR, JUMP };

struct Field {
    Op op = INT;
    int width = 1;
    unsigned long value = 0;
    std::string text;
};

Field decode_op(uint8_t b) {
    const int kind = b >> 5, low = b & 31;
    Field f;
    switch (kind) {
        case 0: case 1: case 2: f.op = INT; f.width = low + 1; break;
        case 3: f.op = BOOL; f.width = 1; break;
        case 4: case 5: f.op = STR; f.width = kind == 4 ? (low % 2 ? 6 : 8) : 1 + low % 9; break;
        default: f.op = JUMP; f.width = low; break;
    }
    return f;
}

void read_fields(std::vector<Field>& fields) {
    for (Field& f : fields) {
        switch (f.op) {
            case INT: f.value = BFAR_get_int(f.width); break;
            case BOOL: f.value = BFAR_get_bool(); break;
            case STR: f.text = BFAR_get_str(f.width); break;
            case JUMP: BFAR_setcounter(BFAR_getcounter() + 61u * unsigned(f.width)); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    if (size < 1) return 0;
    const size_t n = data[0] <= 64 ? data[0] : 64;
    if (size < 1 + n) return 0;
    std::vector<Field> fields;
    for (size_t i = 0; i < n; ++i) fields.push_back(decode_op(data[1 + i]));
    fuzz_write_file("in.bin", data + 1 + n, size - 1 - n);

    BFAR_enable();
    if (!BFAR_open("in.bin", 2, true)) std::abort();
    BFAR_switch(2);
    read_fields(fields);
    BFAR_close(2);

    // The values back through the writer: jumps become nothing, so the
    // second read must not jump either.
    std::vector<Field> again;
    for (const Field& f : fields)
        if (f.op != JUMP && !(f.op == STR && f.width != 6 && f.width != 8)) again.push_back(f);
    if (!BFAR_open("out.bin", 2, false)) std::abort();
    BFAR_switch(2);
    for (const Field& f : again) {
        if (f.op == INT) BFAR_set_int(f.value, f.width);
        else if (f.op == BOOL) BFAR_set_bool(f.value);
        else BFAR_set_str(f.text.c_str(), f.width);
    }
    BFAR_close(2);

    std::vector<Field> back = again;
    if (!BFAR_open("out.bin", 2, true)) std::abort();
    BFAR_switch(2);
    read_fields(back);
    BFAR_close(2);
    BFAR_disable();
    for (size_t i = 0; i < back.size(); ++i) {
        // A string read up to a terminator holds no NUL, so it comes back whole;
        // a 6-bit string holds only characters of the alphabet.
        if (back[i].value != again[i].value || back[i].text != again[i].text) {
            std::fprintf(stderr, "field %zu (op %d, width %d) read back differently\n", i, int(again[i].op),
                         again[i].width);
            std::abort();
        }
    }
    fuzz_take_box_count();
    return 0;
}
