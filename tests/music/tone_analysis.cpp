/*
 * Turns captured PCM into numbers that tests can compare. Samples taken from the bytes go to a
 * frequency or a loudness measurement. The frequency is an average over many periods, so an error
 * in placing a single crossing hardly counts.
 */
#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::vector<int16_t> left_channel(const std::vector<unsigned char>& bytes) {
    std::vector<int16_t> s;
    // Four bytes make one stereo frame; an incomplete last frame is dropped.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        s.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return s;
}

double zero_crossing_frequency(const std::vector<int16_t>& s, int rate, int threshold) {
    size_t start = 0;
    while (start < s.size() && std::abs(s[start]) < threshold) ++start;
    std::vector<double> t;  // rising zero crossings, in samples
    for (size_t i = start + 1; i < s.size(); ++i) {
        // Going from -100 at index 10 to 300 at index 11 puts the crossing at 10.25.
        if (s[i - 1] < 0 && s[i] >= 0) t.push_back((i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]));
    }
    if (t.size() < 2) return 0;
    // A gap in the sound (the device ran dry on a busy machine) breaks the
    // run of crossings; measure over the longest unbroken run.
    std::vector<double> periods;
    for (size_t i = 1; i < t.size(); ++i) periods.push_back(t[i] - t[i - 1]);
    std::vector<double> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    // The median, so that a few long gaps do not shift it.
    double typical = sorted[sorted.size() / 2];
    size_t best_first = 0, best_last = 0, first = 0;
    for (size_t i = 0; i <= periods.size(); ++i) {
        // Period i lies between crossings i and i + 1, so a run ending before period i ends at
        // crossing i. The extra pass at the end closes the last run.
        if (i == periods.size() || periods[i] > typical * 1.5) {
            if (i - first > best_last - best_first) {
                best_first = first;
                best_last = i;
            }
            first = i + 1;
        }
    }
    if (best_last == best_first) return 0;
    return double(best_last - best_first) * rate / (t[best_last] - t[best_first]);
}

double rms(const std::vector<int16_t>& s) {
    if (s.empty()) return 0;
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return std::sqrt(sum / s.size());
}
