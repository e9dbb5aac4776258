// The Tiled export. Every tile set is one PNG picture of its tiles in rows
// with a TSX file naming it; the pictures hold the pixels the engine draws:
// its mask colour becomes transparent, every other pixel opaque.
#include "level/tiled_map.h"

#include "base/functions.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "level/classes.h"
#include "level/level_directory.h"

#include <allegro.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Tiled keeps a cell's flips in the top bits of its gid, so they are or-ed onto the tile's number
// and the numbers themselves must stay below these bits.
constexpr uint32_t GID_FLIP_LEFT_RIGHT = 0x80000000u;
constexpr uint32_t GID_FLIP_TOP_BOTTOM = 0x40000000u;
constexpr int ATLAS_COLUMNS = 16;

// The part after the last slash: "maps/a" gives "a". The map refers to its sets by this name,
// relative to itself.
std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Tiles of one size side by side, ATLAS_COLUMNS to a row, as one picture.
class Atlas {
public:
    // A set of fewer than ATLAS_COLUMNS tiles gets a single row just as wide as its tiles. The
    // pixels start at 0, so a slot that is never filled stays transparent.
    Atlas(std::string name, int tile_w, int tile_h, int count)
        : name_(std::move(name)), tile_w_(tile_w), tile_h_(tile_h), count_(count),
          columns_(count < ATLAS_COLUMNS ? count : ATLAS_COLUMNS),
          px_(size_t(width()) * size_t(height()), 0) {}

    int width() const { return columns_ * tile_w_; }
    // Rows are rounded up: 20 tiles of 32 pixels take 16 columns and (20 + 15) / 16 = 2 rows, a
    // height of 64. The test on columns_ keeps an empty set from dividing by zero.
    int height() const { return columns_ ? (count_ + columns_ - 1) / columns_ * tile_h_ : 0; }
    int count() const { return count_; }

    // Copies tile `i` from `bmp` (32-bit): the mask colour transparent, the
    // rest opaque.
    void put(int i, BITMAP* bmp) {
        // A tile without a usable bitmap leaves its slot transparent but still occupied, so the
        // tiles after it keep their gids.
        if (!bmp || bitmap_color_depth(bmp) != 32) return;
        // The comparison takes in all 32 bits, so a pixel that shares only the mask's colour bits
        // counts as opaque.
        const uint32_t mask = mask_colour();
        // With 16 columns of 32 x 32 tiles, tile 18 lands in column 2, row 1, its corner at (64,
        // 32).
        const int ox = i % columns_ * tile_w_, oy = i / columns_ * tile_h_;
        // Both bounds matter: a smaller bitmap leaves the rest of its slot transparent, a larger
        // one is cropped and cannot spill into its neighbours.
        for (int y = 0; y < tile_h_ && y < bmp->h; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(bmp->line[y]);
            for (int x = 0; x < tile_w_ && x < bmp->w; ++x)
                px_[size_t(oy + y) * size_t(width()) + size_t(ox + x)] = row[x] == mask ? 0 : row[x] | 0xFF000000u;
        }
    }

    // Writes FOLDER/NAME.png and FOLDER/NAME.tsx.
    bool write(const std::string& folder, std::string* error) const {
        const std::string png = folder + "/" + name_ + ".png";
        if (!pngfile_encode(png, px_.data(), width(), height(), width(), true)) {
            *error = "could not write " + png;
            return false;
        }
        // The image source is a bare file name because the picture lies in the same folder as the
        // TSX file. tilecount is the number of tiles put in, not the slots of the grid, whose last
        // row may be partly empty.
        const std::string tsx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<tileset version=\"1.8\" name=\"" + name_ + "\" tilewidth=\"" +
                                std::to_string(tile_w_) + "\" tileheight=\"" + std::to_string(tile_h_) +
                                "\" tilecount=\"" + std::to_string(count_) + "\" columns=\"" +
                                std::to_string(columns_) + "\">\n <image source=\"" + name_ + ".png\" width=\"" +
                                std::to_string(width()) + "\" height=\"" + std::to_string(height()) +
                                "\"/>\n</tileset>\n";
        return write_text(folder + "/" + name_ + ".tsx", tsx, error);
    }

    // The map's reference to this set, its first gid being `first`.
    std::string reference(const std::string& folder_name, uint32_t first) const {
        // The folder name comes from the path the caller chose and may hold characters such as
        // '&', so it is escaped; the set names are fixed words of this exporter.
        return " <tileset firstgid=\"" + std::to_string(first) + "\" source=\"" + xml_escaped(folder_name) + "/" +
               name_ + ".tsx\"/>\n";
    }

    static bool write_text(const std::string& path, const std::string& text, std::string* error) {
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // Buffered text may reach the disk only at the close, so a failure there counts as a
        // failed write too.
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) {
            // A partly written file is removed rather than left to be taken for a whole one.
            std::remove(path.c_str());
            *error = "could not write " + path;
        }
        return ok;
    }

