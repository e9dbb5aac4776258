/*
 * Assembles a whole ROM image from its content and writes it to a file. build_rom_image() lays out
 * tables and data in memory and places each piece with Image::put(), which refuses overlaps and
 * pieces past the end by throwing std::logic_error. Tables holding offsets are built alongside the
 * data they point to, so the order of appending decides every pointer. The internal header goes in
 * last because its checksum covers all the other bytes.
 */
#include "romimage/rom_image.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

namespace {

// The level table with each level's archetype, as the game has them.
constexpr int LEVELS[44][2] = {
    {0x16, 0}, {0x0C, 0}, {0x01, 1}, {0xBF, 5}, {0x17, 0}, {0xE0, 13}, {0xD9, 2}, {0x2E, 9}, {0x07, 1},
    {0x31, 3}, {0x42, 6}, {0xE1, 13}, {0xA5, 11}, {0xA4, 10}, {0xD0, 11}, {0x43, 6}, {0x0D, 0}, {0xDE, 5},
    {0xE5, 13}, {0x24, 7}, {0x6D, 8}, {0xA7, 7}, {0x3E, 5}, {0x14, 1}, {0xCE, 10}, {0xE2, 13}, {0x40, 4},
    {0x2F, 2}, {0x18, 1}, {0x22, 5}, {0x27, 2}, {0x41, 4}, {0xE3, 13}, {0x30, 2}, {0x12, 1}, {0x0A, 3},
    {0x36, 3}, {0x2B, 2}, {0xE4, 13}, {0x68, 12}, {0x6C, 0}, {0xA6, 5}, {0xD2, 7}, {0xD3, 1},
};

constexpr uint32_t BLOCK_AREAS = 0x040000;   // block data of the archetypes, one after the other
constexpr uint32_t BLOCK_AREAS_END = 0x088000;
constexpr uint32_t BLOCK_AREA_MAX = 0x10000;  // level record words are 16-bit offsets into the area
constexpr uint32_t LEVEL_RECORDS = 0x9000;   // P of level i: + 8 i (records at 0x3BFFFC + P)
constexpr uint32_t NAMES = 0x1000;          // name pointers in bank $F8 from here
constexpr uint32_t BANANA_LISTS = 0x38C0E1;
constexpr uint32_t GROUP_TABLE = 0x38D631;
constexpr uint32_t SPRITE_DATA = 0x3D0000;
constexpr uint32_t COLLISION = 0xF000;      // pointers into bank $FB

// Bytes that no piece claims stay zero. The ranges in `used` never overlap, provided all placing
// goes through put().
struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(ROM_IMAGE_SIZE, 0);
    std::vector<std::pair<uint32_t, uint32_t>> used;  // [start, end)

    void put(uint32_t at, const std::vector<uint8_t>& data, const char* what) {
        // An empty piece claims no range, so its address cannot collide with anything.
        if (data.empty()) return;
        const uint32_t end = at + static_cast<uint32_t>(data.size());
        if (end > ROM_IMAGE_SIZE) throw std::logic_error(std::string("image region past its end: ") + what);
        // The ends are exclusive, so a piece may start exactly where another stops: [0x100, 0x200)
        // and [0x200, 0x300) do not overlap.
        for (const auto& r : used)
            if (at < r.second && r.first < end)
                throw std::logic_error(std::string("image regions overlap: ") + what);
        used.emplace_back(at, end);
        std::copy(data.begin(), data.end(), bytes.begin() + at);
    }
};

std::vector<uint8_t> le16(unsigned v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// The internal header at 0xFFC0 with its checksum, once everything else is in.
void write_identity(Image& img, const RomIdentity& id) {
    // The header writer would silently cut a longer title, so it is refused here first.
    if (id.title.size() > ROM_HEADER_TITLE_LEN) throw std::logic_error("image title longer than 21 characters");
    // Claims 0xFFC0 to 0xFFDF through put(), so content already placed there is caught. The header
    // writer then stores into the bytes directly, without that check.
    img.put(ROM_HEADER_AT, std::vector<uint8_t>(0x20, 0), "internal header");
    write_rom_internal_header(img.bytes, id);
}

}  // namespace

bool rom_row_layout(int archetype) { return archetype == 5 || archetype == 8; }

int rom_level_archetype(int level_id) {
    for (const auto& l : LEVELS)
        if (l[0] == level_id) return l[1];
    return -1;
}

// Counts 16-bit blocks. When the size is a multiple of 128, both layouts take exactly `size`
// bytes: size 256 gives 128 blocks either way.
int rom_level_block_count(const RomLevel& level, int archetype) {
    if (level.size <= 0) return 0;
    // Rounds down to whole units of 128, so size 300 gives 2 * 64 = 128 blocks.
    if (rom_row_layout(archetype)) return 64 * (level.size / 128);
    // Rounds up to whole columns of 16 blocks, so size 257 gives 9 * 16 = 144.
    return ((level.size + 31) / 32) * 16;
}

