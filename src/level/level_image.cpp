/*
 * Renders a camera's level into new 32-bit bitmaps. The camera's own bmp is the shared work
 * surface: each view is drawn there and then copied out, so its former contents are lost. The
 * thumbnail goes through draw_camera_view and has to move the camera for it, while
 * draw_whole_level passes each position to the layers directly and leaves the camera's position
 * alone.
 */
#include "level/level_image.h"

#include "level/classes.h"
#include "objects/objects.h"

#include <allegro.h>

#include <cstdint>

BITMAP* draw_camera_view(CCamera& camera) {
    BITMAP* out = create_bitmap_ex(32, 256, 224);
    if (!out) return nullptr;
    camera.Compose();
    blit(camera.bmp, out, 0, 0, 0, 0, 256, 224);
    return out;
}

BITMAP* draw_level_thumbnail(CCamera& camera) {
    const int32_t x = camera.x, y = camera.y;
    // The camera's position is in 1/256 of the header's unit: a start of 100 becomes 25600.
    camera.x = camera.level.camera_x * 256;
    camera.y = camera.level.camera_y * 256;
    camera.Clamp();
    BITMAP* view = draw_camera_view(camera);
    // Put back before the null check, so a failed bitmap does not leave the camera moved.
    camera.x = x;
    camera.y = y;
    if (!view) return nullptr;
    BITMAP* small = create_bitmap_ex(32, view->w / 2, view->h / 2);
    if (small)
        for (int ty = 0; ty < small->h; ++ty)
            for (int tx = 0; tx < small->w; ++tx) {
                int r = 0, g = 0, b = 0;
                // k runs through a 2 x 2 square: offsets (0,0), (1,0), (0,1), (1,1).
                for (int k = 0; k < 4; ++k) {
                    const int c = getpixel(view, 2 * tx + k % 2, 2 * ty + k / 2);
                    r += getr32(c);
                    g += getg32(c);
                    b += getb32(c);
                }
                // Adding 2 rounds to the nearest value: a sum of 11 gives 3, where plain division
                // gives 2.
                putpixel(small, tx, ty, makeacol32((r + 2) / 4, (g + 2) / 4, (b + 2) / 4, 255));
            }
    destroy_bitmap(view);
    return small;
}

BITMAP* draw_whole_level(CCamera& camera, std::string* error) {
    camera.Layer_MG0->show_tiles = (camera.layers & LAYER_TILES) != 0;
    camera.Layer_MG0->show_physics = (camera.layers & LAYER_PHYSICS) != 0;
    const int w = camera.level_width(), h = camera.level_height();
    if (w <= 0 || h <= 0) {
        if (error) *error = "The level has no blocks to draw.";
        return nullptr;
    }
    if (long(w) * h > MAX_WHOLE_LEVEL_PIXELS) {
        if (error)
            *error = "The level is " + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels, too large to draw as one picture.";
        return nullptr;
    }
    BITMAP* out = create_bitmap_ex(32, w, h);
    if (!out) {
        if (error) *error = "Not enough memory for a picture of the whole level.";
        return nullptr;
    }
    // Views of 256 x 224 side by side; the last view of a row or column is
    // held inside the level as the camera holds it, and overlaps its
    // neighbour with the same pixels.
    for (int vy = 0; vy < h; vy += 224) {
        for (int vx = 0; vx < w; vx += 256) {
            // With w = 600, vx takes 0, 256 and 512, and cx becomes 0, 256 and 344, so the last
            // view ends exactly at 600. A level narrower than 256 gives a negative value, which is
            // raised to 0 below.
            int cx = vx < w - 256 ? vx : w - 256;
            int cy = vy < h - 224 ? vy : h - 224;
            if (cx < 0) cx = 0;
            if (cy < 0) cy = 0;
            // The bitmap still holds the previous view, which would show through wherever no layer
            // draws.
            clear_to_color(camera.bmp, int(camera.BGColor));
            if (camera.layers & (LAYER_TILES | LAYER_PHYSICS)) camera.Layer_MG0->Draw(cx, cy, camera.bmp, camera.BGColor);
            if (camera.layers & LAYER_BANANAS) camera.Banana_MAP->Draw(cx, cy, camera.bmp);
            blit(camera.bmp, out, 0, 0, cx, cy, 256, 224);
        }
    }
    // The character stands where it is, without the view's readouts.
    if (camera.layers & LAYER_CHARACTER) camera.Object_MAP->Objects_DrawFigures(0, 0, out);
    return out;
}

void make_opaque(BITMAP* bmp) {
    // Other depths are left alone, as the loop treats each pixel as a 32-bit word.
    if (!bmp || bitmap_color_depth(bmp) != 32) return;
    for (int y = 0; y < bmp->h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bmp->line[y]);
        for (int x = 0; x < bmp->w; ++x) row[x] |= 0xFF000000u;
    }
}
