// Window-system layer: the small set of window, menu, dialog, message-box and
// process services the engine relies on, under the names the engine uses.
// Two backends implement it: GTK 3 (the real window) and a headless one that
// records what it is asked to do, for tests. The engine talks only to the free
// functions below; a backend is installed once at program start.
#pragma once

#include "platform/scaled_picture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct WindowRec;
struct MenuRec;
typedef WindowRec* HWND;
typedef MenuRec* HMENU;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

// A queued window message.
struct MSG {
    HWND hwnd = nullptr;
    unsigned message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

enum : unsigned {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_APP = 0x8000,  // first message number free for the program's own use
};

// Message box style: one button set plus one icon.
enum : unsigned {
    MB_OK = 0x00,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_BUTTONMASK = 0x0F,
    MB_ICONMASK = 0xF0,
};
// Aliases under the names the engine's callers use.
enum : unsigned {
    MB_ICONSTOP = MB_ICONERROR,
    MB_ICONEXCLAMATION = MB_ICONWARNING,
    MB_ICONASTERISK = MB_ICONINFORMATION,
};

// Buttons a box or dialog returns.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Menu item state flags (items are always addressed by command id).
enum : unsigned {
    MF_ENABLED = 0x0,
    MF_UNCHECKED = 0x0,
    MF_GRAYED = 0x1,
    MF_CHECKED = 0x8,
};

// Menu bar description: the engine builds its bar from this.
struct MenuItemDesc {
    int id = 0;                       // command id; 0 for a separator or a sub-menu
    std::string label;                // with '&' before the mnemonic
    bool checked = false;
    bool greyed = false;
    bool separator = false;
    std::vector<MenuItemDesc> items;  // non-empty: this entry opens a sub-menu
    // How a check mark shows: not at all (a plain command), as a tick (an
    // option), or as a radio mark (one choice of a group).
    enum class Mark { Plain, Tick, Radio } mark = Mark::Plain;
};

// How the main window is placed on screen.
enum class WindowStyle { Windowed, Popup };
struct WindowPlacement {
    WindowStyle style = WindowStyle::Windowed;
    int x = 0, y = 0;   // outer position
    int w = 0, h = 0;   // outer size (frame, caption and menu included when windowed)
    bool topmost = false;
};

// System metrics read once at program start.
enum SystemMetric {
    SM_CXVIRTUALSCREEN,
    SM_CYVIRTUALSCREEN,
    SM_CXFIXEDFRAME,
    SM_CYFIXEDFRAME,
    SM_CYCAPTION,
    SM_CYMENU,
};

// Process priority levels of the Engine menu, lowest to highest.
enum class ProcessPriority { Idle, BelowNormal, Normal, AboveNormal, High, RealTime };

typedef LRESULT (*WNDPROC)(HWND, unsigned, WPARAM, LPARAM);
typedef intptr_t (*DLGPROC)(HWND, unsigned, WPARAM, LPARAM);

// What a dialog shows: the engine describes its three help dialogs with this.
struct DialogDesc {
    int id = 0;
    std::string caption;
    std::string group;            // group box title
    std::string text;             // first text (centred when `centred`)
    std::string text2;            // optional second column (left-aligned)
    bool centred = true;
};

// A modal dialog that lists rows in columns and lets the user choose one.
struct ListDialogDesc {
    std::string caption;
    std::string prompt;                         // a line above the list
    std::vector<std::string> columns;           // column titles
    std::vector<std::vector<std::string>> rows; // one cell per column
    int selected = 0;                           // the row chosen at first
    std::string choose_label = "_OK";           // the button that chooses
    // Per row, a PNG picture shown before its cells ("" or missing: none).
    std::vector<std::string> images;
    // An entry above the list: what is typed keeps only the rows with a
    // cell that holds it (any case); the arrows, Return and Esc still work
    // the list.
    bool filter = false;
};

// A modal dialog that lists rows (an action and its key) and gives a row a
// new key: activating a row (Return, a double click) makes the dialog wait
// for the next key, which it hands to `on_key` (Esc leaves the row as it
// was); its Reset button calls `on_reset`. Both run on the window thread and
// return the line shown under the list (why a key was refused, or what was
// bound); the rows are then shown again from `rows`.
struct KeyDialogDesc {
    std::string caption;
    std::string prompt;                // a line above the list
    std::vector<std::string> columns;  // column titles
    std::function<std::vector<std::vector<std::string>>()> rows;
    std::string notes;                 // text below the list
    std::function<std::string(int row, int allegro_key, bool shift)> on_key;
    std::function<std::string()> on_reset;
};

// Open-file dialog request.
struct OpenFileRequest {
    std::string title;
    std::string filter_name;     // e.g. "SNES ROM image (*.smc)"
    std::string filter_pattern;  // e.g. "*.smc"
};

// The backend interface. Every call may come from the window thread; those
// marked "any thread" may also come from the engine thread.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // any thread: modal box; returns IDOK, IDYES or IDNO.
    virtual int message_box(HWND owner, const std::string& text, const std::string& caption,
                            unsigned style) = 0;

