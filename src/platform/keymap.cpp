/*
 * Translates an X11 key event into an Allegro key number. The hardware keycode is looked up first,
 * so a key is normally known by its place on the keyboard; the key symbol is tried only when the
 * table has no entry for the code. Zero means neither lookup knew the key, and the GTK key handler
 * then reports nothing.
 */
#include "platform/keymap.h"

#include <allegro.h>
#include <X11/keysym.h>

#include <map>

namespace {

int by_keycode(unsigned code) {
    // The codes are those X uses on Linux with evdev, the kernel's key number plus 8: Escape is 1
    // there and 9 here. The table is built once, on the first call.
    static const std::map<unsigned, int> table = {
        {9, KEY_ESC},   {10, KEY_1},     {11, KEY_2},     {12, KEY_3},     {13, KEY_4},
        {14, KEY_5},    {15, KEY_6},     {16, KEY_7},     {17, KEY_8},     {18, KEY_9},
        {19, KEY_0},    {22, KEY_BACKSPACE}, {23, KEY_TAB}, {24, KEY_Q},   {25, KEY_W},
        {26, KEY_E},    {27, KEY_R},     {28, KEY_T},     {29, KEY_Y},     {30, KEY_U},
        {31, KEY_I},    {32, KEY_O},     {33, KEY_P},     {36, KEY_ENTER}, {37, KEY_LCONTROL},
        {38, KEY_A},    {39, KEY_S},     {40, KEY_D},     {41, KEY_F},     {42, KEY_G},
        {43, KEY_H},    {44, KEY_J},     {45, KEY_K},     {46, KEY_L},     {50, KEY_LSHIFT},
        {52, KEY_Z},    {53, KEY_X},     {54, KEY_C},     {55, KEY_V},     {56, KEY_B},
        {57, KEY_N},    {58, KEY_M},     {62, KEY_RSHIFT}, {64, KEY_ALT},  {65, KEY_SPACE},
        {67, KEY_F1},   {68, KEY_F2},    {69, KEY_F3},    {70, KEY_F4},    {71, KEY_F5},
        {72, KEY_F6},   {73, KEY_F7},    {74, KEY_F8},    {75, KEY_F9},    {76, KEY_F10},
        {95, KEY_F11},  {96, KEY_F12},   {105, KEY_RCONTROL}, {108, KEY_ALTGR},
        {110, KEY_HOME}, {111, KEY_UP},  {112, KEY_PGUP}, {113, KEY_LEFT}, {114, KEY_RIGHT},
        {115, KEY_END}, {116, KEY_DOWN}, {117, KEY_PGDN}, {118, KEY_INSERT}, {119, KEY_DEL},
        {133, KEY_LWIN}, {134, KEY_RWIN}, {135, KEY_MENU},
    };
    auto it = table.find(code);
    return it == table.end() ? 0 : it->second;
}

int by_keysym(unsigned long ks) {
    // Relies on Allegro numbering its letters and digits consecutively: XK_c is XK_a + 2 and gives
    // KEY_A + 2, which is KEY_C. Capitals, sent with Shift or Caps Lock, map to the same keys.
    if (ks >= XK_a && ks <= XK_z) return KEY_A + int(ks - XK_a);
    if (ks >= XK_A && ks <= XK_Z) return KEY_A + int(ks - XK_A);
    if (ks >= XK_0 && ks <= XK_9) return KEY_0 + int(ks - XK_0);
    switch (ks) {
        case XK_Escape: return KEY_ESC;
        case XK_Menu: return KEY_MENU;
        case XK_Control_L: return KEY_LCONTROL;
        case XK_Control_R: return KEY_RCONTROL;
        case XK_Alt_L: return KEY_ALT;
        case XK_Alt_R:
        // Many layouts send this symbol for the right Alt key.
        case XK_ISO_Level3_Shift: return KEY_ALTGR;
        case XK_Page_Up: return KEY_PGUP;
        case XK_Page_Down: return KEY_PGDN;
        case XK_Left: return KEY_LEFT;
        case XK_Right: return KEY_RIGHT;
        case XK_Up: return KEY_UP;
        case XK_Down: return KEY_DOWN;
        case XK_Return: return KEY_ENTER;
        case XK_space: return KEY_SPACE;
        case XK_Shift_L: return KEY_LSHIFT;
        case XK_Shift_R: return KEY_RSHIFT;
        default: return 0;
    }
}

}  // namespace

int allegro_key_for_x11(unsigned keycode, unsigned long keysym) {
    const int k = by_keycode(keycode);
    // Position wins over label: on a French keyboard the key marked A has code 24 and gives KEY_Q.
    return k ? k : by_keysym(keysym);
}
