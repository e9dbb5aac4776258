// The structure checks of installed images and plug-ins, on the real
// installed files and on damaged copies of them.
#include "base/file_checks.h"
#include "support/test_support.h"

#include <elf.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// VANTOR_RUN_DIR has to be set, as a null pointer from getenv cannot be made into a string.
std::string installed(const std::string& name) { return std::string(std::getenv("VANTOR_RUN_DIR")) + "/" + name; }

using Bytes = std::vector<unsigned char>;

// Takes its own copy, so the caller's bytes stay whole for the next case. The length is clamped
// because resize would otherwise pad a short file with zeros.
Bytes cut(Bytes b, size_t n) {
    b.resize(n < b.size() ? n : b.size());
    return b;
}
// `n` must not exceed the size, or the subtraction wraps around to a huge length. The size
// assertions in the tests ensure this.
Bytes cut_end(Bytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
}
// Lowest byte first, as BMP headers store numbers: 0x4000 becomes 00 40 00 00. The four bytes must
// already exist.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// `f` edits a copy, so each damaged case differs from the intact file by its own change alone.
Bytes changed(Bytes b, const std::function<void(Bytes&)>& f) {
    f(b);
    return b;
}

TEST(FileChecks, InstalledImagesAndDamagedCopies) {
    for (const char* name : {"Resources/MicroFont.bmp", "Resources/MicroCounterFontRed.bmp",
                             "Resources/MicroCounterFontGreen.bmp", "Resources/MicroCounterFontBlue.bmp",
                             "Resources/Cursor.PNG", "Resources/StartScreen.PNG", "Resources/Physmaps/Phys.PNG"}) {
        SCOPED_TRACE(name);
        const Bytes whole = read_file(installed(name));
        // Guarantees that the cuts to 40 and 100 bytes really remove something.
        ASSERT_GT(whole.size(), 100u);
        EXPECT_TRUE(image_bytes_are_complete(whole.data(), whole.size()));
        // A BMP starts with "BM", a PNG with the byte 0x89, so the first byte tells which header
        // field to damage.
        const bool bmp = whole[0] == 'B';
        const struct {
            const char* what;
            Bytes bytes;
        } damaged[] = {
            {"first 40 bytes", cut(whole, 40)},  // what crashed the font grabber
            {"first 100 bytes", cut(whole, 100)},
            {"half", cut(whole, whole.size() / 2)},
            {"last byte missing", cut_end(whole, 1)},
            {"empty", {}},
            // A BMP whose header promises more rows; a PNG chunk longer than the file.
            {"size field too large", changed(whole, [&](Bytes& b) {
                 // Offset 22 is the BMP height: 14 bytes of file header, then 8 into the info
                 // header. In a PNG, byte 8 follows the signature and is the top byte of the first
                 // chunk's length, so 13 becomes 0x7F00000D.
                 if (bmp) put32(b, 22, 0x4000);
                 else b[8] = 0x7F;
             })},
        };
        for (const auto& d : damaged) EXPECT_FALSE(image_bytes_are_complete(d.bytes.data(), d.bytes.size())) << d.what;
    }
    EXPECT_FALSE(image_file_is_complete(installed("Resources/Missing.PNG")));
    // A folder can exist under the name and still has to be refused.
    EXPECT_FALSE(image_file_is_complete(installed("Resources")));
}

TEST(FileChecks, InstalledPlugInsAndDamagedCopies) {
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    for (const char* name : {"PlugIns/in_snes.so", "PlugIns/out_wave.so"}) {
        SCOPED_TRACE(name);
        const Bytes whole = read_file(installed(name));
        // More than 8192 bytes, so the cut to 4096 loses over half of the library.
        ASSERT_GT(whole.size(), 8192u);
        EXPECT_TRUE(elf_bytes_are_complete(whole.data(), whole.size()));
        EXPECT_TRUE(shared_library_is_complete(installed(name)));
        Ehdr eh;
        // Copied out because a byte buffer may not be accessed as a header structure directly. The
        // cases below take the field sizes and the program header offset from it.
        std::memcpy(&eh, whole.data(), sizeof eh);
        const struct {
            const char* what;
            Bytes bytes;
        } damaged[] = {
            {"first 4096 bytes", cut(whole, 4096)},  // what made the loader die by SIGBUS
            {"header only", cut(whole, sizeof(Ehdr))},
            {"section headers cut", cut_end(whole, 1)},
            {"another machine", changed(whole, [](Bytes& b) { b[offsetof(Ehdr, e_machine)] ^= 0x40; })},
            {"another class", changed(whole, [](Bytes& b) { b[EI_CLASS] = b[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64; })},
            {"not a library", changed(whole, [](Bytes& b) { b[offsetof(Ehdr, e_type)] = ET_EXEC; })},
            {"program headers past the end", changed(whole, [&](Bytes& b) {
                 // Starts the table 8 bytes before the end, where not even one program header
                 // fits.
                 const uint64_t off = b.size() - 8;
                 // The size of the field is used because it has 4 bytes in a 32-bit header and 8
                 // in a 64-bit one.
                 std::memcpy(b.data() + offsetof(Ehdr, e_phoff), &off, sizeof eh.e_phoff);
             })},
            {"a segment past the end", changed(whole, [&](Bytes& b) {
                 Phdr ph;
                 std::memcpy(&ph, b.data() + eh.e_phoff, sizeof ph);
                 // A segment as long as the file would just fit at offset 0. Offset 1 moves its
                 // end one byte past: in a file of 10000 bytes it ends at 10001.
                 ph.p_filesz = b.size();
                 ph.p_offset = 1;
                 std::memcpy(b.data() + eh.e_phoff, &ph, sizeof ph);
             })},
            {"a text file", Bytes{'#', '!', '/', 'b', 'i', 'n'}},
        };
        for (const auto& d : damaged) EXPECT_FALSE(elf_bytes_are_complete(d.bytes.data(), d.bytes.size())) << d.what;
    }
    EXPECT_FALSE(shared_library_is_complete(installed("PlugIns/in_missing.so")));
}

}  // namespace
