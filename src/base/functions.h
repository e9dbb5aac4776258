// Helpers used throughout the engine: number formatting for file names,
// folder creation and the standard error boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

std::string int2string(int i, int n);
std::string int2hexstr(int ih, int nh);
uint32_t bitwise_rotafilp_int(uint32_t data, int num_bits);

// Creates one folder (not its parents); false when it exists or cannot be made.
bool CreateFolder(const std::string& folder);

void Error_Message(const std::string& text, const std::string& title);
void File_Open_Error(const std::string& text);
[[noreturn]] void abort_on_error(const std::string& message);