private:
    std::string name_;
    // These must stay declared before px_: members are initialised in declaration order, and px_
    // is sized from width() and height(), which read them.
    int tile_w_, tile_h_, count_, columns_;
    std::vector<uint32_t> px_;
};

// Draws one overlay half as the layer would, but opaque: its pixels over the
// mask colour.
void draw_overlay_half(BITMAP* dest, const CTileLayer::OverlayImage* image, int x) {
    if (!image) return;
    // Either form leaves its mask pixels undrawn, so the mask colour under them survives and
    // Atlas::put turns it transparent.
    if (image->rle)
        draw_rle_sprite(dest, image->rle, x, 0);
    else if (image->bitmap)
        draw_sprite(dest, image->bitmap, x, 0);
}

// One tile layer's CSV data: `gid_at(x, y)` row by row.
template <typename GidAt>
std::string tile_layer(int id, const char* name, int w, int h, const char* extra, GidAt gid_at) {
    // `extra` goes into the layer tag as it stands, so it is either empty or brings its own
    // leading space.
    std::string out = " <layer id=\"" + std::to_string(id) + "\" name=\"" + name + "\" width=\"" + std::to_string(w) +
                      "\" height=\"" + std::to_string(h) + "\"" + extra + ">\n  <data encoding=\"csv\">\n";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out += std::to_string(gid_at(x, y));
            // A comma follows each value except the very last of the layer, also at the end of a
            // row: a 2 x 2 layer reads "1,2," and then "3,4".
            if (x + 1 < w || y + 1 < h) out += ',';
        }
        out += '\n';
    }
    out += "</data>\n </layer>\n";
    return out;
}

// With a null `type` the attribute is left out, which Tiled reads as a string property.
std::string property(const char* name, const char* type, const std::string& value) {
    return std::string("  <property name=\"") + name + "\"" + (type ? std::string(" type=\"") + type + "\"" : "") +
           " value=\"" + xml_escaped(value) + "\"/>\n";
}

}  // namespace

// Works byte by byte; bytes other than the five markup characters, those of multibyte characters
// included, pass through unchanged.
std::string xml_escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// "maps/a.tmx" gives "maps/a". A path without that ending, or one that is nothing but ".tmx", gets
// a suffix instead, so the folder never has the map file's own path.
std::string tiled_map_folder(const std::string& tmx_path) {
    const std::string ext = ".tmx";
    if (tmx_path.size() > ext.size() && tmx_path.compare(tmx_path.size() - ext.size(), ext.size(), ext) == 0)
        return tmx_path.substr(0, tmx_path.size() - ext.size());
    return tmx_path + ".tilesets";
}

