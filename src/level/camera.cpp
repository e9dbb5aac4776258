// The camera: the run-time level. Owns the tile layer, the banana map and the
// object list, scrolls with the arrow keys, keeps the play-time clock and
// composes each frame at the console's resolution before one stretch.
#include "level/classes.h"

#include "base/variables.h"
#include "frame/controls.h"
#include "frame/frame_clock.h"
#include "objects/objects.h"

#include <allegro.h>

#include <cstdio>
#include <utility>

namespace {

// The level's notes that come at `after`.
void append_level_notes(Notices* notes, const LevelData& level, LevelNote::After after) {
    for (const LevelNote& n : level.notes)
        if (n.after == after) notes->push_back(n.notice);
}

}  // namespace

CCamera::CCamera(LevelData data, unsigned long bgc, TileLoading loading)
    : level(std::move(data)), BGColor(0), Layer_MG0(nullptr), Banana_MAP(nullptr), Object_MAP(nullptr),
      bmp(nullptr), x(0), y(0), frames(0), seconds(0), minutes(0), hours(0), evt_frm{0, 0, 0, 0},
      banner_ticks(0) {
    x = int32_t(level.camera_x * 256);
    y = int32_t(level.camera_y * 256);
    bmp = create_bitmap_ex(32, 256, 256);
    Layer_MG0 = new CTileLayer(level, loading);
    append_notices(&notes, take_notices(&Layer_MG0->notes));
    append_level_notes(&notes, level, LevelNote::After::TILE_SET);
    Banana_MAP = new CBananaMap(level);
    append_notices(&notes, take_notices(&Banana_MAP->notes));
    append_level_notes(&notes, level, LevelNote::After::BANANA_FRAMES);
    Object_MAP = new ObjectList();
    append_notices(&notes, Object_MAP->AddObject(OBJECT_DONKEY_KONG));
    BGColor = uint32_t(bgc);
}

CCamera::~CCamera() {
    delete Layer_MG0;
    delete Banana_MAP;
    delete Object_MAP;
    if (bmp) destroy_bitmap(bmp);
}

int CCamera::level_width() const { return Layer_MG0 && Layer_MG0->blockmap ? Layer_MG0->blockmap->w : 0; }
int CCamera::level_height() const { return Layer_MG0 && Layer_MG0->blockmap ? Layer_MG0->blockmap->h : 0; }

void CCamera::ShowBanner(const std::string& text, int ticks) {
    banner = text;
    banner_ticks = ticks;
}

void CCamera::Calculate() {
    if (banner_ticks > 0) --banner_ticks;
    if (++frames == 60) {
        frames = 0;
        ++seconds;
    }
    if (seconds == 60) {
        seconds = 0;
        ++minutes;
    }
    if (minutes == 60) {
        minutes = 0;
        ++hours;
    }

    const ControlsSnapshot& in = controls();
    const int32_t step = in.down(Action::camera_faster) ? 2048 : (in.down(Action::camera_fast) ? 1024 : 256);
    if (in.down(Action::camera_up)) y -= step;
    if (in.down(Action::camera_down)) y += step;
    if (in.down(Action::camera_left)) x -= step;
    if (in.down(Action::camera_right)) x += step;

    if (++evt_frm[3] == 4) {
        evt_frm[3] = 0;
        Banana_MAP->global_bimg_counter = (Banana_MAP->global_bimg_counter + 1) % NUM_BANANA_FRAMES;
    }

    Object_MAP->Objects_Proc();
    Clamp();
}

void CCamera::Clamp() {
    const int32_t max_x = (level_width() - 256) * 256;
    const int32_t max_y = (level_height() - 224) * 256;
    if (x > max_x) x = max_x;
    if (y > max_y) y = max_y;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
}

void CCamera::draw_coordinates() {
    if (!DISPLAY_CAMERA_COORDINATES || !MicroFont) return;
    // Four pieces on one start point, placed along the line by their leading
    // characters.
    char pieces[4][48];
    snprintf(pieces[0], sizeof pieces[0], "Camera X: %06X", unsigned(x / 256));
    snprintf(pieces[1], sizeof pieces[1], "                \x7F\x7F.%02X", unsigned(x & 0xFF));
    snprintf(pieces[2], sizeof pieces[2], "                \x7F\x7F    Y: %06X", unsigned(y / 256));
    snprintf(pieces[3], sizeof pieces[3], "                \x7F\x7F             .%02X", unsigned(y & 0xFF));
    // Black text, with a one-pixel light outline so that it reads over dark
    // tiles and the dark background too: every outline first, so that none
    // covers the text of another piece.
    const int black = 0, light = makecol32(232, 232, 232);
    for (const char* piece : pieces)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) textout_ex(bmp, MicroFont, piece, 1 + dx, dy, light, -1);
    for (const char* piece : pieces) textout_ex(bmp, MicroFont, piece, 1, 0, black, -1);
}

// A dark strip across the picture near its top with the text centred in
// white, in the 8 x 8 font, or the micro font when the text is too long.
void CCamera::draw_banner() {
    if (banner_ticks <= 0 || banner.empty()) return;
    const FONT* f = text_length(font, banner.c_str()) <= 248 || !MicroFont ? font : MicroFont;
    const int h = text_height(f);
    const int top = 10;
    rectfill(bmp, 0, top, 255, top + h + 5, makecol32(16, 16, 24));
    textout_centre_ex(bmp, f, banner.c_str(), 128, top + 3, makecol32(255, 255, 255), -1);
}

void CCamera::Compose() {
    if (!bmp) return;
    clear_to_color(bmp, int(BGColor));
    const int px = x / 256, py = y / 256;
    Layer_MG0->Draw(px, py, bmp, BGColor);
    Banana_MAP->Draw(px, py, bmp);
    Object_MAP->Objects_Draw(px, py, bmp);
    draw_banner();
    draw_coordinates();
    draw_fps_counter(bmp);
}

void CCamera::Draw(BITMAP* dest) {
    Compose();
    const int mode = WIN_SCREEN_MODE;
    if (!dest || mode < SCREEN_WINDOWED || mode > SCREEN_FULL_EMU_STYLE) return;
    stretch_to_display(dest, bmp, 256, 224, 0);
}
