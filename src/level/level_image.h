// Level pictures for the renderer: one camera view, or the whole level, drawn
// with the camera's own drawing code.
#pragma once

#include <string>

struct BITMAP;
class CCamera;

// The 256 x 224 game picture the camera composes at its current position.
// The caller destroys the result; null when no bitmap can be made.
BITMAP* draw_camera_view(CCamera& camera);

// The level's opening view (the view at its camera start) at half size, 128
// x 112, each pixel the mean of four; for lists of levels. The caller
// destroys the result; null when no bitmap can be made.
BITMAP* draw_level_thumbnail(CCamera& camera);

// The largest whole-level picture drawn, in pixels.
constexpr long MAX_WHOLE_LEVEL_PIXELS = 64l * 1024 * 1024;

// The whole level as one picture of the camera's layers (tiles, physics
// overlay, bananas, and the character's figure where it stands; none of the
// view's readouts), composed view by view. Null, with the
// reason in `*error`, for a level without blocks or one too large to draw.
BITMAP* draw_whole_level(CCamera& camera, std::string* error);

// Makes every pixel opaque, for saving as PNG (the engine's colours carry
// alpha 0).
void make_opaque(BITMAP* bmp);
