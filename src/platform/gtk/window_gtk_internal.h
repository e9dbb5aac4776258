// The GTK backend's class, shared by its units: window_gtk.cpp (window,
// menu, input, message queue, requests from other threads), gtk_dialogs.cpp
// (message boxes, dialogs, file chooser) and gtk_paint.cpp (pages on screen).
#pragma once

#include "platform/window.h"

#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vantor_gtk {

class GtkWindowSystem : public WindowSystem {
public:
    GtkWindowSystem();
    ~GtkWindowSystem() override;

    int message_box(HWND owner, const std::string& text, const std::string& caption,
                    unsigned style) override;
    HWND create_window(const std::string& title, const WindowPlacement& place,
                       const std::vector<MenuItemDesc>& menubar, WNDPROC proc) override;
    void destroy_window(HWND) override;
    void show_window(HWND) override;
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
    void bring_to_top(HWND) override;
    void set_window_title(HWND, const std::string& title) override;
    int dialog_box(const DialogDesc&, HWND owner, DLGPROC proc) override;
    int list_dialog_box(const ListDialogDesc&, HWND owner) override;
    int key_dialog_box(const KeyDialogDesc&, HWND owner) override;
    bool get_open_file_name(HWND owner, const OpenFileRequest&, std::string* path) override;
    int get_system_metric(SystemMetric) override;
    int get_refresh_rate() override;
    bool get_cursor_pos(int* x, int* y) override;
    void set_cursor_pos(int x, int y) override;
    bool set_process_priority(ProcessPriority p) override;
    ProcessPriority process_priority() override;
    void present(const uint32_t* pixels, int w, int h, int pitch_bytes) override;
    void present_rows(const uint32_t* pixels, int w, int h, int pitch_bytes,
                      const std::vector<std::pair<int, int>>& rows) override;
    void present_page(const uint32_t* pixels, int w, int h, int pitch_bytes,
                      const std::vector<std::pair<int, int>>* rows, const ScaledPicture& picture) override;

    void shutdown();

private:
    struct Call {
        std::function<void()> fn;
        bool done = false;
    };

    // Runs `fn` on the window thread and waits for it; false (and `fn` not
    // run) when the window thread no longer serves requests.
    bool run_on_ui(const std::function<void()>& fn);
    static gboolean serve_calls(gpointer self);
    bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

    int run_box(HWND owner, const std::string& text, const std::string& caption, unsigned style);
    void add_items(GtkWidget* shell, const std::vector<MenuItemDesc>& items);
    void set_item_checked(int id, bool on);
    void apply_placement(const WindowPlacement& p);

    static void on_item_activate(GtkMenuItem* item, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void filter_event(GdkEvent* ev, gpointer self);
    static gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion* ev, gpointer self);
    static void on_area_realize(GtkWidget* area, gpointer self);
    static void on_area_unrealize(GtkWidget* area, gpointer self);
    static void on_grab_notify(GtkWidget*, gboolean, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean queue_redraw(gpointer self);

    std::thread::id ui_thread_;

    // Message queue.
    std::mutex qmu_;
    std::deque<MSG> queue_;
    bool woken_ = false;

    // Requests from other threads.
    std::mutex cmu_;
    std::condition_variable ccv_;
    std::deque<Call*> calls_;
    bool ui_gone_ = false;
    bool serve_scheduled_ = false;

    // Widgets (window thread only).
    GtkWidget* window_ = nullptr;
    GtkWidget* menubar_ = nullptr;
    GtkWidget* area_ = nullptr;
    std::map<int, GtkWidget*> items_;
    std::map<int, bool> checked_;
    bool programmatic_ = false;
    // Boxes and dialogs being run; closing the main window answers them.
    std::vector<GtkWidget*> open_modals_;
    int run_modal(GtkWidget* d);
    WNDPROC proc_ = nullptr;
    int menu_height_ = 0;

    // The shown page, copied (window-sized) by the engine thread: into a
    // shared-memory image that the X server copies from directly, or, where
    // the server offers none, into `frame_` for cairo. The image is put
    // through a connection of our own to the drawing area's X window, by the
    // engine thread as it copies a page and by the window thread when the
    // area is exposed, one at a time (`fmu_`).
    bool setup_shm();
    void release_shm();
    // The X window the image is put to (0: none, while the area has none).
    void set_put_window(::Window xid);
    // Puts the rows of the image that changed since the last put (all of
    // them, and black around them, when `whole`: an expose).
    bool paint_shm(GtkWidget* w, bool whole);
    // Copies the page's visible part, or only `rows` of it when the last
    // copy had the same size, scaling `picture` where the page shows it; rows that hold what the copy holds already are
    // left out, and the others put (or noted for the window thread's put).
    void copy_page(const uint32_t* pixels, int w, int h, int pitch, const std::vector<std::pair<int, int>>* rows,
                   const ScaledPicture* picture = nullptr);
    RowScaler scaler_;
    std::vector<uint32_t> row_;
    std::mutex fmu_;
    std::vector<uint32_t> frame_;
    int frame_w_ = 0, frame_h_ = 0;
    void add_put_row(int y);
    // Puts the noted bands and sends them to the server, without waiting.
    void put_noted_rows();
    // About this much of the image is copied before its rows are put: small
    // enough that the server's copy runs beside ours, large enough that the
    // puts' requests cost little.
    static constexpr size_t PUT_BAND_BYTES = 256u << 10;
    std::vector<std::pair<int, int>> put_rows_;  // [first, end) bands not yet put
    bool put_all_ = false;                       // the whole image is to be put
    XImage* shm_img_ = nullptr;
    XShmSegmentInfo shm_info_{};
    Display* put_dpy_ = nullptr;
    ::Window put_xid_ = 0;
    GC put_gc_ = nullptr;
    std::atomic<int> area_w_{0}, area_h_{0};
    std::atomic<bool> redraw_pending_{false};

public:
    std::atomic<unsigned long> paints_{0};
    // Rows put to the server so far (all paints).
    std::atomic<unsigned long> put_rows_put_{0};
};

// A modal dialog kept above the main window (`parent`, may be null) with the
// caption and default size given.
GtkWidget* new_modal_dialog(const std::string& caption, GtkWindow* parent, int w, int h);
// A list view of text columns with the titles given, over a new store of as
// many string columns (in `*store`, owned by the view).
GtkWidget* new_list_view(const std::vector<std::string>& titles, GtkListStore** store);

}  // namespace vantor_gtk
