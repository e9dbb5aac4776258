#include "platform/gtk/window_gtk.h"

#include "platform/allegro_linux.h"
#include "platform/keymap.h"
#include "platform/process_priority.h"

#include <allegro.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

MenuRec* const kMenuBar = reinterpret_cast<MenuRec*>(uintptr_t(0x100));
MenuRec* menu_at(int pos) { return reinterpret_cast<MenuRec*>(uintptr_t(0x101 + pos)); }

// "&Start" -> "_Start" (GTK's mnemonic marker), literal '_' doubled.
std::string gtk_label(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                r += '&';
                ++i;
            } else {
                r += '_';
            }
        } else if (s[i] == '_') {
            r += "__";
        } else {
            r += s[i];
        }
    }
    return r;
}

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
    HMENU get_menu(HWND) override { return kMenuBar; }
    HMENU get_sub_menu(HMENU, int pos) override { return menu_at(pos); }
    void check_menu_item(HMENU, int id, unsigned flags) override;
    void enable_menu_item(HMENU, int id, unsigned flags) override;
    void set_menu(HWND, HMENU menu_or_null) override;
    void place_window(HWND, const WindowPlacement&) override;
    void bring_to_top(HWND) override;
    int dialog_box(const DialogDesc&, HWND owner, DLGPROC proc) override;
    bool get_open_file_name(HWND owner, const OpenFileRequest&, std::string* path) override;
    int get_system_metric(SystemMetric) override;
    int get_refresh_rate() override;
    bool get_cursor_pos(int* x, int* y) override;
    void set_cursor_pos(int x, int y) override;
    bool set_process_priority(ProcessPriority p) override { return apply_process_priority(p); }
    void present(const uint32_t* pixels, int w, int h, int pitch_bytes) override;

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
    // the server offers none, into `frame_` for cairo.
    bool setup_shm();
    void release_shm();
    bool paint_shm(GtkWidget* w);
    std::mutex fmu_;
    std::vector<uint32_t> frame_;
    int frame_w_ = 0, frame_h_ = 0;
    XImage* shm_img_ = nullptr;
    XShmSegmentInfo shm_info_{};
    GC shm_gc_ = nullptr;
    std::atomic<int> area_w_{0}, area_h_{0};
    std::atomic<bool> redraw_pending_{false};

public:
    std::atomic<unsigned long> paints_{0};
};

GtkWindowSystem::GtkWindowSystem() : ui_thread_(std::this_thread::get_id()) {
    // The height of a one-line menu bar, measured on a bar like the real one.
    GtkWidget* off = gtk_offscreen_window_new();
    GtkWidget* bar = gtk_menu_bar_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_mnemonic("_Engine"));
    gtk_container_add(GTK_CONTAINER(off), bar);
    gtk_widget_show_all(off);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(bar, &minimum, &natural);
    menu_height_ = natural > 0 ? natural : 20;
    gtk_widget_destroy(off);
}

GtkWindowSystem::~GtkWindowSystem() { shutdown(); }

void GtkWindowSystem::shutdown() {
    std::lock_guard<std::mutex> lock(cmu_);
    ui_gone_ = true;
    // Requests still waiting are answered unserved.
    for (Call* c : calls_) c->done = true;
    calls_.clear();
    ccv_.notify_all();
}

bool GtkWindowSystem::run_on_ui(const std::function<void()>& fn) {
    if (on_ui_thread()) {
        fn();
        return true;
    }
    Call call;
    bool ran = false;
    call.fn = [&] {
        fn();
        ran = true;
    };
    std::unique_lock<std::mutex> lock(cmu_);
    if (ui_gone_) return false;
    calls_.push_back(&call);
    if (!serve_scheduled_) {
        serve_scheduled_ = true;
        g_idle_add_full(G_PRIORITY_HIGH_IDLE, serve_calls, this, nullptr);
    }
    ccv_.wait(lock, [&] { return call.done; });
    return ran;
}

