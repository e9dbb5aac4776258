// A picture shown enlarged (or shrunk) on a page by nearest neighbour, with
// the same pixels as stretch_blit: page pixel (x, y) of the w x h rectangle
// at (dx, dy) shows the picture's pixel (floor((x - dx) sw / w),
// floor((y - dy) sh / h)). The frame describes its picture this way, so that
// whoever shows the page scales the picture's rows straight to where they
// go, instead of reading them back from the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ScaledPicture {
    const uint32_t* pixels = nullptr;  // the picture's first row
    int pitch_bytes = 0;
    int sw = 0, sh = 0;                // the picture's size
    int dx = 0, dy = 0, w = 0, h = 0;  // the rectangle on the page
    int x0 = 0, x1 = 0;                // the page columns it covers there
    // For each page row, the picture row whose pixels the page row shows in
    // columns [x0, x1), or -1 where the page row itself holds its pixels.
    std::vector<int> rows;

    const uint32_t* row(int k) const {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                 size_t(k) * size_t(pitch_bytes));
    }
};

// Scales picture rows to page columns [x0, x1) of a rectangle at column dx,
// w wide, from a picture sw wide: by replication when w is a whole multiple
// of sw, else through a table of columns.
class RowScaler {
public:
    void set(int dx, int w, int sw, int x0, int x1);
    // Writes the x1 - x0 page pixels showing picture row `in` from `out` on.
    void scale(const uint32_t* in, uint32_t* out) const;

private:
    int dx_ = 0, sw_ = 1, x0_ = 0, x1_ = 0, s_ = 0;
    std::vector<int> columns_;
};
