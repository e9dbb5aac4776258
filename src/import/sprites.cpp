// Sprite frames: a 256x256 image of a sprite's 16x16 and 8x8 sprite tiles at
// their stored positions, and its hit box as a collision data file.
#include "import/converters.h"
#include "import/import.h"
#include "rom/import_ledger.h"
#include "rom/rom_reader.h"
#include "rom/rom_tables.h"

#include "base/functions.h"
#include "base/pngfile.h"
#include "base/resources.h"

#include <allegro.h>

#include <cstdio>
#include <string>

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
    for (int i = 1; i < 16; ++i) pal[i] = snes_color_to_engine(rom.u16(PALETTE_BANK + palette_address + 2 * (i - 1)));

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

void save_sprite_data(bool function_mode, int param_spritenumber, int param_palette, const char* file_prefix) {
    if (function_mode) return;  // the only mode in use writes the files
    RomReader rom;
    const long data = rom_offset_of_long_pointer(rom.u32(SPRITE_PTR_TABLE + param_spritenumber));
    const long physic = (PHYSIC_BANK + static_cast<long>(rom.u16(PHYSIC_PTR_TABLE + param_spritenumber / 2))) & 0xFFFFFF;

    unsigned char head[8];
    rom.read(data, head, sizeof head);
    const SpriteHeader h{head[0], head[1], head[2], head[3], head[4]};

    if (data != 0) {
        BITMAP* image = create_bitmap_ex(32, CANVAS, CANVAS);
        if (image) {
            clear_to_color(image, static_cast<int>(mask_colour()));
            draw_sprite_image(rom, data, h, param_palette, image);
            const std::string path = sprite_image_path(file_prefix ? file_prefix : "", param_spritenumber);
            if (pngfile_save(path, image, PNGFILE_FASTEST))
                import_note_written(ImportFileKind::Sprite);
            else
                import_note_failed_write(path);
            destroy_bitmap(image);
        }
    }

    unsigned char box[8];
    rom.read(physic, box, sizeof box);
    const std::string scd = collision_data_path(param_spritenumber);
    FILE* f = fopen(scd.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = fwrite(box, 1, sizeof box, f) == sizeof box;
        ok = (fclose(f) == 0) && ok;
        // Never an empty or partial file left behind.
        if (!ok) unlink(scd.c_str());
    }
    if (ok)
        import_note_written(ImportFileKind::CollisionData);
    else
        import_note_failed_write(scd);
}