gboolean GtkWindowSystem::serve_calls(gpointer p) {
    auto* self = static_cast<GtkWindowSystem*>(p);
    Call* c;
    {
        std::lock_guard<std::mutex> lock(self->cmu_);
        if (self->calls_.empty()) {
            self->serve_scheduled_ = false;
            return G_SOURCE_REMOVE;
        }
        c = self->calls_.front();
        self->calls_.pop_front();
        // A call may run a nested loop (a message box); the calls behind it
        // are served from there by their own idle source.
        if (self->calls_.empty())
            self->serve_scheduled_ = false;
        else
            g_idle_add_full(G_PRIORITY_HIGH_IDLE, serve_calls, self, nullptr);
    }
    c->fn();
    {
        std::lock_guard<std::mutex> lock(self->cmu_);
        c->done = true;
    }
    self->ccv_.notify_all();
    return G_SOURCE_REMOVE;
}

// --- message boxes -----------------------------------------------------------

int GtkWindowSystem::run_box(HWND owner, const std::string& text, const std::string& caption,
                             unsigned style) {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (style & MB_ICONMASK) {
        case MB_ICONERROR: type = GTK_MESSAGE_ERROR; break;
        case MB_ICONWARNING: type = GTK_MESSAGE_WARNING; break;
        case MB_ICONINFORMATION: type = GTK_MESSAGE_INFO; break;
        default: break;
    }
    const bool yesno = (style & MB_BUTTONMASK) == MB_YESNO;
    GtkWindow* parent = (owner && window_) ? GTK_WINDOW(window_) : nullptr;
    GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type,
                                          yesno ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                          text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), caption.c_str());
    if (!parent) gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
    const int r = run_modal(d);
    gtk_widget_destroy(d);
    platform_clear_keys();
    if (r == GTK_RESPONSE_YES) return IDYES;
    if (r == GTK_RESPONSE_NO) return IDNO;
    // Closed without an answer: a question counts as refused.
    return yesno && r != GTK_RESPONSE_OK ? IDNO : IDOK;
}

int GtkWindowSystem::run_modal(GtkWidget* d) {
    open_modals_.push_back(d);
    const int r = gtk_dialog_run(GTK_DIALOG(d));
    for (auto it = open_modals_.begin(); it != open_modals_.end(); ++it)
        if (*it == d) {
            open_modals_.erase(it);
            break;
        }
    return r;
}

int GtkWindowSystem::message_box(HWND owner, const std::string& text, const std::string& caption,
                                 unsigned style) {
    const bool yesno = (style & MB_BUTTONMASK) == MB_YESNO;
    int result = yesno ? IDNO : IDOK;
    run_on_ui([&] { result = run_box(owner, text, caption, style); });
    return result;
}

// --- the window ---------------------------------------------------------------

void GtkWindowSystem::add_items(GtkWidget* shell, const std::vector<MenuItemDesc>& items) {
    for (const MenuItemDesc& d : items) {
        GtkWidget* w;
        if (d.separator) {
            w = gtk_separator_menu_item_new();
        } else if (!d.items.empty()) {
            w = gtk_menu_item_new_with_mnemonic(gtk_label(d.label).c_str());
            GtkWidget* sub = gtk_menu_new();
            add_items(sub, d.items);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
        } else {
            w = gtk_check_menu_item_new_with_mnemonic(gtk_label(d.label).c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), d.checked);
            gtk_widget_set_sensitive(w, !d.greyed);
            g_object_set_data(G_OBJECT(w), "vantor-id", GINT_TO_POINTER(d.id));
            g_signal_connect(w, "activate", G_CALLBACK(on_item_activate), this);
            items_[d.id] = w;
            checked_[d.id] = d.checked;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
    }
}

