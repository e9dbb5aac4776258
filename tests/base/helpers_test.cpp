/*
 * Runs four small helpers over tables of inputs and expected results, and the folder maker on real
 * directories in a temporary folder.
 */
#include "base/functions.h"
#include "base/variables.h"
#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(Helpers, Int2String) {
    // The width is a minimum: 12345 at width 4 stays whole. Zeros go before a minus sign, so -5
    // gives 00-5.
    struct { int i, n; const char* want; } cases[] = {
        {7, 4, "0007"}, {-5, 4, "00-5"}, {12345, 4, "12345"}, {3, 1, "3"},
        {0, 0, "0"},    {0, 3, "000"},   {-12, 0, "-12"},
    };
    for (auto& c : cases) EXPECT_EQ(int2string(c.i, c.n), c.want) << c.i << "," << c.n;
}

TEST(Helpers, Int2HexStr) {
    // This width also cuts: 0x1234 at 2 digits keeps only 34.
    struct { int ih, nh; const char* want; } cases[] = {
        {22, 2, "16"},   {0x1234, 2, "34"}, {0x1234, 4, "1234"}, {-1, 2, "FF"},
        {10, 4, "000A"}, {0x1FF, 2, "FF"},  {12345, 0, ""},      {-1, 8, "FFFFFFFF"},
        {int(0x80000000u), 8, "80000000"},
    };
    for (auto& c : cases) EXPECT_EQ(int2hexstr(c.ih, c.nh), c.want) << c.ih << "," << c.nh;
}

TEST(Helpers, BitwiseRotafilp) {
    // The low bits come back reversed: 0x0B at 4 bits is 1011 and becomes 1101, or 0x0D. Bits
    // above the width are dropped, so 0xF0 at 4 bits gives 0.
    struct { uint32_t data; int bits; uint32_t want; } cases[] = {
        {0x01, 8, 0x80}, {0x0B, 4, 0x0D}, {0x03, 8, 0xC0}, {0xF0, 4, 0},
        {0xFFFFFFFFu, 32, 0xFFFFFFFFu}, {1, 32, 0x80000000u}, {0xABCD, 0, 0},
    };
    for (auto& c : cases) EXPECT_EQ(bitwise_rotafilp_int(c.data, c.bits), c.want) << c.data << "," << c.bits;
}

TEST(Helpers, CreateFolder) {
    ScopedTempDir dir;
    EXPECT_TRUE(CreateFolder("Resources"));
    EXPECT_FALSE(CreateFolder("Resources"));          // exists already
    EXPECT_FALSE(CreateFolder("Missing/Child"));      // parents are not made
    EXPECT_TRUE(CreateFolder("Resources/Tilesets/"));  // a trailing separator is fine
    struct stat st;
    EXPECT_EQ(stat("Missing", &st), -1);
}

}  // namespace
