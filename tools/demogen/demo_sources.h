// Reading the demo's text sources: lines of words with "#" comments, and
// pictures (rows of colour digits) that follow a header line.
#pragma once

#include "demo_build.h"

#include <string>
#include <vector>

struct SourceLine {
    int number = 0;
    std::vector<std::string> words;
};

class DemoSource {
public:
    // Reads `path`; throws DemoSourceError when it cannot be read.
    explicit DemoSource(const std::string& path);

    bool done() const { return at_ >= lines_.size(); }
    const SourceLine& next() { return lines_[at_++]; }
    // `rows` lines of exactly `width` pixels, "." for colour 0 and 1-9, a-f
    // for colours 1 to 15: returns them as colour numbers, row by row.
    std::vector<uint8_t> picture(int width, int rows, bool allow_clear);

    [[noreturn]] void fail(int line, const std::string& what) const;
    int number(int line, const std::string& word, int lo, int hi) const;

private:
    std::string path_;
    std::vector<SourceLine> lines_;
    size_t at_ = 0;
};
