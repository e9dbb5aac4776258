/*
 * Stateless helpers that turn numbers into padded text, mirror bits and create folders.
 */
#include "base/functions.h"

#include "base/variables.h"
#include "platform/window.h"

#include <allegro.h>
#include <sched.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

// Pads but never cuts: (7, 3) gives "007", (1234, 3) stays "1234".
std::string int2string(int i, int n) {
    std::string s = std::to_string(i);
    if (static_cast<int>(s.size()) < n) s.insert(0, static_cast<size_t>(n) - s.size(), '0');
    return s;
}

std::string int2hexstr(int ih, int nh) {
    static const char digits[] = "0123456789ABCDEF";
    if (nh < 0) nh = 0;
    if (nh > 8) nh = 8;
    std::string s(static_cast<size_t>(nh), '0');
    // Fills from the right, so digits above nh are dropped: (0x1234, 2) gives "34".
    for (int k = 0; k < nh; ++k) s[static_cast<size_t>(nh - 1 - k)] = digits[(ih >> (4 * k)) & 0xF];
    return s;
}

// Mirrors the low num_bits bits and drops the rest: (1, 8) gives 0x80.
uint32_t bitwise_rotafilp_int(uint32_t data, int num_bits) {
    if (num_bits > 32) num_bits = 32;
    uint32_t r = 0;
    for (int i = 0; i < num_bits; ++i)
        if ((data >> (num_bits - 1 - i)) & 1u) r |= 1u << i;
    return r;
}

bool CreateFolder(const std::string& folder) { return mkdir(folder.c_str(), 0777) == 0; }