// The stream is a 128-byte pair table, then commands, then a zero byte. The top two bits of a
// command choose literals (00), a run (0x40), a copy from earlier output (0x80) or a table pair
// (0xC0); the low six bits hold the length or the pair index. The choice is greedy at each
// position. Empty input gives just the table and the end byte.
std::vector<uint8_t> encode_gfx_stream(const std::vector<uint8_t>& data) {
    // Pair table: the 64 most frequent byte pairs.
    std::unordered_map<unsigned, int> freq;
    for (size_t i = 0; i + 1 < data.size(); ++i) ++freq[data[i] | (data[i + 1] << 8)];
    std::vector<std::pair<int, unsigned>> order;
    // The negated count makes an ascending sort put the most frequent pair first. Ties go by pair
    // value, so the result does not depend on the hash map's order.
    for (const auto& f : freq) order.emplace_back(-f.second, f.first);
    std::sort(order.begin(), order.end());
    // The table has its full size even with fewer than 64 pairs; the spare entries stay zero and
    // are not entered in pair_index.
    std::vector<uint8_t> out(128, 0);
    std::unordered_map<unsigned, int> pair_index;
    for (size_t k = 0; k < order.size() && k < 64; ++k) {
        out[2 * k] = static_cast<uint8_t>(order[k].second);
        out[2 * k + 1] = static_cast<uint8_t>(order[k].second >> 8);
        pair_index[order[k].second] = static_cast<int>(k);
    }

    std::vector<uint8_t> literals;
    // Must run before any other command is written, or the pending literals would end up behind
    // it. It writes nothing when empty, because a count of 0 would read as the end of the stream.
    auto flush = [&] {
        if (literals.empty()) return;
        out.push_back(static_cast<uint8_t>(literals.size()));
        out.insert(out.end(), literals.begin(), literals.end());
        literals.clear();
    };
    std::unordered_map<uint32_t, std::vector<size_t>> seen;  // 3-byte prefix -> positions
    auto remember = [&](size_t i) {
        if (i + 2 < data.size()) {
            auto& v = seen[data[i] | (data[i + 1] << 8) | (uint32_t(data[i + 2]) << 16)];
            v.push_back(i);
            // Keeps only the eight latest positions per prefix, which bounds the search on
            // repetitive data.
            if (v.size() > 8) v.erase(v.begin());
        }
    };
    size_t i = 0;
    while (i < data.size()) {
        size_t run = 1;
        while (i + run < data.size() && run < 63 && data[i + run] == data[i]) ++run;
        size_t best = 0, best_s = 0;
        if (i + 2 < data.size()) {
            auto it = seen.find(data[i] | (data[i + 1] << 8) | (uint32_t(data[i + 2]) << 16));
            if (it != seen.end())
                for (size_t s : it->second) {
                    // A copy command stores its source as 16 bits, so later positions cannot be
                    // used.
                    if (s >= 0x10000) continue;
                    // The source may run into the bytes being produced. In ABCABCABC, position 3
                    // matches position 0 for 6 bytes, the last three of which come from the copy
                    // itself, so a reader must copy byte by byte in order.
                    size_t len = 0;
                    while (i + len < data.size() && len < 63 && data[s + len] == data[i + len]) ++len;
                    if (len > best) best = len, best_s = s;
                }
        }
        size_t step;
        // A run takes two bytes and a copy three, so the run wins when both reach equally far.
        // Five equal bytes become 0x45 and the byte.
        if (run >= 3 && run >= best) {
            flush();
            out.push_back(static_cast<uint8_t>(0x40 | run));
            out.push_back(data[i]);
            step = run;
        } else if (best >= 4) {
            // At three bytes each, a copy saves space only from length 4 on. Ten bytes from
            // position 0x1234 become 0x8A 0x34 0x12.
            flush();
            out.push_back(static_cast<uint8_t>(0x80 | best));
            out.push_back(static_cast<uint8_t>(best_s));
            out.push_back(static_cast<uint8_t>(best_s >> 8));
            step = best;
        } else if (i + 1 < data.size() && pair_index.count(data[i] | (data[i + 1] << 8))) {
            flush();
            out.push_back(static_cast<uint8_t>(0xC0 | pair_index[data[i] | (data[i + 1] << 8)]));
            step = 2;
        } else {
            literals.push_back(data[i]);
            // Six bits hold at most 63, so a longer stretch of literals is split into several
            // commands.
            if (literals.size() == 63) flush();
            step = 1;
        }
        // Every position passed is entered, not just the first, so later matches can begin inside
        // a run or copy. Entering them after the search keeps each source before the current
        // position.
        for (size_t k = 0; k < step; ++k) remember(i + k);
        i += step;
    }
    flush();
    out.push_back(0x00);
    return out;
}