    virtual HWND create_window(const std::string& title, const WindowPlacement& place,
                               const std::vector<MenuItemDesc>& menubar, WNDPROC proc) = 0;
    virtual void destroy_window(HWND) = 0;
    virtual void show_window(HWND) = 0;

    // any thread: queue a message; never waits.
    virtual bool post_message(HWND, unsigned msg, WPARAM, LPARAM) = 0;
    // window thread: wait for the next message; false on WM_QUIT.
    virtual bool get_message(MSG* msg) = 0;
    virtual LRESULT dispatch_message(const MSG* msg) = 0;
    virtual void post_quit_message(int code) = 0;
    // any thread: wake a window thread blocked in get_message.
    virtual void wake() = 0;

    virtual HMENU get_menu(HWND) = 0;
    virtual HMENU get_sub_menu(HMENU, int pos) = 0;
    // any thread.
    virtual void check_menu_item(HMENU, int id, unsigned flags) = 0;
    virtual void enable_menu_item(HMENU, int id, unsigned flags) = 0;
    virtual void set_menu(HWND, HMENU menu_or_null) = 0;

    virtual void place_window(HWND, const WindowPlacement&) = 0;
    // any thread.
    virtual void set_window_title(HWND, const std::string& title) = 0;
    virtual void bring_to_top(HWND) = 0;

    // window thread: modal dialog; returns the id that closed it, -1 on failure.
    virtual int dialog_box(const DialogDesc&, HWND owner, DLGPROC proc) = 0;
    // window thread: modal list dialog; returns the chosen row, -1 when
    // cancelled or when it cannot be shown.
    virtual int list_dialog_box(const ListDialogDesc&, HWND owner) = 0;
    // window thread: modal key dialog; IDOK when closed, -1 when it cannot be
    // shown.
    virtual int key_dialog_box(const KeyDialogDesc&, HWND owner) = 0;
    // any thread: modal open-file dialog; false when cancelled.
    virtual bool get_open_file_name(HWND owner, const OpenFileRequest&, std::string* path) = 0;

    virtual int get_system_metric(SystemMetric) = 0;
    // monitor refresh rate in Hz, 0 when unknown.
    virtual int get_refresh_rate() = 0;
    virtual bool get_cursor_pos(int* x, int* y) = 0;
    virtual void set_cursor_pos(int x, int y) = 0;
    // false when the system refused the change.
    virtual bool set_process_priority(ProcessPriority) = 0;
    // The priority level the process really has now.
    virtual ProcessPriority process_priority() = 0;

    // any thread: show a finished page (32-bit pixels, 0x00RRGGBB) 1:1 in the
    // window's drawing area.
    virtual void present(const uint32_t* pixels, int w, int h, int pitch_bytes) = 0;
    // any thread: as present, for a page that differs from the one presented
    // before only in the rows listed, as [first, end) pairs; a backend may
    // copy only those.
    virtual void present_rows(const uint32_t* pixels, int w, int h, int pitch_bytes,
                              const std::vector<std::pair<int, int>>& rows) {
        (void)rows;
        present(pixels, w, h, pitch_bytes);
    }
    // any thread: as present_rows (or present, with no rows), for a page that
    // shows `picture` scaled: its rows with an entry of picture.rows other
    // than -1 show that picture row, scaled, in columns [picture.x0,
    // picture.x1), which the page need not hold; the backend scales it there
    // itself.
    virtual void present_page(const uint32_t* pixels, int w, int h, int pitch_bytes,
                              const std::vector<std::pair<int, int>>* rows, const ScaledPicture& picture) = 0;
};

// Install a backend (the layer takes ownership); returns the previous one's
// ownership to the caller's discretion by deleting it.
void set_window_system(WindowSystem* ws);
WindowSystem* window_system();

// Engine-facing calls, in the names the engine uses.
int MessageBox(HWND owner, const char* text, const char* caption, unsigned style);
bool PostMessage(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);
bool GetMessage(MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int code);
bool DestroyWindow(HWND hwnd);
HMENU GetMenu(HWND hwnd);
HMENU GetSubMenu(HMENU menu, int pos);
void CheckMenuItem(HMENU menu, int id, unsigned flags);
void EnableMenuItem(HMENU menu, int id, unsigned flags);
void SetMenu(HWND hwnd, HMENU menu);
void SetWindowText(HWND hwnd, const std::string& text);
int GetSystemMetrics(SystemMetric metric);
