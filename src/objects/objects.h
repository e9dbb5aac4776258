// The game objects: the object model, the object list that owns and drives
// the objects of a level, and the player character.
#pragma once

#include "base/notice.h"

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
    void Objects_Proc();

    std::vector<CObject*> olist;
};

// The player character: eased horizontal motion, gravity with a lower pull
// while the jump key is down, a fixed floor and fixed side limits. Drawn as
// its hitbox with an origin marker, a speed meter and a debug overlay.
class CDonkeyKong : public CObject {
public:
    CDonkeyKong();
    ~CDonkeyKong() override;
    CDonkeyKong(const CDonkeyKong&) = delete;
    CDonkeyKong& operator=(const CDonkeyKong&) = delete;

    void Draw(int xscreen, int yscreen, BITMAP* bmp) override;
    void Process() override;

    static constexpr int hitbox_x = -15;
    static constexpr int hitbox_y = -35;
    static constexpr int hitbox_w = 24;
    static constexpr int hitbox_h = 34;

    BITMAP* testbeta;
    bool fliphoriz;
    int jumpbuttonstate;
    int32_t jumpadd;

private:
    void draw_overlay(BITMAP* bmp);
    void draw_speed_meter(BITMAP* bmp);
};
