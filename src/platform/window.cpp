// Dispatch of the engine-facing window calls to the installed backend.
#include "platform/window.h"

#include "platform/window_headless.h"


namespace {
// Never destroyed at exit: an engine thread that ends the program with exit()
// may still be using it while static objects are torn down.
WindowSystem* g_backend = nullptr;
}

void set_window_system(WindowSystem* ws) {
    WindowSystem* old = g_backend;
    g_backend = ws;
    delete old;
}

WindowSystem* window_system() {
    // Without an explicit choice the layer behaves headlessly: no display, boxes
    // answered with their default button.
    if (!g_backend) g_backend = new HeadlessWindowSystem();
    return g_backend;
}

int MessageBox(HWND owner, const char* text, const char* caption, unsigned style) {
    return window_system()->message_box(owner, text ? text : "", caption ? caption : "", style);
}
bool PostMessage(HWND hwnd, unsigned msg, WPARAM w, LPARAM l) {
    return window_system()->post_message(hwnd, msg, w, l);
}
bool GetMessage(MSG* msg) { return window_system()->get_message(msg); }
LRESULT DispatchMessage(const MSG* msg) { return window_system()->dispatch_message(msg); }
void PostQuitMessage(int code) { window_system()->post_quit_message(code); }
bool DestroyWindow(HWND hwnd) {
    window_system()->destroy_window(hwnd);
    return true;
}
HMENU GetMenu(HWND hwnd) { return window_system()->get_menu(hwnd); }
HMENU GetSubMenu(HMENU menu, int pos) { return window_system()->get_sub_menu(menu, pos); }
void CheckMenuItem(HMENU menu, int id, unsigned flags) {
    window_system()->check_menu_item(menu, id, flags);
}
void EnableMenuItem(HMENU menu, int id, unsigned flags) {
    window_system()->enable_menu_item(menu, id, flags);
}
void SetMenu(HWND hwnd, HMENU menu) { window_system()->set_menu(hwnd, menu); }
void SetWindowText(HWND hwnd, const std::string& text) { window_system()->set_window_title(hwnd, text); }
int GetSystemMetrics(SystemMetric metric) { return window_system()->get_system_metric(metric); }
