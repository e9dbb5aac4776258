#include "tone_analysis.h"

#include <cmath>
#include <cstdlib>

std::vector<int16_t> left_channel(const std::vector<unsigned char>& bytes) {
    std::vector<int16_t> s;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        s.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return s;
}

double zero_crossing_frequency(const std::vector<int16_t>& s, int rate, int threshold) {
    size_t start = 0;
    while (start < s.size() && std::abs(s[start]) < threshold) ++start;
    double first = -1, last = -1;
    long crossings = 0;
    for (size_t i = start + 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            double t = (i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * double(rate) / (last - first);
}

double rms(const std::vector<int16_t>& s) {
    if (s.empty()) return 0;
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return std::sqrt(sum / s.size());
}
