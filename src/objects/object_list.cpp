// The object list: owns the objects of a level and drives them in the order
// they were added.
#include "objects/objects.h"

#include "base/functions.h"
#include "base/notice.h"
#include "platform/window.h"

#include <string>

// Empty defaults let an object type without a picture implement Process alone.
void CObject::Draw(int, int, BITMAP*) {}
void CObject::DrawFigure(int, int, BITMAP*) {}

ObjectList::ObjectList() = default;

// The list owns its objects; CObject's virtual destructor lets each release what its own class
// holds.
ObjectList::~ObjectList() {
    for (CObject* o : olist) delete o;
}

// On success the result is empty; on refusal it holds one error and the list is unchanged.
Notices ObjectList::AddObject(int type) {
    switch (type) {
        case OBJECT_DONKEY_KONG: olist.push_back(new CDonkeyKong()); return {};
        case OBJECT_NULL:
            return {error_notice("Cannot add instance of NULL object:\nNULL objects are not implemented.\n"
                                 "Their use is currently undetermined.\n\nReserved ID 0x0000",
                                 "Object Sub-Engine Error")};
        default:
            return {error_notice("Could not add instance of object:\nAn invalid object type was specified.\n\n"
                                 "Invalid ID 0x" + int2hexstr(type, 4),
                                 "Object Sub-Engine Error")};
    }
}

// Later objects are drawn over earlier ones.
void ObjectList::Objects_Draw(int xpos, int ypos, BITMAP* drawbmp) {
    for (size_t i = 0; i < olist.size(); ++i) olist[i]->Draw(xpos, ypos, drawbmp);
}

void ObjectList::Objects_DrawFigures(int xpos, int ypos, BITMAP* drawbmp) {
    for (CObject* o : olist) o->DrawFigure(xpos, ypos, drawbmp);
}

// Indexing with a fresh size check keeps the loop valid if a Process call appends to olist; the
// new object then runs in the same tick. The active and exists flags are not consulted.
void ObjectList::Objects_Proc() {
    for (size_t i = 0; i < olist.size(); ++i) olist[i]->Process();
}