std::vector<uint8_t> build_rom_image(const RomImageContent& c) {
    Image img;
    img.put(0, c.low_bytes, "low bytes");

    for (int a = 0; a < NUM_ARCHETYPES; ++a) {
        const RomArchetype& arch = c.archetypes[a];
        if (a == 12) {
            std::vector<uint8_t> raw = arch.gfx;
            raw.resize(RAW_GFX_SIZE, 0);
            img.put(GFXOffsets[a], raw, "raw graphics");
        } else {
            // A ready-made stream is used as it is; the graphics are encoded only when there is
            // none.
            img.put(GFXOffsets[a], arch.stream.empty() ? encode_gfx_stream(arch.gfx) : arch.stream, "graphics stream");
        }
        img.put(tilesets[a], arch.tilemap, "tile map");
    }
    for (const auto& p : c.palette_blocks) img.put(0x390000u + p.first, p.second, "palette block");
    img.put(0x19ED00, c.physics, "physics table");

    // Levels: names, records, block data, bananas.
    std::vector<uint8_t> name_index(0xE6, 0), name_ptrs, record_ptrs(2 * 0xE6, 0), records, banana_index(0xE6, 0),
        banana_offsets, banana_lists, names;
    // The next free byte offset in each archetype's area. Block data starts at 0x100, and the
    // bytes before it stay zero.
    std::vector<uint32_t> area_fill(NUM_ARCHETYPES, 0x100);
    std::vector<std::vector<uint8_t>> areas(NUM_ARCHETYPES);
    // The lists follow a table of one 16-bit offset per level, so 44 levels put the first list 88
    // bytes after BANANA_LISTS.
    const uint32_t lists_start = 2 * static_cast<uint32_t>(c.levels.size());
    for (size_t i = 0; i < c.levels.size(); ++i) {
        const RomLevel& l = c.levels[i];
        const int a = rom_level_archetype(l.id);
        // Also guards the indexing below, since the per-level tables have 0xE6 entries.
        if (a < 0 || l.id >= 0xE6) throw std::logic_error("level not in the level table");
        // The index is the level's place in the content, not its number. Numbers that are absent
        // keep 0 and so share the first level's entry; the banana index works the same way.
        name_index[l.id] = static_cast<uint8_t>(i);
        const uint32_t name_ptr = NAMES + static_cast<uint32_t>(names.size());
        auto p = le16(name_ptr);
        name_ptrs.insert(name_ptrs.end(), p.begin(), p.end());
        names.insert(names.end(), l.name.begin(), l.name.end());

        const uint32_t w0 = area_fill[a];
        std::vector<uint8_t>& area = areas[a];
        std::vector<uint16_t> blocks = l.blocks;
        // Pads with zero blocks or cuts, so the stored data always fits the level's size.
        blocks.resize(static_cast<size_t>(rom_level_block_count(l, a)), 0);
        if (area.size() < w0) area.resize(w0, 0);
        for (uint16_t b : blocks) {
            area.push_back(static_cast<uint8_t>(b));
            area.push_back(static_cast<uint8_t>(b >> 8));
        }
        area_fill[a] = static_cast<uint32_t>(area.size());
        const uint32_t P = LEVEL_RECORDS + 8 * static_cast<uint32_t>(i);
        record_ptrs[2 * l.id] = static_cast<uint8_t>(P);
        record_ptrs[2 * l.id + 1] = static_cast<uint8_t>(P >> 8);
        // The record's four words: start of the blocks, start of their last 256 bytes, camera x as
        // a position in the area, and camera y. A first level of size 1024 starts at 0x100, and
        // its second word is 0x100 + 1024 - 256 = 0x400.
        for (unsigned w : {w0, static_cast<uint32_t>(w0 + l.size - 256), static_cast<uint32_t>(w0 + l.cam_x),
                           static_cast<uint32_t>(l.cam_y)}) {
            auto b = le16(w & 0xFFFF);
            records.insert(records.end(), b.begin(), b.end());
        }

        banana_index[l.id] = static_cast<uint8_t>(i);
        auto off = le16(lists_start + static_cast<uint32_t>(banana_lists.size()));
        banana_offsets.insert(banana_offsets.end(), off.begin(), off.end());
        for (const auto& r : l.bananas) banana_lists.insert(banana_lists.end(), r.begin(), r.end());
        // Four zero bytes end each list, so a level without bananas still gets a list of its own.
        banana_lists.insert(banana_lists.end(), {0, 0, 0, 0});
    }
    std::vector<uint8_t> block_ptrs;
    uint32_t at = BLOCK_AREAS;
    for (int a = 0; a < NUM_ARCHETYPES; ++a) {
        // The first test keeps every offset within 16 bits, the second keeps all areas together
        // inside the space set aside for them.
        if (areas[a].size() > BLOCK_AREA_MAX || at + areas[a].size() > BLOCK_AREAS_END)
            throw std::logic_error("block data too large");
        img.put(at, areas[a], "block data");
        // Pointers hold game addresses, where file offset 0 is 0xC00000. Offset 0x040000 is stored
        // as 00 00 C4.
        const uint32_t ptr = at + 0xC00000;
        block_ptrs.insert(block_ptrs.end(), {static_cast<uint8_t>(ptr), static_cast<uint8_t>(ptr >> 8),
                                             static_cast<uint8_t>(ptr >> 16)});
        // Starts the next area on a multiple of 256: a size of 0x350 advances by 0x400. An
        // archetype without levels advances by nothing, so its pointer equals the next one's.
        at += (static_cast<uint32_t>(areas[a].size()) + 0xFF) & ~0xFFu;
    }
    img.put(0x018B94, block_ptrs, "block data pointers");
    img.put(0x38A07A, name_index, "name index table");
    img.put(0x38A1E2, name_ptrs, "name pointers");
    img.put(0x380000 + NAMES, names, "names");
    img.put(0x3C8000, record_ptrs, "level record pointers");
    img.put(0x3BFFFC + LEVEL_RECORDS, records, "level records");
    img.put(0x38B41D, banana_index, "banana list index");
    img.put(BANANA_LISTS, banana_offsets, "banana list offsets");
    img.put(BANANA_LISTS + lists_start, banana_lists, "banana lists");

    // Banana groups: the table of offsets, then the records.
    std::vector<uint8_t> table(2 * 128, 0), group_records;
    const uint32_t records_start = 2 * 128;
    // Group 0 has no record and its offset stays zero. Offsets count from the start of the table,
    // so group 1 is at 0x100.
    for (int g = 1; g <= 127; ++g) {
        auto off = le16(records_start + static_cast<uint32_t>(group_records.size()));
        table[2 * g] = off[0];
        table[2 * g + 1] = off[1];
        const RomBananaGroup& grp = c.groups[g];
        group_records.push_back(grp.columns);
        group_records.push_back(grp.rows);
        group_records.insert(group_records.end(), grp.cells.begin(), grp.cells.end());
    }
    img.put(GROUP_TABLE, table, "banana group table");
    img.put(GROUP_TABLE + records_start, group_records, "banana groups");

    // Sprites.
    img.put(0x3C86F2, c.sprite_palette, "sprite palette");
    uint32_t data_at = SPRITE_DATA;
    for (size_t k = 0; k < c.sprites.size(); ++k) {
        const RomSprite& s = c.sprites[k];
        const uint32_t ptr = data_at + 0xC00000;
        // The sprite number is itself a byte offset into this table of 4-byte entries, and half of
        // it is the offset into the 2-byte collision table. Number 8 uses bytes 8 to 11 here and 4
        // to 5 there. Two sprites with the same number overlap and throw.
        img.put(0x3BCC9C + static_cast<uint32_t>(s.number),
                {static_cast<uint8_t>(ptr), static_cast<uint8_t>(ptr >> 8), static_cast<uint8_t>(ptr >> 16), 0},
                "sprite pointer");
        std::vector<uint8_t> data = {s.nA, s.nB, s.startB, s.nC, s.startC, 0, 0, 0};
        data.insert(data.end(), s.positions.begin(), s.positions.end());
        data.insert(data.end(), s.graphics.begin(), s.graphics.end());
        img.put(data_at, data, "sprite data");
        data_at += static_cast<uint32_t>((data.size() + 0xFF) & ~size_t(0xFF));
        // Collision slots are 8 bytes apart in content order. Data longer than that would run into
        // the next sprite's slot, which put() refuses.
        const uint32_t coll = COLLISION + 8 * static_cast<uint32_t>(k);
        img.put(0x3B8000 + static_cast<uint32_t>(s.number / 2), le16(coll), "collision pointer");
        img.put(0x3B0000 + coll, std::vector<uint8_t>(s.collision.begin(), s.collision.end()), "collision data");
    }
    // Nothing may be placed after this, or the stored checksum would no longer match the bytes.
    if (c.has_identity) write_identity(img, c.identity);
    return img.bytes;
}

// The optional header is 0x200 filler bytes in front of the image. When a write fails, the
// incomplete file is left for the caller to handle.
bool write_rom_image(const std::string& path, const std::vector<uint8_t>& image, bool with_header) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    if (with_header) {
        std::vector<uint8_t> header(0x200, 0xEE);
        ok = fwrite(header.data(), 1, header.size(), f) == header.size();
    }
    ok = ok && fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose is evaluated first, so the file is closed even after a failed write. Its result
    // counts because buffered bytes may reach the disk only then.
    return fclose(f) == 0 && ok;
}

