// The game objects: the object model, the object list that owns and drives
// the objects of a level, and the player character.
#pragma once

#include "base/notice.h"
#include "objects/play_field.h"

#include <cstdint>
#include <vector>

struct BITMAP;

// Base of every object. Positions and speeds are fixed point in 1/256 pixel
// (speeds per tick).
class CObject {
public:
    virtual ~CObject() = default;
    // Draws the object into a view whose top-left corner is level pixel
    // (xscreen, yscreen).
    virtual void Draw(int xscreen, int yscreen, BITMAP* bmp);
    // Draws only the object's figure where it stands, none of what a view
    // shows at fixed screen places (for a picture of the whole level).
    virtual void DrawFigure(int xscreen, int yscreen, BITMAP* bmp);
    // Advances the object by one tick.
    virtual void Process() = 0;

    int TYPE_ID;
    int32_t x, xspeed, xtarget, xvelocity, xaccel, xdrag;
    int32_t y, yspeed, ytarget, yvelocity, yaccel, ydrag;
    bool active = true;
    bool global = false;
    bool exists = true;
};

// Object type ids.
enum : int { OBJECT_NULL = 0, OBJECT_DONKEY_KONG = 1 };

class ObjectList {
public:
    ObjectList();
    ~ObjectList();
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    // Creates an object of the given type id at the end of the list; an id
    // without an object class is refused, and the refusal returned.
    [[nodiscard]] Notices AddObject(int type);
    void Objects_Draw(int xpos, int ypos, BITMAP* drawbmp);
    void Objects_DrawFigures(int xpos, int ypos, BITMAP* drawbmp);
    void Objects_Proc();

    std::vector<CObject*> olist;
};

// The player character: eased horizontal motion, gravity with a lower pull
// while the jump key is down, a fixed floor and fixed side limits. Drawn as
// its hitbox with an origin marker, a speed meter and a debug overlay.
//
// In a play field (Play Mode) the same motion model moves it against the
// level's ground instead of the fixed floor and limits: it stands on solid
// tops, climbs and descends slopes, lands on one-way platforms from above,
// is stopped by walls, bumps its head, and starts again at its start when it
// falls below the level or touches water or a hazard.
class CDonkeyKong : public CObject {
public:
    CDonkeyKong();
    ~CDonkeyKong() override;
    CDonkeyKong(const CDonkeyKong&) = delete;
    CDonkeyKong& operator=(const CDonkeyKong&) = delete;

    void Draw(int xscreen, int yscreen, BITMAP* bmp) override;
    void DrawFigure(int xscreen, int yscreen, BITMAP* bmp) override;
    void Process() override;

    static constexpr int hitbox_x = -15;
    static constexpr int hitbox_y = -35;
    static constexpr int hitbox_w = 24;
    static constexpr int hitbox_h = 34;

    BITMAP* testbeta;
    bool fliphoriz;
    int jumpbuttonstate;
    int32_t jumpadd;

    // Puts the character into `field` (not owned; null: the fixed floor
    // again) at level pixel (start_x, start_y), from where it falls to the
    // ground. The start is also where it starts again.
    void enter_field(const PlayField* field, int start_x, int start_y);
    const PlayField* field() const { return field_; }
    // How often it has started again since it entered the field.
    int restarts() const { return restarts_; }

    // The hitbox in level pixels (as drawn: mirrored when facing left),
    // first and last column and row.
    struct Box {
        int left, top, right, bottom;
    };
    Box box() const { return box_at(x >> 8, y >> 8, fliphoriz); }
    static Box box_at(int px, int py, bool facing_left);
    // In the field: the hitbox at origin (px, py) overlaps solid ground.
    bool blocked(int px, int py) const;

private:
    void draw_overlay(BITMAP* bmp);
    void draw_speed_meter(BITMAP* bmp);
    void move_in_field(bool turned);
    bool on_ground(int px, int py) const;
    bool touches(int px, int py, Ground g) const;
    void start_again();

    const PlayField* field_ = nullptr;
    int32_t start_x_ = 0, start_y_ = 0;
    int restarts_ = 0;
};