HWND GtkWindowSystem::create_window(const std::string& title, const WindowPlacement& place,
                                    const std::vector<MenuItemDesc>& menubar, WNDPROC proc) {
    proc_ = proc;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_NORMAL);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menubar_ = gtk_menu_bar_new();
    add_items(menubar_, menubar);
    area_ = gtk_drawing_area_new();
    // The page is painted whole every time: no theme background under it,
    // and with shared memory straight into the window, not a GTK buffer.
    gtk_widget_set_app_paintable(area_, TRUE);
    if (setup_shm()) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_set_double_buffered(area_, FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK);
    gtk_box_pack_start(GTK_BOX(box), menubar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), area_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    // GTK drops the close request of a window while a modal box holds the
    // grab; the close box must work then too, so it is caught first.
    gdk_event_handler_set(filter_event, this, nullptr);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key), this);
    g_signal_connect(window_, "grab-notify", G_CALLBACK(on_grab_notify), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(area_, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(on_motion), this);

    gtk_widget_show_all(box);
    apply_placement(place);
    return reinterpret_cast<HWND>(this);
}

void GtkWindowSystem::destroy_window(HWND hwnd) {
    run_on_ui([&] {
        if (!window_) return;
        release_shm();
        GtkWidget* w = window_;
        window_ = menubar_ = area_ = nullptr;
        items_.clear();
        gtk_widget_destroy(w);
    });
    WNDPROC proc = proc_;
    proc_ = nullptr;
    if (proc) proc(hwnd, WM_DESTROY, 0, 0);
}

void GtkWindowSystem::show_window(HWND) {
    run_on_ui([&] {
        if (window_) gtk_widget_show(window_);
    });
}

void GtkWindowSystem::on_item_activate(GtkMenuItem* item, gpointer p) {
    auto* self = static_cast<GtkWindowSystem*>(p);
    if (self->programmatic_) return;
    const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "vantor-id"));
    // GTK has already flipped the check mark; the command decides it.
    self->set_item_checked(id, self->checked_[id]);
    self->post_message(reinterpret_cast<HWND>(self), WM_COMMAND, WPARAM(id), 0);
}

gboolean GtkWindowSystem::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
    auto* self = static_cast<GtkWindowSystem*>(p);
    self->post_message(reinterpret_cast<HWND>(self), WM_CLOSE, 0, 0);
    // A box or dialog being run is answered as closed (a question as No, the
    // file chooser as cancelled), so that the closing hand-shake cannot wait
    // for the user to answer it first.
    for (GtkWidget* d : self->open_modals_) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT);
    return TRUE;
}

void GtkWindowSystem::filter_event(GdkEvent* ev, gpointer p) {
    auto* self = static_cast<GtkWindowSystem*>(p);
    if (ev->type == GDK_DELETE && self->window_ &&
        ev->any.window == gtk_widget_get_window(self->window_)) {
        on_delete(self->window_, ev, self);
        return;
    }
    gtk_main_do_event(ev);
}

gboolean GtkWindowSystem::on_key(GtkWidget*, GdkEventKey* ev, gpointer) {
    // GDK key values are X11 key symbols.
    const int k = allegro_key_for_x11(ev->hardware_keycode, ev->keyval);
    if (k) platform_key_event(k, ev->type == GDK_KEY_PRESS);
    // Alt combinations, Alt itself and F10 go on to GTK so menus keep working.
    if ((ev->state & GDK_MOD1_MASK) || ev->keyval == GDK_KEY_F10 || k == KEY_ALT ||
        k == KEY_ALTGR)
        return FALSE;
    return TRUE;
}

gboolean GtkWindowSystem::on_motion(GtkWidget*, GdkEventMotion* ev, gpointer) {
    platform_mouse_event(int(ev->x), int(ev->y));
    return FALSE;
}

void GtkWindowSystem::on_grab_notify(GtkWidget*, gboolean, gpointer) { platform_clear_keys(); }

gboolean GtkWindowSystem::on_focus_out(GtkWidget*, GdkEvent*, gpointer) {
    platform_clear_keys();
    return FALSE;
}

// --- the message queue ----------------------------------------------------------

bool GtkWindowSystem::post_message(HWND hwnd, unsigned msg, WPARAM w, LPARAM l) {
    {
        std::lock_guard<std::mutex> lock(qmu_);
        queue_.push_back({hwnd, msg, w, l});
    }
    g_main_context_wakeup(nullptr);
    return true;
}

