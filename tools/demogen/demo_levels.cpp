// The level layout language and the banana groups.
//
// A level is a walk from its left edge to its right: terrain commands add
// columns at the current ground height and move on; placement commands put
// something at the current column without moving. The auto-tiling afterwards
// gives cliffs their corners and walls and ceilings their undersides.
#include "demo_internal.h"
#include "demo_sources.h"

#include "base/variables.h"

#include <algorithm>
#include <map>

namespace {

// Turns the level and banana texts into RomLevel and RomBananaGroup records. read_levels reads the
// groups first, since level commands refer to them by name, and then runs one LevelBuilder per
// level. Its commands append to a list of columns and put named tiles into a grid that may run
// ahead of that list. finish comes last: it checks the size, has auto_tile derive tops, walls,
// fill and ceilings from neighbouring columns, which needs the complete list, and packs the grid
// in the archetype's order.
struct Group {
    int number = 0;
    int columns = 0, rows = 0;
};

// The order matters: auto_tile takes every kind from Gap onwards as having no ground.
enum class Ground { Flat, Slope, Gap, Pit };

// The two heights differ only in slope columns. Keeping both lets auto_tile compare a flat column
// with the edge that actually touches it.
struct Column {
    Ground kind = Ground::Flat;
    int left = 0, right = 0;  // ground height (rows) at the column's left and right edge
    int ceiling = 0;          // ceiling thickness in rows
};

class LevelBuilder {
public:
    LevelBuilder(DemoSource& src, const std::vector<TileKind>& kinds, const std::map<std::string, Group>& groups,
                 int line, bool rows_layout, int rows)
        : src_(src), kinds_(kinds), groups_(groups), line_(line), rows_layout_(rows_layout), H_(rows) {}

    void command(const SourceLine& l, size_t& i);
    RomLevel finish(int id, const std::string& name);

private:
    int tile(const std::string& name) const {
        for (size_t i = 0; i < kinds_.size(); ++i)
            if (kinds_[i].name == name) return static_cast<int>(i);
        src_.fail(line_, "there is no tile " + name);
    }
    void put(int x, int y, const std::string& name, bool overlay = false, int flip = 0) {
        if (y < 0 || y >= H_) src_.fail(line_, "something is placed above or below the level");
        if (x >= static_cast<int>(grid_.size())) grid_.resize(static_cast<size_t>(x) + 1, std::vector<uint16_t>(H_, 0));
        uint16_t& cell = grid_[x][y];
        if (overlay && cell) src_.fail(line_, name + " runs into something already placed");
        cell = static_cast<uint16_t>(tile(name) | flip << 14);
    }
    void add(Ground kind, int left, int right) {
        Column c;
        c.kind = kind;
        c.left = left;
        c.right = right;
        c.ceiling = ceiling_;
        cols_.push_back(c);
        if (grid_.size() < cols_.size()) grid_.resize(cols_.size(), std::vector<uint16_t>(H_, 0));
    }
    // The ground of height h (rows of fill under it) has its surface half a
    // row higher, in the middle of its step row: the floor of the test
    // character (pixel row 336) is the middle of row 10.
    int row_of(int height) const { return H_ - height; }       // the first row of fill
    int step_row(int height) const { return H_ - height - 1; }  // the row the surface runs through
    // Fills the column from `from_row` down. The fills vary without a
    // pattern: each cell's kind and mirroring come from a hash of its place.
    void fill_below(int x, int from_row) {
        static const char* const FILLS[] = {"fill", "fill", "fill", "fill_spotted", "fill_3", "fill_4", "fill", "fill_3"};
        for (int y = from_row; y < H_; ++y) {
            if (grid_[x][y]) continue;
            uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(line_) * 83492791u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            // Mirrored half of the time: the fills' pictures go both ways.
            put(x, y, FILLS[h % 8], false, int(h >> 8 & 1));
        }
    }
    void auto_tile();

