/*
 * Drives a module that packs integers, flags and strings into files bit by bit, high bit first.
 * Open files sit in numbered slots: open and close name their slot, while reads, writes and the
 * bit counter belong to the slot chosen last with BFAR_switch. Closing a written slot fills its
 * last byte with one-bits. A failed open returns its error, whereas a refused read, write or close
 * leaves a note for the caller to collect, and the module shows no box itself.
 */
#include "bfar/BFAR.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Enables the module before each test and disables it afterwards, leaving slot 0 current for the
// next one. The temporary folder is the working directory, so bare file names are enough.
class BfarTest : public ::testing::Test {
protected:
    ScopedTempDir dir;
    HeadlessWindowSystem* ws = install_headless();
    void SetUp() override { BFAR_enable(); }
    void TearDown() override {
        for (int i = 0; i < BFAR_NUM_SLOTS; ++i) {
            BFAR_switch(i);
        }
        BFAR_disable();
        BFAR_switch(0);
    }
    static void expect_notice(const Notice& n, const std::string& caption, const std::string& text) {
        EXPECT_EQ(n.caption, caption);
        EXPECT_EQ(n.text, text);
        EXPECT_EQ(n.style, unsigned(MB_OK | MB_ICONERROR));
        EXPECT_TRUE(n.owned);
    }
    // The one refusal noted since the last look; the module shows no box.
    void expect_one_note(const std::string& caption, const std::string& text) {
        // Taking the notes also empties the list, so a note left by an earlier step would make the
        // count here 2 and fail the test.
        const Notices notes = BFAR_take_notes();
        ASSERT_EQ(notes.size(), 1u);
        expect_notice(notes[0], caption, text);
        EXPECT_TRUE(ws->boxes().empty());
    }
};

TEST_F(BfarTest, WorkedExampleWritesSevenBytesAndReadsBack) {
    ASSERT_TRUE(BFAR_open("ex.bin", 0, false));
    BFAR_switch(0);
    BFAR_set_int(5, 3);
    BFAR_set_bool(1);
    BFAR_set_int(42, 7);
    BFAR_set_str("Hi", 8);
    BFAR_set_str("Ab", 6);
    // The bits add up as 3 + 1 + 7 for the numbers, 3 * 8 for "Hi" and 3 * 6 for "Ab", each string
    // with a zero terminator of its own width: 53 in all.
    EXPECT_EQ(BFAR_getcounter(), 53u);
    BFAR_close(0);
    // The first byte is 101 for 5, 1 for the flag and 0101, the top of 42: 0xB5. The last is five
    // zero bits of the terminator and three padding ones: 0x07.
    EXPECT_EQ(read_file("ex.bin"), (std::vector<unsigned char>{0xB5, 0x49, 0x0D, 0x20, 0x06, 0x4E, 0x07}));

    ASSERT_TRUE(BFAR_open("ex.bin", 0, true));
    BFAR_switch(0);
    EXPECT_EQ(BFAR_get_int(3), 5u);
    EXPECT_TRUE(BFAR_get_bool());
    EXPECT_EQ(BFAR_get_int(7), 42u);
    EXPECT_EQ(BFAR_get_str(8), "Hi");
    EXPECT_EQ(BFAR_get_str(6), "Ab");
    EXPECT_EQ(BFAR_getcounter(), 53u);
    BFAR_close(0);
    EXPECT_TRUE(ws->boxes().empty());
}

