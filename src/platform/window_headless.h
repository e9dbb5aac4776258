// Headless backend of the window-system layer: no display. Everything it is
// asked to do is recorded so that tests can look at it, and modal boxes and
// dialogs are answered from queues that a test fills.
#pragma once

#include "platform/window.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

struct RecordedBox {
    HWND owner;
    std::string text;
    std::string caption;
    unsigned style;
    unsigned icon() const { return style & MB_ICONMASK; }
    unsigned buttons() const { return style & MB_BUTTONMASK; }
};

struct MenuItemState {
    bool checked = false;
    bool greyed = false;
    std::string label;
};

class HeadlessWindowSystem : public WindowSystem {
public:
    HeadlessWindowSystem();

    int message_box(HWND owner, const std::string& text, const std::string& caption,
                    unsigned style) override;
    HWND create_window(const std::string& title, const WindowPlacement& place,
                       const std::vector<MenuItemDesc>& menubar, WNDPROC proc) override;
    void destroy_window(HWND) override;
    void show_window(HWND) override {}
    bool post_message(HWND, unsigned msg, WPARAM, LPARAM) override;
    bool get_message(MSG* msg) override;
    LRESULT dispatch_message(const MSG* msg) override;
    void post_quit_message(int code) override;
    void wake() override;
    HMENU get_menu(HWND) override;
    HMENU get_sub_menu(HMENU, int pos) override;
    void check_menu_item(HMENU, int id, unsigned flags) override;
    void enable_menu_item(HMENU, int id, unsigned flags) override;
    void set_menu(HWND, HMENU menu_or_null) override;
    void place_window(HWND, const WindowPlacement&) override;
    void bring_to_top(HWND) override {}
    int dialog_box(const DialogDesc&, HWND owner, DLGPROC proc) override;
    int list_dialog_box(const ListDialogDesc&, HWND owner) override;
    int key_dialog_box(const KeyDialogDesc&, HWND owner) override;
    void set_window_title(HWND, const std::string& title) override;
    bool get_open_file_name(HWND owner, const OpenFileRequest&, std::string* path) override;
    int get_system_metric(SystemMetric) override;
    int get_refresh_rate() override { return refresh_rate; }
    bool get_cursor_pos(int* x, int* y) override;
    void set_cursor_pos(int x, int y) override;
    bool set_process_priority(ProcessPriority) override;
    // The level last set and not refused (Normal at first).
    ProcessPriority process_priority() override;
    void present(const uint32_t* pixels, int w, int h, int pitch_bytes) override;
    void present_rows(const uint32_t* pixels, int w, int h, int pitch_bytes,
                      const std::vector<std::pair<int, int>>& rows) override;
    void present_page(const uint32_t* pixels, int w, int h, int pitch_bytes,
                      const std::vector<std::pair<int, int>>* rows, const ScaledPicture& picture) override;

    // --- test side -------------------------------------------------------
    // Answers for the coming boxes, in order; with none queued a box answers
    // IDOK (OK box) or IDYES (Yes/No box).
    void queue_answer(int button);
    std::vector<RecordedBox> boxes() const;
    void clear_boxes();
    // Non-blocking: take the next queued message, false when none.
    bool peek_message(MSG* msg);

    MenuItemState item(int id) const;
    bool menu_attached() const;
    WindowPlacement placement() const;
    std::vector<DialogDesc> dialogs() const;
    // List dialogs: the answers for the coming ones (a row, or -1 to cancel;
    // with none queued a list dialog is cancelled), and those shown.
    void queue_list_answer(int row);
    std::vector<ListDialogDesc> list_dialogs() const;
    // Key dialogs: what the user does in the coming one, in order (a key
    // pressed for a row, or Reset), then it is closed; what each step showed
    // under the list, and the rows as they were shown last.
    struct KeyDialogStep {
        int row = -1;  // -1: the Reset button
        int key = 0;
        bool shift = false;
    };
    void queue_key_dialog_steps(std::vector<KeyDialogStep> steps);
    struct ShownKeyDialog {
        KeyDialogDesc desc;
        std::vector<std::string> statuses;
        std::vector<std::vector<std::string>> rows;
    };
    std::vector<ShownKeyDialog> key_dialogs() const;
    // The main window's title as last set (also from the engine thread).
    std::string title() const;
    std::vector<ProcessPriority> priorities() const;

    // Settings a test may change before use.
    std::map<SystemMetric, int> metrics;
    int refresh_rate = 60;
    bool dialogs_fail = false;
    bool priority_refused = false;
    bool file_dialog_ok = false;
    std::string file_dialog_path;
    std::string window_title;
    int frames_presented = 0;
    std::vector<uint32_t> last_frame;  // the last presented page, packed
    // What a screen that takes only the rows said to have changed shows, each
    // from the row said to hold its pixels.
    std::vector<uint32_t> screen;
    int last_frame_w = 0, last_frame_h = 0;
    // The rows the last presented page was said to differ in; not known
    // for a page presented whole.
    bool last_rows_known = false;
    std::vector<std::pair<int, int>> last_rows;

private:
    struct Menu;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<MSG> queue_;
    std::deque<int> answers_;
    std::vector<RecordedBox> boxes_;
    std::vector<DialogDesc> dialogs_;
    std::vector<ListDialogDesc> list_dialogs_;
    std::deque<int> list_answers_;
    std::vector<KeyDialogStep> key_steps_;
    std::vector<ShownKeyDialog> key_dialogs_;
    std::vector<ProcessPriority> priorities_;
    ProcessPriority priority_ = ProcessPriority::Normal;
    std::map<int, MenuItemState> items_;
    WindowPlacement placement_;
    WNDPROC proc_ = nullptr;
    bool attached_ = true;
    bool quit_ = false;
    int cursor_x_ = 0, cursor_y_ = 0;
    void add_items(const std::vector<MenuItemDesc>& items);
};