    DemoSource& src_;
    const std::vector<TileKind>& kinds_;
    const std::map<std::string, Group>& groups_;
    int line_;
    bool rows_layout_;
    int H_;
    int h_ = 2, ceiling_ = 0;
    std::vector<Column> cols_;
    std::vector<std::vector<uint16_t>> grid_;  // [column][row], tile | flip << 14
    std::vector<std::array<uint8_t, 4>> bananas_;
    struct PlacedGroup {
        int x, y, columns, rows, line;
        int group, up, height;  // the group, how much higher, the ground height where it was placed
    };
    void place_bananas();
    std::vector<PlacedGroup> placed_;
};

void LevelBuilder::command(const SourceLine& l, size_t& i) {
    line_ = l.number;
    const auto& w = l.words;
    const std::string& c = w[i];
    auto arg = [&](int lo, int hi) {
        if (i + 1 >= w.size()) src_.fail(l.number, "\"" + c + "\" needs a value");
        return src_.number(l.number, w[++i], lo, hi);
    };
    const int x = static_cast<int>(cols_.size());
    if (c == "ground") {
        h_ = arg(0, H_ - 1);
    } else if (c == "flat" || c == "gap" || c == "pit") {
        const int n = arg(1, 400);
        for (int k = 0; k < n; ++k)
            add(c == "flat" ? Ground::Flat : c == "gap" ? Ground::Gap : Ground::Pit, h_, h_);
    } else if (c == "up" || c == "down") {
        const int n = arg(1, H_);
        for (int k = 0; k < n; ++k) {
            const bool up = c == "up";
            if (up ? h_ + 1 >= H_ : h_ <= 1) src_.fail(l.number, "the slope leaves the level");
            const int xx = static_cast<int>(cols_.size());
            add(Ground::Slope, h_, up ? h_ + 1 : h_ - 1);
            // The surface crosses two rows: the upper piece, then the lower.
            const int r = up ? step_row(h_) - 1 : step_row(h_);
            put(xx, r, up ? "hup45" : "hdown45");
            put(xx, r + 1, up ? "hup45_low" : "hdown45_low");
            fill_below(xx, r + 2);
            h_ += up ? 1 : -1;
        }
    } else if (c == "rise" || c == "fall") {
        const int n = arg(1, H_);
        for (int k = 0; k < n; ++k) {
            const bool up = c == "rise";
            if (up ? h_ + 1 >= H_ : h_ <= 1) src_.fail(l.number, "the slope leaves the level");
            const int xx = static_cast<int>(cols_.size());
            const int r = step_row(h_);
            // The half row between the two columns counts as the lower height.
            if (up) {
                add(Ground::Slope, h_, h_);
                add(Ground::Slope, h_, h_ + 1);
                put(xx, r, "hrise_a");
                put(xx + 1, r - 1, "hrise_b");
                put(xx + 1, r, "up_low_under");
                fill_below(xx, r + 1);
                fill_below(xx + 1, r + 1);
            } else {
                add(Ground::Slope, h_, h_ - 1);
                add(Ground::Slope, h_ - 1, h_ - 1);
                put(xx, r, "hfall_b");
                put(xx, r + 1, "down_low_under");
                put(xx + 1, r + 1, "hfall_a");
                fill_below(xx, r + 2);
                fill_below(xx + 1, r + 2);
            }
            h_ += up ? 1 : -1;
        }
    } else if (c == "ceiling") {
        ceiling_ = arg(0, H_ - 2);
    } else if (c == "ledge" || c == "plank" || c == "bump") {
        const int above = c == "bump" ? 0 : arg(2, H_ - 1);
        const int n = arg(1, 64);
        // A bump is a whole ground tile on the step row: half a row higher.
        const std::string base = c == "ledge" ? "ledge" : c == "plank" ? "plank" : "top";
        const int r = step_row(h_) - above;
        for (int k = 0; k < n; ++k) {
            std::string t = base;
            if (n > 1 && k == 0) t = base + "_left";
            if (n > 1 && k == n - 1) t = base + "_right";
            put(x + k, r, t, true);
        }
    } else if (c == "rock") {
        const int n = arg(1, 16), high = arg(1, H_ - 1);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < high; ++j) put(x + k, step_row(h_) - j, j == high - 1 ? "rock_top" : "rock", true);
    } else if (c == "hang") {
        if (i + 1 >= w.size()) src_.fail(l.number, "\"hang\" needs a detail");
        put(x, ceiling_, "deco_" + w[++i], true);
    } else if (c == "b") {
        if (i + 2 >= w.size()) src_.fail(l.number, "\"b\" needs a group and a height");
        auto g = groups_.find(w[++i]);
        if (g == groups_.end()) src_.fail(l.number, "there is no banana group " + w[i]);
        const int up = arg(0, 60);
        // Its height is settled once the ground under all its columns is known.
        placed_.push_back({4 * x + 1, 0, g->second.columns, g->second.rows, l.number, g->second.number, up, h_});
    } else {
        src_.fail(l.number, "\"" + c + "\" is not a level command");
    }
}