bool GtkWindowSystem::get_message(MSG* msg) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(qmu_);
            if (!queue_.empty()) {
                *msg = queue_.front();
                queue_.pop_front();
                return msg->message != WM_QUIT;
            }
            if (woken_) {
                woken_ = false;
                *msg = MSG{};
                return true;
            }
        }
        g_main_context_iteration(nullptr, TRUE);
    }
}

LRESULT GtkWindowSystem::dispatch_message(const MSG* msg) {
    if (!proc_ || msg->message == WM_NULL) return 0;
    return proc_(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void GtkWindowSystem::post_quit_message(int code) { post_message(nullptr, WM_QUIT, WPARAM(code), 0); }

void GtkWindowSystem::wake() {
    {
        std::lock_guard<std::mutex> lock(qmu_);
        woken_ = true;
    }
    g_main_context_wakeup(nullptr);
}

// --- menu items and the bar --------------------------------------------------------

void GtkWindowSystem::set_item_checked(int id, bool on) {
    auto it = items_.find(id);
    if (it == items_.end()) return;
    checked_[id] = on;
    programmatic_ = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), on);
    programmatic_ = false;
}

void GtkWindowSystem::check_menu_item(HMENU, int id, unsigned flags) {
    run_on_ui([&] { set_item_checked(id, (flags & MF_CHECKED) != 0); });
}

void GtkWindowSystem::enable_menu_item(HMENU, int id, unsigned flags) {
    run_on_ui([&] {
        auto it = items_.find(id);
        if (it != items_.end()) gtk_widget_set_sensitive(it->second, (flags & MF_GRAYED) == 0);
    });
}

void GtkWindowSystem::set_menu(HWND, HMENU menu) {
    run_on_ui([&] {
        if (!menubar_) return;
        if (menu)
            gtk_widget_show(menubar_);
        else
            gtk_widget_hide(menubar_);
    });
}

void GtkWindowSystem::apply_placement(const WindowPlacement& p) {
    if (!window_) return;
    GtkWindow* win = GTK_WINDOW(window_);
    if (p.style == WindowStyle::Windowed) {
        // The window manager draws the frame and caption around our window, so
        // the size asked for is the client area plus the menu bar.
        gtk_window_set_keep_above(win, FALSE);
        gtk_window_set_decorated(win, TRUE);
        gtk_widget_set_size_request(window_, -1, -1);
        gtk_widget_set_size_request(area_, p.w, p.h - menu_height_ > 1 ? p.h - menu_height_ : 1);
        gtk_window_set_resizable(win, FALSE);
        gtk_window_resize(win, 1, 1);
        gtk_window_move(win, p.x, p.y);
    } else {
        // Borderless, on top, over the whole virtual screen; the drawing area
        // takes what the menu bar leaves.
        gtk_window_set_decorated(win, FALSE);
        gtk_widget_set_size_request(area_, 1, 1);
        gtk_widget_set_size_request(window_, p.w, p.h);
        gtk_window_set_resizable(win, FALSE);
        gtk_window_move(win, p.x, p.y);
        gtk_window_resize(win, p.w, p.h);
        gtk_window_set_keep_above(win, p.topmost);
    }
}

void GtkWindowSystem::place_window(HWND, const WindowPlacement& p) {
    run_on_ui([&] { apply_placement(p); });
}

void GtkWindowSystem::bring_to_top(HWND) {
    run_on_ui([&] {
        if (window_) gtk_window_present(GTK_WINDOW(window_));
    });
}

// --- dialogs --------------------------------------------------------------------------