TEST_F(BfarTest, PaddingWidthsAndAlphabet) {
    ASSERT_TRUE(BFAR_open("p.bin", 2, false));
    BFAR_switch(2);
    BFAR_set_int(0x1FF, 8);     // cut to its 8 low bits
    BFAR_set_int(123, 0);       // writes nothing
    BFAR_set_str("", 8);        // only the terminator
    BFAR_set_str("a.b", 6);     // '.' is outside the alphabet
    BFAR_set_bool(2);           // bit 0 of 2
    BFAR_close(2);
    // 8 + 8 + 24 + 1 = 41 bits, padded with seven one-bits.
    auto bytes = read_file("p.bin");
    ASSERT_EQ(bytes.size(), 6u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x00);
    // The top bit of the last byte is the flag, written as 0; the mask leaves the seven padding
    // bits.
    EXPECT_EQ(bytes[5] & 0x7F, 0x7F);

    ASSERT_TRUE(BFAR_open("p.bin", 2, true));
    BFAR_switch(2);
    EXPECT_EQ(BFAR_get_int(8), 0xFFu);
    EXPECT_EQ(BFAR_get_str(8), "");
    // A character outside the 6-bit alphabet is not lost but comes back as a space, so the string
    // keeps its length.
    EXPECT_EQ(BFAR_get_str(6), "a b");
    EXPECT_FALSE(BFAR_get_bool());
    BFAR_close(2);

    // A multiple of 8 bits gets no padding; closing a read slot writes nothing.
    ASSERT_TRUE(BFAR_open("q.bin", 0, false));
    BFAR_switch(0);
    BFAR_set_int(0xABCD, 16);
    BFAR_close(0);
    EXPECT_EQ(read_file("q.bin"), (std::vector<unsigned char>{0xAB, 0xCD}));
    ASSERT_TRUE(BFAR_open("q.bin", 0, true));
    BFAR_close(0);
    EXPECT_EQ(read_file("q.bin"), (std::vector<unsigned char>{0xAB, 0xCD}));
}

TEST_F(BfarTest, ReadWidthClampingAndUnsignedResult) {
    write_file("w.bin", {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0xAA});
    ASSERT_TRUE(BFAR_open("w.bin", 0, true));
    BFAR_switch(0);
    EXPECT_EQ(BFAR_get_int(32), 4294967295u);
    // Bit 32 is the top bit of 0x80, hence 1; the next bit is 0. Widths below 1 count as 1.
    EXPECT_EQ(BFAR_get_int(0), 1u);   // width 0 reads one bit
    EXPECT_EQ(BFAR_getcounter(), 33u);
    EXPECT_EQ(BFAR_get_int(-5), 0u);  // one bit
    EXPECT_EQ(BFAR_getcounter(), 34u);
    BFAR_setcounter(48);
    // Bit 48 is the start of byte 6, so the bytes read are 00 00 00 AA. The counter moves by 32
    // and not 40, which shows that the width was clamped.
    EXPECT_EQ(BFAR_get_int(40), 0x000000AAu);  // 32 bits
    EXPECT_EQ(BFAR_getcounter(), 80u);
    BFAR_close(0);
}

TEST_F(BfarTest, ReadsPastTheEndYieldZeroBits) {
    write_file("short.bin", {0x41, 0x42});  // "AB" and no terminator
    ASSERT_TRUE(BFAR_open("short.bin", 0, true));
    BFAR_switch(0);
    // The zero bits past the end act as the terminator, and they are counted: two characters and
    // the terminator make 24 bits.
    EXPECT_EQ(BFAR_get_str(8), "AB");
    EXPECT_EQ(BFAR_getcounter(), 24u);
    // This position is 256 bits below the 32-bit wrap, and the two reads use 32 + 8 of them, so
    // the counter does not come round to the file's real data.
    BFAR_setcounter(0xFFFFFF00u);
    EXPECT_EQ(BFAR_get_int(32), 0u);
    EXPECT_EQ(BFAR_get_str(8), "");
    BFAR_close(0);
    EXPECT_TRUE(ws->boxes().empty());
}

TEST_F(BfarTest, NestedSlotsKeepTheirCounters) {
    write_file("outer.bin", {0x12, 0x34});
    write_file("inner.bin", {0xF0});
    ASSERT_TRUE(BFAR_open("outer.bin", 0, true));
    BFAR_switch(0);
    EXPECT_EQ(BFAR_get_int(4), 0x1u);
    ASSERT_TRUE(BFAR_open("inner.bin", 3, true));
    BFAR_switch(3);
    EXPECT_EQ(BFAR_get_int(4), 0xFu);
    BFAR_switch(0);
    // Opening and reading slot 3 must not move slot 0, which stands after the first half of 0x12
    // and goes on with the 2.
    EXPECT_EQ(BFAR_getcounter(), 4u);
    EXPECT_EQ(BFAR_get_int(4), 0x2u);
    // Slot 3 is closed while slot 0 is current: a close goes by its argument and leaves the
    // current slot as it is.
    BFAR_close(3);
    BFAR_switch(3);
    EXPECT_EQ(BFAR_getcounter(), 4u);  // the counter keeps its final value
    BFAR_switch(0);
    EXPECT_EQ(BFAR_get_int(8), 0x34u);
    BFAR_close(0);
}