void LevelBuilder::auto_tile() {
    const int W = static_cast<int>(cols_.size());
    auto right_of = [&](int x) { return x < 0 || x >= W ? -1 : cols_[x].kind >= Ground::Gap ? 0 : cols_[x].right; };
    auto left_of = [&](int x) { return x < 0 || x >= W ? -1 : cols_[x].kind >= Ground::Gap ? 0 : cols_[x].left; };
    for (int x = 0; x < W; ++x) {
        const Column& c = cols_[x];
        if (c.kind == Ground::Pit) put(x, H_ - 1, "water");
        if (c.kind != Ground::Flat) continue;
        const int h = c.left;
        const int lh = left_of(x - 1) < 0 ? h : right_of(x - 1);
        const int rh = right_of(x + 1) < 0 ? h : left_of(x + 1);
        const bool open_left = lh < h, open_right = rh < h;
        const int top = step_row(h);
        std::string t = (x * 5) % 7 == 3 ? "htop_spotted" : "htop";
        if (open_left && !open_right) t = "htop_left";
        if (open_right && !open_left) t = "htop_right";
        if (!grid_[x][top]) put(x, top, t);
        for (int y = top + 1; y < H_; ++y) {
            const int height = H_ - y;  // rows of ground from this one down
            if (open_left && !open_right && height > lh) put(x, y, "wall_left");
            else if (open_right && !open_left && height > rh) put(x, y, "wall_right");
        }
        fill_below(x, top + 1);
    }
    // The underside of a ceiling is whole blocks (a clear part would show no
    // backdrop behind it), of two fills in runs of three columns; where its
    // thickness changes it steps by a whole block.
    static const char* const LOWEST[4] = {"ceiling", "ceiling_3", "ceiling", "ceiling"};
    for (int x = 0; x < W; ++x) {
        const int t = cols_[x].ceiling;
        for (int y = 0; y < t; ++y)
            if (!grid_[x][y]) put(x, y, y < t - 1 ? "fill" : LOWEST[x / 3 % 4]);
    }

    // The backdrop stands on the level's main ground line (the step row of
    // its first column): its lowest row just above it, its columns repeating
    // along the level, its top row repeated above it. Ground higher than the
    // line hides its lower rows; below the line, where there is no ground
    // (gaps, pits, valleys), the horizon band goes on down. A ceiling hides
    // what lies under it.
    const int line = W > 0 ? step_row(cols_[0].left) : H_;
    for (int x = 0; x < W; ++x) {
        for (int y = cols_[x].ceiling; y < H_; ++y) {
            if (grid_[x][y]) continue;
            if (y < line) {
                const int row = std::max(0, BACKDROP_ROWS - (line - y));
                put(x, y, "backdrop_" + std::to_string(x % BACKDROP_COLUMNS) + "_" + std::to_string(row));
            } else {
                put(x, y, "horizon");
            }
        }
    }
}

// A group's lowest bananas stand two cells (one banana) above the highest
// ground under any of its columns, so that none is buried in a slope; over a
// gap it keeps the height of the ground where it was placed.
void LevelBuilder::place_bananas() {
    const int W = static_cast<int>(cols_.size());
    for (PlacedGroup& p : placed_) {
        int surface = 32 * step_row(p.height) + 16;
        for (int cell = p.x; cell < p.x + p.columns; ++cell) {
            const int x = cell / 4;
            if (x >= W || cols_[x].kind == Ground::Gap || cols_[x].kind == Ground::Pit) continue;
            surface = std::min(surface, 32 * step_row(std::max(cols_[x].left, cols_[x].right)) + 16);
        }
        const int bottom = surface / 8 - 2 - p.up;
        p.y = bottom - p.rows + 1;
        if (p.y < 0 || bottom >= 4 * H_) src_.fail(p.line, "the banana group leaves the level");
        const int xv = p.x << 5;
        bananas_.push_back({static_cast<uint8_t>(p.group << 1), static_cast<uint8_t>(p.y << 2),
                            static_cast<uint8_t>(xv), static_cast<uint8_t>(xv >> 8)});
    }
}

RomLevel LevelBuilder::finish(int id, const std::string& name) {
    const int W = static_cast<int>(cols_.size());
    if (static_cast<int>(grid_.size()) > W) src_.fail(line_, "something is placed past the level's end");
    if (rows_layout_ ? W != 64 : W < 8) src_.fail(line_, rows_layout_ ? "a level of this archetype is 64 columns wide, not " + std::to_string(W) : "a level is at least 8 columns wide");
    if (W > 500) src_.fail(line_, "a level is at most 500 columns wide");
    place_bananas();
    for (const auto& p : placed_)
        if (p.x + p.columns + 1 > 4 * W || p.y + p.rows + 1 > 4 * H_)
            src_.fail(p.line, "the banana group reaches past the level's end");
    auto_tile();
    RomLevel l;
    l.id = id;
    if (name.empty()) src_.fail(line_, "a level needs a name");
    const char last = name.back();
    if (!((last >= 'a' && last <= 'z') || last == 'R'))
        src_.fail(line_, "a level name ends in a small letter or R (the game marks the last letter)");
    for (char ch : name) {
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F)
            src_.fail(line_, "a level name is plain text");
    }
    l.name.assign(name.begin(), name.end() - 1);
    l.name.push_back(static_cast<uint8_t>(last | 0x80));
    if (rows_layout_) {
        l.size = 128 * H_;
        for (int y = 0; y < H_; ++y)
            for (int x = 0; x < 64; ++x) l.blocks.push_back(grid_[x][y]);
    } else {
        l.size = 32 * W;
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H_; ++y) l.blocks.push_back(grid_[x][y]);
    }
    // The opening view shows the ground line 64 pixels above its bottom.
    l.cam_x = 0;
    const int surface = 32 * step_row(W > 0 ? cols_[0].left : h_) + 16;
    l.cam_y = std::max(0, std::min(32 * H_ - 224, surface - 160));
    l.bananas = bananas_;
    return l;
}