// Each chosen layer writes its picture and TSX file first, then adds its reference to `tilesets`
// and its data to `body`; the map file is put together from both at the end. A failure stops the
// export with `error` filled, and files already written stay. Layer_MG0 must exist, and Banana_MAP
// too when bananas are asked for.
bool write_tiled_map(const CCamera& camera, const std::string& tmx_path, const TiledMapLayers& layers,
                     std::string* error) {
    const LevelData& level = camera.level;
    const CTileLayer& layer = *camera.Layer_MG0;
    const CTileSet& set = *layer.tileset;
    const int w = level.width, h = level.height;

    const std::string folder = tiled_map_folder(tmx_path);
    // A folder left by an earlier export is used again. Only the last folder of the path is made;
    // its parent must exist.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "could not make the folder " + folder;
        return false;
    }
    const std::string folder_name = base_name(folder);
    std::string tilesets, body;
    // Gid 0 means an empty cell, so the sets start at 1. Each takes the next free range: after 300
    // tiles with gids 1 to 300, the following set starts at 301.
    uint32_t next_gid = 1;
    int next_layer = 1;

    if (layers.tiles && set.numtiles > 0) {
        Atlas tiles("tiles", 32, 32, set.numtiles);
        for (int t = 0; t < set.numtiles; ++t) tiles.put(t, set.tiles[t].bmp);
        if (!tiles.write(folder, error)) return false;
        tilesets += tiles.reference(folder_name, next_gid);
        const uint32_t first = next_gid;
        next_gid += uint32_t(tiles.count());
        body += tile_layer(next_layer++, "tiles", w, h, "", [&](int x, int y) -> uint32_t {
            const LevelBlock& b = level.block(x, y);
            // A tile number the set does not have draws nothing.
            if (b.tile >= set.numtiles) return 0;
            // With `first` at 1, tile 5 mirrored left to right becomes 0x80000006.
            return (first + b.tile) | (b.hflip() ? GID_FLIP_LEFT_RIGHT : 0) | (b.vflip() ? GID_FLIP_TOP_BOTTOM : 0);
        });
    }

    if (layers.physics) {
        // Each tile's overlay, plain and for blocks mirrored left to right
        // (top-to-bottom mirroring does not apply to it): one 32 x 32 tile
        // for each that a block of the level shows.
        std::map<int, int> index;  // t * 2 + mirrored -> tile of the set
        // The key joins tile and mirroring: tile 7 mirrored is 15. This pass only collects the
        // distinct keys; their places in the picture are filled in below, once the count is known.
        for (const LevelBlock& b : level.blocks) {
            // numoverlays is 0 when the level's physics is not known, so `index` stays empty and
            // no physics set or layer is written.
            if (b.tile >= layer.numoverlays) continue;
            const bool m = b.hflip();
            if (!layer.overlay(b.tile, m, 0) && !layer.overlay(b.tile, m, 1)) continue;
            index.emplace(b.tile * 2 + m, 0);
        }
        if (!index.empty()) {
            Atlas physics("physics", 32, 32, int(index.size()));
            BITMAP* scratch = create_bitmap_ex(32, 32, 32);
            if (!scratch) {
                *error = "not enough memory for the physics tiles";
                return false;
            }
            int i = 0;
            // The map runs in key order, so the plain form of a tile comes directly before its
            // mirrored one.
            for (auto& entry : index) {
                const int t = entry.first / 2;
                const bool m = entry.first % 2 != 0;
                // The scratch bitmap serves every entry, so it is cleared each time; a half
                // without an image then stays mask-coloured and comes out transparent.
                clear_to_color(scratch, int(mask_colour()));
                draw_overlay_half(scratch, layer.overlay(t, m, 0), 0);
                draw_overlay_half(scratch, layer.overlay(t, m, 1), 16);
                physics.put(i, scratch);
                entry.second = i++;
            }
            destroy_bitmap(scratch);
            if (!physics.write(folder, error)) return false;
            tilesets += physics.reference(folder_name, next_gid);
            const uint32_t first = next_gid;
            next_gid += uint32_t(physics.count());
            // Tiled has no additive blending: the overlay is half-transparent,
            // and hidden until it is switched on, so that the map opens
            // showing the level as it looks.
            body += tile_layer(next_layer++, "physics", w, h, " visible=\"0\" opacity=\"0.5\"",
                               [&](int x, int y) -> uint32_t {
                const LevelBlock& b = level.block(x, y);
                // No flip bits are set here, since a mirrored block has a picture of its own. With
                // `first` at 301, the entry in slot 4 gives gid 305.
                auto it = index.find(b.tile * 2 + b.hflip());
                return it == index.end() ? 0 : first + uint32_t(it->second);
            });
        }
    }

    int next_object = 1;
    if (layers.bananas) {
        const CBananaMap& bananas = *camera.Banana_MAP;
        Atlas frames("bananas", 16, 16, NUM_BANANA_FRAMES);
        for (int i = 0; i < NUM_BANANA_FRAMES; ++i) frames.put(i, bananas.banana_bmps[i]);
        if (!frames.write(folder, error)) return false;
        tilesets += frames.reference(folder_name, next_gid);
        const uint32_t first = next_gid;
        next_gid += NUM_BANANA_FRAMES;
        // In the order the level draws them: column by column, each from the
        // bottom up, so that a banana covers the one below it. A tile
        // object stands on its bottom-left corner.
        body += " <objectgroup id=\"" + std::to_string(next_layer++) + "\" name=\"bananas\">\n";
        for (int cx = 0; cx < level.banana_columns(); ++cx)
            for (int cy = level.banana_rows() - 1; cy >= 0; --cy) {
                if (!level.banana_at(cx, cy)) continue;
                // Cells are 8 pixels apart but pictures are 16 wide, so neighbours overlap and
                // their order shows. The cell at (3, 5) gives x 24 and y 56, its bottom edge being
                // 5 * 8 + 16.
                body += "  <object id=\"" + std::to_string(next_object++) + "\" gid=\"" +
                        std::to_string(first + uint32_t((cx + cy) % NUM_BANANA_FRAMES)) + "\" x=\"" +
                        std::to_string(cx * 8) + "\" y=\"" + std::to_string(cy * 8 + 16) +
                        "\" width=\"16\" height=\"16\"/>\n";
            }
        body += " </objectgroup>\n";
    }

    // The map tag carries the next free layer and object ids, so it can be built only after the
    // layers have used up theirs.
    std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" +
                      std::to_string(w) + "\" height=\"" + std::to_string(h) +
                      "\" tilewidth=\"32\" tileheight=\"32\" infinite=\"0\" backgroundcolor=\"#202020\" nextlayerid=\"" +
                      std::to_string(next_layer) + "\" nextobjectid=\"" + std::to_string(next_object) + "\">\n";
    map += " <properties>\n";
    // A level with a negative number gets an empty value.
    map += property("number", nullptr, level.number >= 0 ? int2hexstr(level.number, 2) : "");
    map += property("name", nullptr, printable_level_name(level.header.level_name));
    map += property("archetype", "int", std::to_string(level.header.level_archetype));
    map += property("music", nullptr, level.music_file());
    map += property("camera_x", "int", std::to_string(level.camera_x));
    map += property("camera_y", "int", std::to_string(level.camera_y));
    map += " </properties>\n";
    map += tilesets + body + "</map>\n";
    // The map goes out last, after the sets it refers to have been written.
    return Atlas::write_text(tmx_path, map, error);
}
