/*
 * Loads a whole text file into lines split into words, leaving out comments and lines that end up
 * with no words. A caller walks the lines with done() and next(), and passes the line's number to
 * number() and fail() so that an error names the file and the place. picture() takes its rows from
 * the same position, so it has to be called right after the header line; reading then goes on
 * behind the last row.
 */
#include "demo_sources.h"

#include <cctype>

#include <cstdlib>
#include <fstream>
#include <sstream>

DemoSource::DemoSource(const std::string& path) : path_(path) {
    std::ifstream in(path);
    if (!in) throw DemoSourceError(path + ": cannot be read");
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
        ++n;
        // A "#" at the start of a word begins a comment; inside a word (a
        // sharp, c#5) and in a quoted text it is kept.
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '"') quoted = !quoted;
            if (text[i] == '#' && !quoted && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) {
                text.resize(i);
                break;
            }
        }
        SourceLine line;
        // Counts the lines of the file itself, from 1, so messages stay right although wordless
        // lines are not stored.
        line.number = n;
        std::istringstream words(text);
        std::string w;
        while (words >> w) {
            if (w[0] == '"') {
                // A quoted text is one word, without its quotes.
                std::string rest;
                // The stream has already split the text at its spaces, so the pieces are joined
                // again with one space each. The size test keeps a lone opening quote from
                // counting as the closing one.
                while (w.size() < 2 || w.back() != '"') {
                    if (!(words >> rest)) fail(n, "a quoted text has no closing quote");
                    w += " " + rest;
                }
                w = w.substr(1, w.size() - 2);
            }
            line.words.push_back(w);
        }
        if (!line.words.empty()) lines_.push_back(line);
    }
}

void DemoSource::fail(int line, const std::string& what) const {
    throw DemoSourceError(path_ + ":" + std::to_string(line) + ": " + what);
}

int DemoSource::number(int line, const std::string& word, int lo, int hi) const {
    char* end = nullptr;
    // Base 0 reads 0x10 as 16 and 010 as 8. A value too big for long is clamped and then fails the
    // range test.
    const long v = std::strtol(word.c_str(), &end, 0);
    if (word.empty() || *end || v < lo || v > hi)
        fail(line, "\"" + word + "\" is not a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}

std::vector<uint8_t> DemoSource::picture(int width, int rows, bool allow_clear) {
    std::vector<uint8_t> px;
    for (int r = 0; r < rows; ++r) {
        // next() does not check for the end, so done() must be asked before each row.
        if (done()) fail(lines_.empty() ? 0 : lines_.back().number, "the picture ends early");
        const SourceLine& l = next();
        if (l.words.size() != 1 || static_cast<int>(l.words[0].size()) != width)
            fail(l.number, "a picture row must be " + std::to_string(width) + " pixels");
        for (char c : l.words[0]) {
            int v;
            if (c == '.')
                v = 0;
            else if (c >= '1' && c <= '9')
                v = c - '0';
            else if (c == 'X')
                v = 1;  // a banana of a group picture
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else
                fail(l.number, std::string("'") + c + "' is not a colour (., 1-9, a-f)");
            if (v == 0 && !allow_clear) fail(l.number, "a material has no clear pixels");
            px.push_back(static_cast<uint8_t>(v));
        }
    }
    return px;
}