int GtkWindowSystem::dialog_box(const DialogDesc& desc, HWND owner, DLGPROC proc) {
    int result = -1;
    run_on_ui([&] {
        GtkWindow* parent = (owner && window_) ? GTK_WINDOW(window_) : nullptr;
        GtkWidget* d = gtk_dialog_new();
        gtk_window_set_title(GTK_WINDOW(d), desc.caption.c_str());
        if (parent) gtk_window_set_transient_for(GTK_WINDOW(d), parent);
        gtk_window_set_modal(GTK_WINDOW(d), TRUE);
        gtk_window_set_resizable(GTK_WINDOW(d), FALSE);
        gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);

        GtkWidget* frame = gtk_frame_new(desc.group.c_str());
        gtk_container_set_border_width(GTK_CONTAINER(frame), 10);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
        gtk_container_set_border_width(GTK_CONTAINER(row), 12);
        GtkWidget* l1 = gtk_label_new(desc.text.c_str());
        gtk_label_set_justify(GTK_LABEL(l1), desc.centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
        gtk_label_set_line_wrap(GTK_LABEL(l1), desc.centred);
        if (desc.centred) gtk_label_set_max_width_chars(GTK_LABEL(l1), 40);
        gtk_label_set_xalign(GTK_LABEL(l1), desc.centred ? 0.5f : 0.0f);
        gtk_box_pack_start(GTK_BOX(row), l1, TRUE, TRUE, 0);
        if (!desc.text2.empty()) {
            GtkWidget* l2 = gtk_label_new(desc.text2.c_str());
            gtk_label_set_justify(GTK_LABEL(l2), GTK_JUSTIFY_LEFT);
            gtk_label_set_xalign(GTK_LABEL(l2), 0.0f);
            gtk_box_pack_start(GTK_BOX(row), l2, TRUE, TRUE, 0);
        }
        gtk_container_add(GTK_CONTAINER(frame), row);
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(d))), frame, TRUE,
                           TRUE, 0);
        gtk_dialog_add_button(GTK_DIALOG(d), "_OK", IDOK);
        gtk_dialog_set_default_response(GTK_DIALOG(d), IDOK);
        gtk_widget_show_all(d);

        HWND hd = reinterpret_cast<HWND>(d);
        if (proc) proc(hd, WM_INITDIALOG, 0, 0);
        const int r = run_modal(d);
        result = r == IDOK ? IDOK : IDCANCEL;
        if (proc) proc(hd, WM_COMMAND, WPARAM(result), 0);
        gtk_widget_destroy(d);
        platform_clear_keys();
    });
    return result;
}

bool GtkWindowSystem::get_open_file_name(HWND owner, const OpenFileRequest& req,
                                         std::string* path) {
    bool ok = false;
    run_on_ui([&] {
        GtkWindow* parent = (owner && window_) ? GTK_WINDOW(window_) : nullptr;
        GtkWidget* d = gtk_file_chooser_dialog_new(req.title.c_str(), parent,
                                                   GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                   GTK_RESPONSE_CANCEL, "_Open",
                                                   GTK_RESPONSE_ACCEPT, nullptr);
        if (!req.filter_pattern.empty()) {
            GtkFileFilter* f = gtk_file_filter_new();
            gtk_file_filter_set_name(f, req.filter_name.c_str());
            gtk_file_filter_add_pattern(f, req.filter_pattern.c_str());
            // Image files are often named in capitals.
            std::string upper = req.filter_pattern;
            for (char& c : upper) c = char(g_ascii_toupper(c));
            if (upper != req.filter_pattern) gtk_file_filter_add_pattern(f, upper.c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), f);
            GtkFileFilter* all = gtk_file_filter_new();
            gtk_file_filter_set_name(all, "All files");
            gtk_file_filter_add_pattern(all, "*");
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), all);
        }
        gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
        if (run_modal(d) == GTK_RESPONSE_ACCEPT) {
            gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
            if (name) {
                *path = name;
                ok = true;
                g_free(name);
            }
        }
        gtk_widget_destroy(d);
        platform_clear_keys();
    });
    return ok;
}

// --- system facts ---------------------------------------------------------------------