TEST_F(BfarTest, ReadModeOpensReadOnlyFiles) {
    write_file("ro.bin", {0x80});
    chmod("ro.bin", 0444);
    ASSERT_TRUE(BFAR_open("ro.bin", 0, true));
    BFAR_switch(0);
    EXPECT_TRUE(BFAR_get_bool());
    BFAR_close(0);
}

TEST_F(BfarTest, AFolderIsNoFileToOpen) {
    mkdir("Levels.CDL", 0777);
    for (bool mode : {true, false}) {
        SCOPED_TRACE(mode ? "read" : "write");
        const BfarOpenResult r = BFAR_open("Levels.CDL", 0, mode);
        EXPECT_FALSE(r);
        expect_notice(r.error, "Error opening file!", "Could not open \"Levels.CDL\".");
        EXPECT_TRUE(ws->boxes().empty());
        // A slot whose open failed does not count as written, so a caller can rely on this answer
        // without having kept the open's result.
        EXPECT_FALSE(BFAR_wrote_whole_file(0));
    }
}

// Writes `bytes` whole bytes to "out.bin" on slot 0 in a child whose files
// may not grow past 1000 bytes; 1 when the module saw the whole file written.
int write_under_limit(int bytes) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Ignoring the signal turns a write past the limit into an error return; otherwise the
        // child would die and the result would be -1.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit r{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &r);
        // Code 9 keeps a failed open apart from the results 0 and 1.
        if (!BFAR_open("out.bin", 0, false)) _exit(9);
        BFAR_switch(0);
        for (int i = 0; i < bytes; ++i) BFAR_set_int(0xA5, 8);
        BFAR_set_int(1, 3);  // a last byte that the close completes
        BFAR_close(0);
        // _exit does not flush stdio buffers, so what reaches the file has to be written by the
        // module's own close.
        _exit(BFAR_wrote_whole_file(0) ? 1 : 0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(BfarTest, AFailedWriteOrCloseIsSeen) {
    EXPECT_EQ(write_under_limit(500), 1);
    // 500 whole bytes and one more that holds the 3 extra bits and five padding ones.
    EXPECT_EQ(read_file("out.bin").size(), 501u);
    // Past the limit: the bytes still buffered fail when the close writes them.
    EXPECT_EQ(write_under_limit(1200), 0);
    EXPECT_EQ(write_under_limit(100000), 0);

    ASSERT_TRUE(BFAR_open("r.bin", 0, false));
    EXPECT_FALSE(BFAR_wrote_whole_file(0));  // still open
    BFAR_close(0);
    EXPECT_TRUE(BFAR_wrote_whole_file(0));
    ASSERT_TRUE(BFAR_open("r.bin", 0, true));
    BFAR_close(0);
    EXPECT_FALSE(BFAR_wrote_whole_file(0));  // a read is no write
}

// Each refused operation gives exactly its note and changes no slot state.
TEST_F(BfarTest, ErrorTable) {
    // Slot 0 open for writing with 3 bits written, slot 1 open for reading.
    write_file("r.bin", {0xA5});
    ASSERT_TRUE(BFAR_open("w.bin", 0, false));
    BFAR_switch(0);
    BFAR_set_int(0x5, 3);
    ASSERT_TRUE(BFAR_open("r.bin", 1, true));
    BFAR_switch(1);
    // 0xA5 begins with the bits 10, so two bits read as 2.
    EXPECT_EQ(BFAR_get_int(2), 2u);

    // Ends with slot 1 current, so each step below that depends on the slot has to switch for
    // itself.
    auto counters_unchanged = [&] {
        BFAR_switch(0);
        EXPECT_EQ(BFAR_getcounter(), 3u);
        BFAR_switch(1);
        EXPECT_EQ(BFAR_getcounter(), 2u);
    };

    // Already open.
    const BfarOpenResult again = BFAR_open("r.bin", 1, true);
    EXPECT_FALSE(again);
    expect_notice(again.error, "BFAR Enable Denied", "BFAR is already enabled.");
    counters_unchanged();

    // A file that does not open.
    const BfarOpenResult missing = BFAR_open("no/such/file.bin", 5, true);
    EXPECT_FALSE(missing);
    expect_notice(missing.error, "Error opening file!", "Could not open \"no/such/file.bin\".");
    EXPECT_TRUE(BFAR_take_notes().empty());  // an open's error is returned, not noted

    // Close of a closed slot.
    BFAR_close(7);
    expect_one_note("BFAR Disable Denied", "BFAR is already disabled.");

    struct Case {
        int slot;
        std::function<void()> op;
        const char* caption;
        const char* text;
    };
    // Slot 9 is closed, 1 is reading and 0 is writing. The mode is checked before the character
    // width: a 9-bit string on slot 1 is refused for its mode, and on slot 0 for its width.
    const std::vector<Case> cases = {
        {9, [] { BFAR_set_int(1, 4); }, "File Write Denied", "BFAR functions have not been enabled."},
        {9, [] { BFAR_set_bool(1); }, "File Write Denied", "BFAR functions have not been enabled."},
        {9, [] { BFAR_set_str("x", 8); }, "File Write Denied", "BFAR functions have not been enabled."},
        {1, [] { BFAR_set_int(1, 4); }, "File Write Denied", "BFAR is not currently in write mode."},
        {1, [] { BFAR_set_bool(1); }, "File Write Denied", "BFAR is not currently in write mode."},
        {1, [] { BFAR_set_str("x", 9); }, "File Write Denied", "BFAR is not currently in write mode."},
        {9, [] { BFAR_get_int(4); }, "File Read Denied", "BFAR functions have not been enabled."},
        {9, [] { BFAR_get_bool(); }, "File Read Denied", "BFAR functions have not been enabled."},
        {9, [] { EXPECT_EQ(BFAR_get_str(8), ""); }, "File Read Denied", "BFAR functions have not been enabled."},
        {0, [] { BFAR_get_int(4); }, "File Read Denied", "BFAR is not currently in read mode."},
        {0, [] { BFAR_get_bool(); }, "File Read Denied", "BFAR is not currently in read mode."},
        {0, [] { BFAR_get_str(6); }, "File Read Denied", "BFAR is not currently in read mode."},
        {0, [] { BFAR_set_str("x", 7); }, "7-bit Characters Unsupported",
         "No code exists to write strings which use 7 bits per character."},
        {0, [] { BFAR_set_str("x", -3); }, "-3-bit Characters Unsupported",
         "No code exists to write strings which use -3 bits per character."},
        {0, [] { BFAR_set_str("x", 9); }, "Large Characters Unsupported",
         "This program cannot write strings which use more than 8 bits per character."},
        {1, [] { EXPECT_EQ(BFAR_get_str(0), ""); }, "0-bit Characters Unsupported",
         "No code exists to read strings which use 0 bits per character."},
        {1, [] { EXPECT_EQ(BFAR_get_str(9), ""); }, "Large Characters Unsupported",
         "This program cannot read strings which use more than 8 bits per character."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BFAR_switch(c.slot);
        c.op();
        // Collects the note before the next case runs, so every case is held to its own single
        // note.
        expect_one_note(c.caption, c.text);
        counters_unchanged();
    }

    BFAR_close(1);
    BFAR_close(0);
    // The refused writes left nothing in the file: 101 then five padding ones.
    EXPECT_EQ(read_file("w.bin"), (std::vector<unsigned char>{0xBF}));
}

}  // namespace
