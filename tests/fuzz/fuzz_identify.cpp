// The ROM identification, from any bytes: straight from memory, and from a
// file of the image's size, with and without a copier header, and of any
// other size. The file must identify as the same bytes in memory do, and a
// file of another size must be refused.
//
// Input: one byte choosing the case, then the bytes. Cases 1 to 6 lay the
// bytes over a zero image from its internal header on (0xFFC0), where the
// identification looks, so that short inputs reach every field: 1 to 5 a
// 64 KiB image in memory (quick), 6 a whole image in memory and as a file,
// with a copier header when bit 3 is set. Case 0 is the bytes alone in
// memory, 7 the bytes alone as a file.
#include "fuzz_support.h"

#include "rom/rom_identity.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const size_t IMAGE = 0x400000, HEADER = 0x200;

void describe(const RomIdentification& id) {
    rom_identity_line(id);
    rom_title_text(id);
    rom_identity_reasons(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    if (size == 0) return 0;
    const unsigned which = data[0] % 8;
    const bool headered = (data[0] & 8) != 0;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;

    if (which == 0) {
        describe(identify_rom_image(n ? bytes : nullptr, n));
        return 0;
    }
    RomIdentification id;
    std::string error;
    if (which == 7) {
        // A file of the input's own size: never an image of the right size.
        fuzz_write_file("raw.smc", bytes, n);
        if (identify_rom_file("raw.smc", &id, &error) || error.empty()) std::abort();
        return 0;
    }
    // The files stay, zero but for the input's place, which is cleared after
    // the run: writing 4 MiB per run would be most of the work.
    if (which < 6) {
        std::vector<uint8_t> small(0x10000, 0);
        std::copy(bytes, bytes + std::min(n, small.size() - ROM_HEADER_AT), small.begin() + long(ROM_HEADER_AT));
        describe(identify_rom_image(small.data(), small.size()));
        return 0;
    }
    static std::vector<uint8_t> image(IMAGE);
    static const bool files = (fuzz_write_file("image.smc", image.data(), IMAGE),
                               fuzz_write_file("headered.smc", std::string(HEADER, '\x55') +
                                                                   std::string(IMAGE, '\0')),
                               true);
    (void)files;
    const size_t at = ROM_HEADER_AT, count = std::min(n, IMAGE - at);
    std::copy(bytes, bytes + count, image.begin() + long(at));
    const RomIdentification in_memory = identify_rom_image(image.data(), image.size());
    describe(in_memory);

    const char* name = headered ? "headered.smc" : "image.smc";
    const long offset = long(at + (headered ? HEADER : 0));
    fuzz_write_at(name, offset, image.data() + at, count);
    const bool identified = identify_rom_file(name, &id, &error);
    std::fill(image.begin() + long(at), image.begin() + long(at + count), 0);
    fuzz_write_at(name, offset, image.data() + at, count);
    if (!identified || rom_identity_line(id) != rom_identity_line(in_memory)) std::abort();
    return 0;
}