int GtkWindowSystem::get_system_metric(SystemMetric m) {
    int v = 0;
    run_on_ui([&] {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GdkScreen* s = gdk_screen_get_default();
        switch (m) {
            case SM_CXVIRTUALSCREEN: v = s ? gdk_screen_get_width(s) : 0; break;
            case SM_CYVIRTUALSCREEN: v = s ? gdk_screen_get_height(s) : 0; break;
            // The window manager's frame lies outside the window we size.
            case SM_CXFIXEDFRAME:
            case SM_CYFIXEDFRAME:
            case SM_CYCAPTION: v = 0; break;
            case SM_CYMENU: v = menu_height_; break;
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
    });
    return v;
}

int GtkWindowSystem::get_refresh_rate() {
    int hz = 0;
    run_on_ui([&] {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return;
        GdkMonitor* m = gdk_display_get_primary_monitor(d);
        if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
        if (m) hz = (gdk_monitor_get_refresh_rate(m) + 500) / 1000;
    });
    return hz;
}

bool GtkWindowSystem::get_cursor_pos(int* x, int* y) {
    bool ok = false;
    run_on_ui([&] {
        GdkDisplay* d = gdk_display_get_default();
        GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
        GdkDevice* dev = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!dev) return;
        gdk_device_get_position(dev, nullptr, x, y);
        ok = true;
    });
    return ok;
}

void GtkWindowSystem::set_cursor_pos(int x, int y) {
    run_on_ui([&] {
        GdkDisplay* d = gdk_display_get_default();
        GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
        GdkDevice* dev = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (dev) gdk_device_warp(dev, gdk_display_get_default_screen(d), x, y);
    });
}

// --- presenting pages --------------------------------------------------------------------

void GtkWindowSystem::present(const uint32_t* pixels, int w, int h, int pitch) {
    // Only the part the drawing area can show is copied; the page itself is
    // the engine's and may be drawn into (or destroyed) right after.
    int cw = area_w_.load(), ch = area_h_.load();
    if (cw <= 0 || ch <= 0) {
        cw = w;
        ch = h;
    }
    if (cw > w) cw = w;
    if (ch > h) ch = h;
    {
        std::lock_guard<std::mutex> lock(fmu_);
        uint8_t* dst;
        size_t dst_pitch;
        if (shm_img_) {
            if (cw > shm_img_->width) cw = shm_img_->width;
            if (ch > shm_img_->height) ch = shm_img_->height;
            dst = reinterpret_cast<uint8_t*>(shm_img_->data);
            dst_pitch = size_t(shm_img_->bytes_per_line);
        } else {
            frame_.resize(size_t(cw) * size_t(ch));
            dst = reinterpret_cast<uint8_t*>(frame_.data());
            dst_pitch = size_t(cw) * 4;
        }
        for (int y = 0; y < ch; ++y)
            std::memcpy(dst + size_t(y) * dst_pitch,
                        reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch),
                        size_t(cw) * 4);
        frame_w_ = cw;
        frame_h_ = ch;
    }
    if (!redraw_pending_.exchange(true)) g_idle_add_full(G_PRIORITY_DEFAULT, queue_redraw, this, nullptr);
}

gboolean GtkWindowSystem::queue_redraw(gpointer p) {
    auto* self = static_cast<GtkWindowSystem*>(p);
    self->redraw_pending_ = false;
    if (self->area_) gtk_widget_queue_draw(self->area_);
    return G_SOURCE_REMOVE;
}

gboolean GtkWindowSystem::on_draw(GtkWidget* w, cairo_t* cr, gpointer p) {
    auto* self = static_cast<GtkWindowSystem*>(p);
    self->area_w_ = gtk_widget_get_allocated_width(w);
    self->area_h_ = gtk_widget_get_allocated_height(w);
    std::lock_guard<std::mutex> lock(self->fmu_);
    if (self->shm_img_ && self->paint_shm(w)) return TRUE;
    // Black where the page does not reach (before the first frame, or while
    // a larger window waits for its first larger frame).
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (self->frame_w_ <= 0 || self->frame_h_ <= 0) {
        cairo_paint(cr);
        return TRUE;
    }
    cairo_rectangle(cr, self->frame_w_, 0, self->area_w_ - self->frame_w_, self->area_h_);
    cairo_rectangle(cr, 0, self->frame_h_, self->frame_w_, self->area_h_ - self->frame_h_);
    cairo_fill(cr);
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(self->frame_.data()), CAIRO_FORMAT_RGB24, self->frame_w_,
        self->frame_h_, self->frame_w_ * 4);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, self->frame_w_, self->frame_h_);
    cairo_fill(cr);
    cairo_surface_destroy(s);
    ++self->paints_;
    return TRUE;
}