// Fills groups[1] to groups[127] and returns the named ones for lookup. Numbers follow the order
// in the file, starting at 1; entry 0 is not touched.
std::map<std::string, Group> read_groups(const std::string& path, RomBananaGroup* groups) {
    DemoSource src(path);
    std::map<std::string, Group> by_name;
    int next = 1;
    while (!src.done()) {
        const SourceLine& l = src.next();
        if (l.words[0] != "group" || l.words.size() != 4) src.fail(l.number, "expected \"group NAME COLUMNS ROWS\"");
        if (next > 127) src.fail(l.number, "there are at most 127 groups");
        Group g;
        g.number = next++;
        g.columns = src.number(l.number, l.words[2], 1, 32);
        g.rows = src.number(l.number, l.words[3], 1, 32);
        const auto px = src.picture(g.columns, g.rows, true);
        if (by_name.count(l.words[1])) src.fail(l.number, "group " + l.words[1] + " is named twice");
        by_name[l.words[1]] = g;
        RomBananaGroup& rg = groups[g.number];
        rg.columns = static_cast<uint8_t>(g.columns);
        rg.rows = static_cast<uint8_t>(g.rows);
        // Column by column from the left, each from its bottom cell up, least
        // significant bit first.
        rg.cells.assign(static_cast<size_t>((g.columns * g.rows + 7) / 8), 0);
        // n runs on across columns without padding. For 3 columns of 2 rows, bit 0 is the bottom
        // left cell, bit 1 the one above it and bit 2 the bottom of the middle column.
        int n = 0;
        for (int cx = 0; cx < g.columns; ++cx)
            for (int k = 0; k < g.rows; ++k, ++n)
                if (px[static_cast<size_t>((g.rows - 1 - k) * g.columns + cx)])
                    rg.cells[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1 << (n % 8));
    }
    // Must come before the loop below, which copies group 1.
    if (next == 1) src.fail(0, "no banana groups");
    // The set always holds 127 groups: the rest repeat the first.
    for (int g = next; g <= 127; ++g) groups[g] = groups[1];
    return by_name;
}

}  // namespace

// Levels may be laid out in any order in the file: they are collected by number and then returned
// in the order of level_id_numbers, each entry of which needs a layout.
DemoLevels read_levels(const std::string& levels_path, const std::string& groups_path,
                       const std::vector<TileKind>& kinds) {
    DemoLevels out;
    const auto groups = read_groups(groups_path, out.groups);
    DemoSource src(levels_path);
    std::map<int, RomLevel> by_id;
    std::vector<std::string> names;
    while (!src.done()) {
        const SourceLine& head = src.next();
        const auto& w = head.words;
        if (w[0] != "level" || w.size() != 5 || w[3] != "rows")
            src.fail(head.number, "expected \"level NUMBER \\\"NAME\\\" rows N\"");
        const int id = src.number(head.number, w[1], 0, 0xE5);
        const int archetype = rom_level_archetype(id);
        if (archetype < 0) src.fail(head.number, w[1] + " is not in the level table");
        if (by_id.count(id)) src.fail(head.number, "level " + w[1] + " is laid out twice");
        if (std::find(names.begin(), names.end(), w[2]) != names.end())
            src.fail(head.number, "two levels are named \"" + w[2] + "\"");
        names.push_back(w[2]);
        const bool row_layout = rom_row_layout(archetype);
        const int rows = src.number(head.number, w[4], 8, row_layout ? 16 : 16);
        // finish counts 16 rows per column when it sets the size of this layout, so no other
        // height may pass.
        if (!row_layout && rows != 16) src.fail(head.number, "a level of this archetype is 16 rows high");
        LevelBuilder b(src, kinds, groups, head.number, row_layout, rows);
        while (!src.done()) {
            const SourceLine& l = src.next();
            if (l.words[0] == "end") break;
            for (size_t i = 0; i < l.words.size(); ++i) b.command(l, i);
        }
        by_id[id] = b.finish(id, w[2]);
    }
    for (int i = 0; i < NUM_LEVELS; ++i) {
        auto it = by_id.find(level_id_numbers[i]);
        if (it == by_id.end()) src.fail(0, "level " + std::to_string(level_id_numbers[i]) + " has no layout");
        out.levels.push_back(it->second);
    }
    return out;
}
