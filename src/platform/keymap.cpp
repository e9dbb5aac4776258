/*
 * Translates between X11 key events, X key names and Allegro key codes. An event is looked up by
 * hardware keycode first and by key symbol if that finds nothing, while names are converted in
 * both directions without the keycode table. Symbol and name lookups share one table of named keys
 * and compute letters and digits from their ranges. Both tables are constant, and 0 or an empty
 * name means that no key matched.
 */
#include "platform/keymap.h"

#include <allegro.h>
#include <X11/keysym.h>

#include <cctype>
#include <map>

namespace {

// Goes by the key's position, so the layout in use does not matter: keycode 24 gives KEY_Q even
// where that key types an "a".
int by_keycode(unsigned code) {
    // Built once, on the first call, and only read afterwards.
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

// Each Allegro key the engine knows, its X key symbol and its X key name;
// the first entry of a key gives its name, later ones other names of it.
struct KeySym {
    int key;
    unsigned long sym;
    const char* name;
};
// Letters and digits have no entries here because the lookups work them out before searching. A
// new alias must go after the key's main entry, or x_key_name starts returning the alias.
const KeySym g_named_keys[] = {
    {KEY_ESC, XK_Escape, "Escape"},       {KEY_MENU, XK_Menu, "Menu"},
    {KEY_LCONTROL, XK_Control_L, "Control_L"}, {KEY_RCONTROL, XK_Control_R, "Control_R"},
    {KEY_ALT, XK_Alt_L, "Alt_L"},         {KEY_ALTGR, XK_Alt_R, "Alt_R"},
    {KEY_ALTGR, XK_ISO_Level3_Shift, "ISO_Level3_Shift"},
    {KEY_PGUP, XK_Page_Up, "Page_Up"},    {KEY_PGUP, XK_Prior, "Prior"},
    {KEY_PGDN, XK_Page_Down, "Page_Down"}, {KEY_PGDN, XK_Next, "Next"},
    {KEY_LEFT, XK_Left, "Left"},          {KEY_RIGHT, XK_Right, "Right"},
    {KEY_UP, XK_Up, "Up"},                {KEY_DOWN, XK_Down, "Down"},
    {KEY_ENTER, XK_Return, "Return"},     {KEY_SPACE, XK_space, "space"},
    {KEY_LSHIFT, XK_Shift_L, "Shift_L"},  {KEY_RSHIFT, XK_Shift_R, "Shift_R"},
    {KEY_TAB, XK_Tab, "Tab"},             {KEY_BACKSPACE, XK_BackSpace, "BackSpace"},
    {KEY_HOME, XK_Home, "Home"},          {KEY_END, XK_End, "End"},
    {KEY_INSERT, XK_Insert, "Insert"},    {KEY_DEL, XK_Delete, "Delete"},
    {KEY_LWIN, XK_Super_L, "Super_L"},    {KEY_RWIN, XK_Super_R, "Super_R"},
    {KEY_F1, XK_F1, "F1"},   {KEY_F2, XK_F2, "F2"},   {KEY_F3, XK_F3, "F3"},   {KEY_F4, XK_F4, "F4"},
    {KEY_F5, XK_F5, "F5"},   {KEY_F6, XK_F6, "F6"},   {KEY_F7, XK_F7, "F7"},   {KEY_F8, XK_F8, "F8"},
    {KEY_F9, XK_F9, "F9"},   {KEY_F10, XK_F10, "F10"}, {KEY_F11, XK_F11, "F11"}, {KEY_F12, XK_F12, "F12"},
};

int by_keysym(unsigned long ks) {
    // Shift and Caps Lock change the symbol, so both cases map to the same key: XK_c and XK_C each
    // lie 2 past the start of their range and give KEY_A + 2, which is KEY_C.
    if (ks >= XK_a && ks <= XK_z) return KEY_A + int(ks - XK_a);
    if (ks >= XK_A && ks <= XK_Z) return KEY_A + int(ks - XK_A);
    if (ks >= XK_0 && ks <= XK_9) return KEY_0 + int(ks - XK_0);
    for (const KeySym& k : g_named_keys)
        if (k.sym == ks) return k.key;
    return 0;
}

std::string lower(std::string s) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
    // behaviour is undefined.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int allegro_key_for_x11(unsigned keycode, unsigned long keysym) {
    const int k = by_keycode(keycode);
    // 0 can serve as "not found" because Allegro's key codes start at 1.
    return k ? k : by_keysym(keysym);
}

std::string x_key_name(int allegro_key) {
    if (allegro_key >= KEY_A && allegro_key <= KEY_Z) return std::string(1, char('a' + (allegro_key - KEY_A)));
    if (allegro_key >= KEY_0 && allegro_key <= KEY_9) return std::string(1, char('0' + (allegro_key - KEY_0)));
    // The first match wins, so KEY_PGUP gives "Page_Up" and not "Prior".
    for (const KeySym& k : g_named_keys)
        if (k.key == allegro_key) return k.name;
    return "";
}

int allegro_key_for_name(const std::string& name) {
    const std::string wanted = lower(name);
    // The size test keeps longer names such as "end" from being taken for the letter they begin
    // with.
    if (wanted.size() == 1 && wanted[0] >= 'a' && wanted[0] <= 'z') return KEY_A + (wanted[0] - 'a');
    if (wanted.size() == 1 && wanted[0] >= '0' && wanted[0] <= '9') return KEY_0 + (wanted[0] - '0');
    // Aliases are accepted too: "prior" and "page_up" both give KEY_PGUP, so a name may come back
    // from x_key_name spelled differently.
    for (const KeySym& k : g_named_keys)
        if (lower(k.name) == wanted) return k.key;
    return 0;
}