bool GtkWindowSystem::setup_shm() {
    GdkDisplay* gd = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(gd)) return false;
    Display* dpy = gdk_x11_display_get_xdisplay(gd);
    if (!XShmQueryExtension(dpy)) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkScreen* screen = gdk_screen_get_default();
    const int w = gdk_screen_get_width(screen), h = gdk_screen_get_height(screen);
    G_GNUC_END_IGNORE_DEPRECATIONS
    Visual* visual = gdk_x11_visual_get_xvisual(gdk_screen_get_system_visual(screen));
    XImage* img = XShmCreateImage(dpy, visual, 24, ZPixmap, nullptr, &shm_info_, unsigned(w),
                                  unsigned(h));
    if (!img) return false;
    // Our pages are 0x00RRGGBB in 32 bits: only that layout is sent as it is.
    if (img->bits_per_pixel != 32 || img->red_mask != 0xFF0000 || img->green_mask != 0xFF00 ||
        img->blue_mask != 0xFF) {
        XDestroyImage(img);
        return false;
    }
    shm_info_.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(img->height),
                             IPC_CREAT | 0600);
    if (shm_info_.shmid < 0) {
        XDestroyImage(img);
        return false;
    }
    shm_info_.shmaddr = img->data = static_cast<char*>(shmat(shm_info_.shmid, nullptr, 0));
    shm_info_.readOnly = False;
    bool ok = shm_info_.shmaddr != reinterpret_cast<char*>(-1);
    if (ok) {
        gdk_x11_display_error_trap_push(gd);
        XShmAttach(dpy, &shm_info_);
        XSync(dpy, False);
        ok = gdk_x11_display_error_trap_pop(gd) == 0;
    }
    // Freed once both sides have let go of it.
    shmctl(shm_info_.shmid, IPC_RMID, nullptr);
    if (!ok) {
        if (shm_info_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_info_.shmaddr);
        img->data = nullptr;
        XDestroyImage(img);
        return false;
    }
    shm_img_ = img;
    return true;
}

void GtkWindowSystem::release_shm() {
    std::lock_guard<std::mutex> lock(fmu_);
    if (!shm_img_) return;
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XShmDetach(dpy, &shm_info_);
    if (shm_gc_) XFreeGC(dpy, shm_gc_);
    shm_gc_ = nullptr;
    XSync(dpy, False);
    shmdt(shm_info_.shmaddr);
    shm_img_->data = nullptr;
    XDestroyImage(shm_img_);
    shm_img_ = nullptr;
}

bool GtkWindowSystem::paint_shm(GtkWidget* w) {
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_window_get_display(gw));
    const ::Window xid = gdk_x11_window_get_xid(gw);
    if (!shm_gc_) shm_gc_ = XCreateGC(dpy, xid, 0, nullptr);
    const int aw = area_w_, ah = area_h_;
    XSetForeground(dpy, shm_gc_, 0);
    if (frame_w_ < aw) XFillRectangle(dpy, xid, shm_gc_, frame_w_, 0, unsigned(aw - frame_w_), unsigned(ah));
    if (frame_h_ < ah) XFillRectangle(dpy, xid, shm_gc_, 0, frame_h_, unsigned(aw), unsigned(ah - frame_h_));
    if (frame_w_ > 0 && frame_h_ > 0)
        XShmPutImage(dpy, xid, shm_gc_, shm_img_, 0, 0, 0, 0, unsigned(frame_w_), unsigned(frame_h_),
                     False);
    // The server has copied the image before the engine may write it again.
    XSync(dpy, False);
    ++paints_;
    return true;
}

}  // namespace

WindowSystem* create_gtk_window_system() {
    if (!gdk_display_get_default()) return nullptr;
    return new GtkWindowSystem();
}

unsigned long gtk_window_system_paint_count(WindowSystem* ws) {
    auto* g = dynamic_cast<GtkWindowSystem*>(ws);
    return g ? g->paints_.load() : 0;
}

void gtk_window_system_shutdown(WindowSystem* ws) {
    if (auto* g = dynamic_cast<GtkWindowSystem*>(ws)) g->shutdown();
}
