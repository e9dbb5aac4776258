// Sprite frames: a 256x256 image of a sprite's 16x16 and 8x8 sprite tiles at
// their stored positions, and its hit box as a collision data file.
#include "import/converters.h"
#include "import/import.h"
#include "rom/import_ledger.h"
#include "rom/rom_reader.h"
#include "rom/rom_tables.h"

#include "base/functions.h"
#include "base/parallel.h"
#include "base/pngfile.h"
#include "base/resources.h"

#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int CANVAS = 256;

struct SpriteHeader {
    unsigned nA, nB, startB, nC, startC;
};

// Draws character `k` of the sprite's graphics at (x0, y0) of `dst`, which
// is copied whole later, so transparent pixels are written too.
void draw_sprite_character(RomReader& rom, long graphics, unsigned k, BITMAP* dst, int x0, int y0,
                           const uint32_t pal[16]) {
    unsigned char ch[32];
    rom.read(graphics + 32 * static_cast<long>(k), ch, sizeof ch);
    for (int j = 0; j < 8; ++j) {
        uint32_t* row = reinterpret_cast<uint32_t*>(dst->line[y0 + j]);
        for (int i = 0; i < 8; ++i) row[x0 + i] = pal[planar_pixel(ch, i, j)];
    }
}

void draw_sprite_image(RomReader& rom, long data, const SpriteHeader& h, int palette_address, BITMAP* image) {
    uint32_t pal[16];
    pal[0] = mask_colour();
    for (int i = 1; i < 16; ++i) pal[i] = snes_colour_to_engine(rom.u16(PALETTE_BANK + palette_address + 2 * (i - 1)));

    const unsigned total = h.nA + h.nB + h.nC;
    const long positions = data + 8;
    const long graphics = positions + 2 * static_cast<long>(total);
    BITMAP* big = create_bitmap_ex(32, 16, 16);
    BITMAP* small = create_bitmap_ex(32, 8, 8);
    if (big && small) {
        for (unsigned t = 0; t < total; ++t) {
            const int x = static_cast<int>(rom.u8(positions + 2 * t));
            const int y = static_cast<int>(rom.u8(positions + 2 * t + 1));
            if (t < h.nA) {
                const unsigned top = 32 * (t / 8) + 2 * (t % 8);
                const unsigned d = (t / 8 < h.nA / 8) ? 16 : 2 * (h.nA % 8) + h.nB;
                draw_sprite_character(rom, graphics, top, big, 0, 0, pal);
                draw_sprite_character(rom, graphics, top + 1, big, 8, 0, pal);
                draw_sprite_character(rom, graphics, top + d, big, 0, 8, pal);
                draw_sprite_character(rom, graphics, top + d + 1, big, 8, 8, pal);
                blit(big, image, 0, 0, x, y, 16, 16);
            } else {
                const unsigned k = t < h.nA + h.nB ? h.startB + (t - h.nA) : h.startC + (t - h.nA - h.nB);
                draw_sprite_character(rom, graphics, k, small, 0, 0, pal);
                blit(small, image, 0, 0, x, y, 8, 8);
            }
        }
    }
    if (big) destroy_bitmap(big);
    if (small) destroy_bitmap(small);
}

}  // namespace

namespace {

// What one sprite gives: its picture (empty when the sprite has none) and its
// collision data, both read from the ROM and drawn on the engine thread.
struct SpriteFiles {
    int sprite = 0;
    std::string image_path;
    std::vector<uint32_t> image;  // CANVAS x CANVAS pixels, as the engine's 32-bit bitmaps hold them
    std::string scd_path;
    unsigned char box[8];
};

SpriteFiles draw_sprite_files(RomReader& rom, int sprite, int palette, const char* prefix) {
    const long data = rom_offset_of_long_pointer(rom.u32(SPRITE_PTR_TABLE + sprite));
    const long physic = (PHYSIC_BANK + static_cast<long>(rom.u16(PHYSIC_PTR_TABLE + sprite / 2))) & 0xFFFFFF;

    unsigned char head[8];
    rom.read(data, head, sizeof head);
    const SpriteHeader h{head[0], head[1], head[2], head[3], head[4]};

    SpriteFiles f;
    f.sprite = sprite;
    f.image_path = sprite_image_path(prefix ? prefix : "", sprite);
    if (data != 0) {
        BITMAP* image = create_bitmap_ex(32, CANVAS, CANVAS);
        if (image) {
            clear_to_color(image, static_cast<int>(mask_colour()));
            draw_sprite_image(rom, data, h, palette, image);
            f.image.resize(size_t(CANVAS) * CANVAS);
            for (int y = 0; y < CANVAS; ++y)
                std::memcpy(f.image.data() + size_t(y) * CANVAS, image->line[y], size_t(CANVAS) * 4);
            destroy_bitmap(image);
        }
    }
    rom.read(physic, f.box, sizeof f.box);
    f.scd_path = collision_data_path(sprite);
    return f;
}

// Encodes the pictures on the worker threads, then writes the collision data
// files and counts every file in the order of the sprites.
void write_sprite_files(const std::vector<SpriteFiles>& sprites) {
    std::vector<char> written(sprites.size(), 0);
    run_in_parallel(sprites.size(), 1, [&](size_t i) {
        const SpriteFiles& f = sprites[i];
        // A sprite without a picture leaves no image of an earlier import.
        import_remove_old_file(f.image_path);
        if (f.image.empty()) return;
        written[i] = pngfile_encode(f.image_path, f.image.data(), CANVAS, CANVAS, CANVAS, true, PNGFILE_FASTEST);
    });
    for (size_t i = 0; i < sprites.size(); ++i) {
        const SpriteFiles& s = sprites[i];
        if (s.image.empty()) {
            import_note_sprite_without_image(s.sprite);
        } else {
            if (written[i])
                import_note_written(ImportFileKind::Sprite);
            else
                import_note_failed_write(s.image_path);
        }
        import_remove_old_file(s.scd_path);
        FILE* f = fopen(s.scd_path.c_str(), "wb");
        bool ok = f != nullptr;
        if (f) {
            ok = fwrite(s.box, 1, sizeof s.box, f) == sizeof s.box;
            ok = (fclose(f) == 0) && ok;
            // Never an empty or partial file left behind.
            if (!ok) unlink(s.scd_path.c_str());
        }
        if (ok)
            import_note_written(ImportFileKind::CollisionData);
        else
            import_note_failed_write(s.scd_path);
    }
}

}  // namespace

void save_sprite_data(RomReader& rom, bool function_mode, int param_spritenumber, int param_palette,
                      const char* file_prefix) {
    if (function_mode) return;  // the only mode in use writes the files
    write_sprite_files({draw_sprite_files(rom, param_spritenumber, param_palette, file_prefix)});
}

void save_sprite_set(RomReader& rom, const std::vector<int>& sprites, int param_palette, const char* file_prefix) {
    std::vector<SpriteFiles> files;
    for (int s : sprites) files.push_back(draw_sprite_files(rom, s, param_palette, file_prefix));
    write_sprite_files(files);
}
