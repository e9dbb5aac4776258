// The camera: the run-time level. Owns the tile layer, the banana map and the
// object list, scrolls with the arrow keys, keeps the play-time clock and
// composes each frame at the console's resolution before one stretch.
#include "level/classes.h"

#include "base/variables.h"
#include "frame/controls.h"
#include "frame/frame_clock.h"
#include "level/level_physics.h"
#include "objects/objects.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The level's notes that come at `after`.
void append_level_notes(Notices* notes, const LevelData& level, LevelNote::After after) {
    for (const LevelNote& n : level.notes)
        if (n.after == after) notes->push_back(n.notice);
}

}  // namespace

CCamera::CCamera(LevelData data, unsigned long bgc, TileLoading loading)
    : level(std::move(data)), BGColor(0), layers(LAYER_ALL), Layer_MG0(nullptr), Banana_MAP(nullptr), Object_MAP(nullptr),
      bmp(nullptr), x(0), y(0), frames(0), seconds(0), minutes(0), hours(0), evt_frm{0, 0, 0, 0},
      banner_ticks(0), physics(nullptr), bananas_collected(0) {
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
    delete Object_MAP;
    Object_MAP = nullptr;
    delete physics;
    delete Layer_MG0;
    delete Banana_MAP;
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
    const bool scrolled = in.down(Action::camera_up) || in.down(Action::camera_down) ||
                          in.down(Action::camera_left) || in.down(Action::camera_right);

    if (++evt_frm[3] == 4) {
        evt_frm[3] = 0;
        Banana_MAP->global_bimg_counter = (Banana_MAP->global_bimg_counter + 1) % NUM_BANANA_FRAMES;
    }

    Object_MAP->Objects_Proc();
    if (physics) follow_player(scrolled);
    Clamp();
}

CDonkeyKong* CCamera::player() const {
    if (!Object_MAP) return nullptr;
    for (CObject* o : Object_MAP->olist)
        if (o && o->TYPE_ID == OBJECT_DONKEY_KONG) return static_cast<CDonkeyKong*>(o);
    return nullptr;
}

void CCamera::enter_play_mode() {
    CDonkeyKong* p = player();
    if (physics || !Layer_MG0 || !p) return;
    if (!level.physics_known || !Layer_MG0->tileset) return;
    physics = new LevelPhysics(level, Layer_MG0->tileset->physbmps, Layer_MG0->drawdigitsmax);
    // The middle of the view, as high as the hitbox fits below the view's
    // top (lower where that is inside the ground); it falls from there.
    const int sx = x / 256 + 128;
    const int top = y / 256 - CDonkeyKong::hitbox_y;
    int sy = top;
    p->enter_field(physics, sx, sy);
    while (sy < top + 224 && p->blocked(sx, sy)) ++sy;
    if (sy == top + 224) sy = top;
    p->enter_field(physics, sx, sy);
    last_player_x = p->x;
    last_player_y = p->y;
    view_left_player = false;
}

void CCamera::follow_player(bool scrolled) {
    CDonkeyKong* p = player();
    if (!p) return;
    collect_bananas(*p);
    // The arrow keys take the view away from the character; it comes back
    // when the character next moves.
    if (scrolled)
        view_left_player = true;
    else if (p->x != last_player_x || p->y != last_player_y)
        view_left_player = false;
    last_player_x = p->x;
    last_player_y = p->y;
    if (view_left_player) return;
    const int px = p->x >> 8, py = p->y >> 8;
    const int vx = x >> 8, vy = y >> 8;
    if (px < vx + DEAD_ZONE_LEFT) x = (px - DEAD_ZONE_LEFT) * 256;
    if (px > vx + DEAD_ZONE_RIGHT) x = (px - DEAD_ZONE_RIGHT) * 256;
    if (py < vy + DEAD_ZONE_TOP) y = (py - DEAD_ZONE_TOP) * 256;
    if (py > vy + DEAD_ZONE_BOTTOM) y = (py - DEAD_ZONE_BOTTOM) * 256;
}

// Every banana cell (8 x 8 pixels) that the hitbox touches.
void CCamera::collect_bananas(const CDonkeyKong& p) {
    if (!Banana_MAP || !Banana_MAP->slots) return;
    const CDonkeyKong::Box b = p.box();
    for (int cx = b.left >> 3; cx <= b.right >> 3; ++cx)
        for (int cy = b.top >> 3; cy <= b.bottom >> 3; ++cy)
            if (Banana_MAP->banana_at(cx, cy)) {
                Banana_MAP->slots[cx * Banana_MAP->rows() + cy].status = false;
                ++bananas_collected;
            }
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

// A dark strip across the picture below the character's readout (rows 7 to
// 11), its speed meter (rows 13 to 19) and Play Mode's banana count (rows 14
// to 20), so that it covers none of them; the text centred in white, one
// line of it under the other, in the 8 x 8 font, or the micro font when a
// line is too long.
void CCamera::draw_banner() {
    if (banner_ticks <= 0 || banner.empty()) return;
    std::vector<std::string> lines;
    for (size_t start = 0; start <= banner.size();) {
        const size_t end = std::min(banner.find('\n', start), banner.size());
        lines.push_back(banner.substr(start, end - start));
        start = end + 1;
    }
    const int top = BANNER_TOP;
    int y = top + 3;
    std::vector<const FONT*> fonts;
    for (const std::string& line : lines) {
        const FONT* f = text_length(font, line.c_str()) <= 248 || !MicroFont ? font : MicroFont;
        fonts.push_back(f);
        y += text_height(f) + 2;
    }
    rectfill(bmp, 0, top, 255, y + 1, makecol32(16, 16, 24));
    y = top + 3;
    for (size_t i = 0; i < lines.size(); ++i) {
        textout_centre_ex(bmp, fonts[i], lines[i].c_str(), 128, y, makecol32(255, 255, 255), -1);
        y += text_height(fonts[i]) + 2;
    }
}

void CCamera::Compose() {
    if (!bmp) return;
    clear_to_color(bmp, int(BGColor));
    const int px = x / 256, py = y / 256;
    Layer_MG0->show_tiles = (layers & LAYER_TILES) != 0;
    Layer_MG0->show_physics = (layers & LAYER_PHYSICS) != 0;
    if (layers & (LAYER_TILES | LAYER_PHYSICS)) Layer_MG0->Draw(px, py, bmp, BGColor);
    if (layers & LAYER_BANANAS) Banana_MAP->Draw(px, py, bmp);
    if (layers & LAYER_CHARACTER) Object_MAP->Objects_Draw(px, py, bmp);
    // Play Mode counts the bananas below the character's readout.
    if (physics && MicroCounterFontGreen)
        textprintf_ex(bmp, MicroCounterFontGreen, 1, 14, 0, -1, "Bananas: %i", bananas_collected);
    // The banner comes last, over rows that nothing else draws on: a
    // capture takes the picture without it.
    draw_coordinates();
    draw_fps_counter(bmp);
    if (before_banner) before_banner(bmp);
    draw_banner();
}

void CCamera::Draw(BITMAP* dest) {
    Compose();
    const int mode = WIN_SCREEN_MODE;
    if (!dest || mode < SCREEN_WINDOWED || mode > SCREEN_FULL_EMU_STYLE) return;
    stretch_to_display(dest, bmp, 256, 224, 0);
}
