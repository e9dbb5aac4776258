// Helpers used throughout the engine: number formatting for file names and
// folder creation.
#pragma once

#include <cstdint>
#include <string>

std::string int2string(int i, int n);
std::string int2hexstr(int ih, int nh);
uint32_t bitwise_rotafilp_int(uint32_t data, int num_bits);

// Creates one folder (not its parents); false when it exists or cannot be made.
bool CreateFolder(const std::string& folder);

