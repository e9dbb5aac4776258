// Simple measurements of captured 16-bit stereo PCM.
#pragma once

#include <cstdint>
#include <vector>

// Left channel of interleaved stereo bytes.
std::vector<int16_t> left_channel(const std::vector<unsigned char>& bytes);
// Frequency in Hz from the rising zero crossings (linearly interpolated)
// after the first sample louder than `threshold`, over the longest run without
// a gap; 0 when there are fewer than two crossings.
double zero_crossing_frequency(const std::vector<int16_t>& s, int rate, int threshold = 1000);
double rms(const std::vector<int16_t>& s);
