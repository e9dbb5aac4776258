// The GTK backend: the main window with its menu bar and drawing area, keys
// and pointer, the message queue, and requests from other threads.
#include "platform/gtk/window_gtk.h"

#include "platform/allegro_linux.h"
#include "platform/gtk/window_gtk_internal.h"
#include "platform/keymap.h"
#include "platform/process_priority.h"

#include <allegro.h>
#include <gdk/gdkx.h>

namespace vantor_gtk {

namespace {

// Menu handles are plain tokens, not addresses of records: the bar is 0x100 and the submenu at
// position 2 is 0x103. set_menu only tests its handle for null, and the item calls look items up
// by id.
MenuRec* const MENU_BAR = reinterpret_cast<MenuRec*>(uintptr_t(0x100));
MenuRec* menu_at(int pos) { return reinterpret_cast<MenuRec*>(uintptr_t(0x101 + pos)); }

// "&Start" -> "_Start" (GTK's mnemonic marker), literal '_' doubled.
std::string gtk_label(const std::string& s) {
    // "&Save && exit_now" becomes "_Save & exit__now": a doubled '&' is one literal character, so
    // the second one is skipped. A lone '&' at the very end still becomes '_'.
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

// The program's icon: the engine's "V" in the start screen's colours.
GdkPixbuf* make_icon() {
    static const char* const glyph[5] = {"#.#", "#.#", "#.#", ".#.", ".#."};
    // The 3 by 5 glyph at 8 pixels a cell is 24 by 40, so it is centred with ox = 12 and oy = 4.
    const int size = 48, scale = 8, ox = (size - 3 * scale) / 2, oy = (size - 5 * scale) / 2;
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    guchar* px = gdk_pixbuf_get_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Rows are stepped by the stride, because GdkPixbuf may pad a row beyond its 48 * 4
            // bytes.
            guchar* p = px + y * stride + x * 4;
            // Division truncates toward zero: x = 5 gives (5 - 12) / 8 = 0, a valid-looking
            // column. The tests on x and y below must therefore come before the glyph lookup, and
            // the upper bounds keep the index inside the array.
            const int gx = (x - ox) / scale, gy = (y - oy) / scale;
            const bool on = x >= ox && y >= oy && gx < 3 && gy < 5 && glyph[gy][gx] == '#';
            // The shadow is the same glyph moved 3 pixels right and down, drawn only where the
            // letter itself is not.
            const int sx = (x - ox - 3) / scale, sy = (y - oy - 3) / scale;
            const bool shadow = !on && x >= ox + 3 && y >= oy + 3 && sx < 3 && sy < 5 &&
                                glyph[sy][sx] == '#';
            // The background brightens downwards. At y = 47 it adds 94, giving at most 182 in the
            // blue channel, so no channel overflows its byte.
            p[0] = guchar(on ? 255 : shadow ? 70 : 24 + y * 2);
            p[1] = guchar(on ? 214 : shadow ? 40 : 32 + y * 2);
            p[2] = guchar(on ? 64 : shadow ? 16 : 88 + y * 2);
            p[3] = 255;
        }
    return pb;
}

}  // namespace


// The constructing thread becomes the window thread: on_ui_thread compares against this id, so the
// backend must be built on the thread that runs the GTK loop.
GtkWindowSystem::GtkWindowSystem() : ui_thread_(std::this_thread::get_id()) {
    // The height of a one-line menu bar, measured on a bar like the real one.
    GtkWidget* off = gtk_offscreen_window_new();
    // The offscreen window lets GTK style and measure the bar without showing anything. Destroying
    // that window also destroys the bar and its item.
    GtkWidget* bar = gtk_menu_bar_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_mnemonic("_Engine"));
    gtk_container_add(GTK_CONTAINER(off), bar);
    gtk_widget_show_all(off);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(bar, &minimum, &natural);
    // The fallback of 20 keeps the height positive. apply_placement subtracts this value from a
    // windowed height, and SM_CYMENU reports it.
    menu_height_ = natural > 0 ? natural : 20;
    gtk_widget_destroy(off);
}

GtkWindowSystem::~GtkWindowSystem() { shutdown(); }

// The flag is set under cmu_, so a request from another thread either sees it and returns false,
// or is already queued and is released here. A call that serve_calls has already taken off the
// queue is finished there. Running this twice is harmless: the second pass finds the queue empty.
void GtkWindowSystem::shutdown() {
    std::lock_guard<std::mutex> lock(cmu_);
    ui_gone_ = true;
    // Requests still waiting are answered unserved.
    for (Call* c : calls_) c->done = true;
    // The queued pointers refer to objects on the waiting threads' stacks, which vanish once those
    // threads wake. The list must be empty before the lock is released; an idle source that still
    // fires then finds nothing to do.
    calls_.clear();
    ccv_.notify_all();
}

// On the window thread the function runs at once, since waiting there for its own loop would never
// end. Other threads queue it and block. Callers preset their results, because a false return
// means the function never ran.
bool GtkWindowSystem::run_on_ui(const std::function<void()>& fn) {
    if (on_ui_thread()) {
        fn();
        return true;
    }
    // The request lives on this stack and captures locals by reference. That is valid only because
    // this thread does not leave before `done` is set.
    Call call;
    bool ran = false;
    call.fn = [&] {
        fn();
        ran = true;
    };
    std::unique_lock<std::mutex> lock(cmu_);
    if (ui_gone_) return false;
    calls_.push_back(&call);
    // One pending idle source is enough for the whole queue, as serve_calls schedules its own
    // successor while requests remain.
    if (!serve_scheduled_) {
        serve_scheduled_ = true;
        g_idle_add_full(G_PRIORITY_HIGH_IDLE, serve_calls, this, nullptr);
    }
    // Waiting releases cmu_, which serve_calls needs. The predicate matters because notify_all
    // wakes every waiting thread, including those whose own call is not done yet.
    ccv_.wait(lock, [&] { return call.done; });
    return ran;
}

// Each run serves one request and removes its source. If more are queued, a new source is added
// before the request runs, so a nested loop can go on serving.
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
    // The function runs without cmu_ held: it may run a nested loop that enters serve_calls again,
    // and other threads must still be able to queue requests.
    c->fn();
    {
        // Once `done` is set and the lock released, the waiting thread may return and destroy the
        // request. `c` must not be touched after this block, so the notification goes through the
        // backend's own condition variable.
        std::lock_guard<std::mutex> lock(self->cmu_);
        c->done = true;
    }
    self->ccv_.notify_all();
    return G_SOURCE_REMOVE;
}

// --- the window ---------------------------------------------------------------

void GtkWindowSystem::add_items(GtkWidget* shell, const std::vector<MenuItemDesc>& items) {
    // Submenus are built by recursion. Only items without children are entered in `items_`, so a
    // submenu's own entry cannot be checked or greyed by id. If an id occurs twice, the later
    // widget replaces the earlier one.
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
            if (d.mark == MenuItemDesc::Mark::Plain) {
                w = gtk_menu_item_new_with_mnemonic(gtk_label(d.label).c_str());
            } else {
                w = gtk_check_menu_item_new_with_mnemonic(gtk_label(d.label).c_str());
                gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(w),
                                                      d.mark == MenuItemDesc::Mark::Radio);
                // The initial mark is set before the "activate" handler is connected below.
                // Setting it emits that signal, which would otherwise post a command while the
                // menu is being built.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), d.checked);
            }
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
    GdkPixbuf* icon = make_icon();
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);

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
    g_signal_connect(area_, "realize", G_CALLBACK(on_area_realize), this);
    // Before the area's X window goes (the class handler runs after this).
    g_signal_connect(area_, "unrealize", G_CALLBACK(on_area_unrealize), this);

    gtk_widget_show_all(box);
    apply_placement(place);
    return reinterpret_cast<HWND>(this);
}

// The widgets go first, on the window thread; then WM_DESTROY is delivered directly on the calling
// thread, not through the queue. proc_ is cleared before that call, so a second destroy does
// nothing and messages still queued are dropped by dispatch_message.
void GtkWindowSystem::destroy_window(HWND hwnd) {
    run_on_ui([&] {
        if (!window_) return;
        release_shm();
        GtkWidget* w = window_;
        // The members are cleared before the widget is destroyed, so handlers and later requests
        // that test them find no window instead of a dying one.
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
    // Setting a check mark from code emits "activate" too. Without this test, set_item_checked
    // would post a command for each change it makes.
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
    // TRUE stops GTK from destroying the window itself. It stays until the program answers
    // WM_CLOSE with destroy_window.
    return TRUE;
}

// This replaces GTK's own event handler, so every event it does not take must be passed to
// gtk_main_do_event, or GTK would stop working.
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
    // Zero means the key has no Allegro counterpart, and nothing is reported for it.
    if (k) platform_key_event(k, ev->type == GDK_KEY_PRESS);
    // Alt combinations, Alt itself and F10 go on to GTK so menus keep working.
    if ((ev->state & GDK_MOD1_MASK) || ev->keyval == GDK_KEY_F10 || k == KEY_ALT ||
        k == KEY_ALTGR)
        return FALSE;
    return TRUE;
}

// The engine draws its own mouse cursor into the picture: over the picture
// the system's pointer is hidden, or two pointers would show. The menu bar
// and the boxes are other windows and keep it.
void GtkWindowSystem::on_area_realize(GtkWidget* area, gpointer p) {
    GdkWindow* gw = gtk_widget_get_window(area);
    GdkCursor* blank = gdk_cursor_new_for_display(gtk_widget_get_display(area), GDK_BLANK_CURSOR);
    gdk_window_set_cursor(gw, blank);
    g_object_unref(blank);
    // The area's own X window, which the page is put to.
    if (GDK_IS_X11_WINDOW(gw)) {
        const ::Window xid = gdk_x11_window_get_xid(gw);
        // Our connection must know the window GDK has just asked for.
        XSync(gdk_x11_display_get_xdisplay(gdk_window_get_display(gw)), False);
        static_cast<GtkWindowSystem*>(p)->set_put_window(xid);
    }
}

void GtkWindowSystem::on_area_unrealize(GtkWidget*, gpointer p) {
    static_cast<GtkWindowSystem*>(p)->set_put_window(0);
}

gboolean GtkWindowSystem::on_motion(GtkWidget*, GdkEventMotion* ev, gpointer) {
    // The position is relative to the drawing area, so the menu bar's height is not part of it.
    platform_mouse_event(int(ev->x), int(ev->y));
    return FALSE;
}

// While a menu or a modal box holds the grab, key releases go to it and not to this window.
// Clearing the keys when the grab changes keeps a held key from staying down.
void GtkWindowSystem::on_grab_notify(GtkWidget*, gboolean, gpointer) { platform_clear_keys(); }

gboolean GtkWindowSystem::on_focus_out(GtkWidget*, GdkEvent*, gpointer) {
    // Releases after the focus has left go to another window, so held keys are let go here.
    platform_clear_keys();
    return FALSE;
}

// --- the message queue ----------------------------------------------------------

bool GtkWindowSystem::post_message(HWND hwnd, unsigned msg, WPARAM w, LPARAM l) {
    {
        std::lock_guard<std::mutex> lock(qmu_);
        queue_.push_back({hwnd, msg, w, l});
    }
    // Wakes a get_message that is blocked in GLib. If the post falls between its queue check and
    // its wait, GLib makes the next iteration return at once, so the message is not left lying.
    g_main_context_wakeup(nullptr);
    return true;
}

// Queued messages come first, then a pending wake, and only with neither does the GTK loop run.
// WM_QUIT is taken off the queue and copied to the caller as well, but returns false to end the
// loop.
bool GtkWindowSystem::get_message(MSG* msg) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(qmu_);
            if (!queue_.empty()) {
                *msg = queue_.front();
                queue_.pop_front();
                return msg->message != WM_QUIT;
            }
            // A wake returns an empty message, so the caller's loop turns once without a real one.
            // Several wakes before this point collapse into one, since it is a flag and not a
            // count.
            if (woken_) {
                woken_ = false;
                *msg = MSG{};
                return true;
            }
        }
        // Blocks until an event, an idle source or a wakeup arrives. The lock is released by now,
        // so handlers run from here can post messages, and serve_calls gets its turn here too.
        g_main_context_iteration(nullptr, TRUE);
    }
}

LRESULT GtkWindowSystem::dispatch_message(const MSG* msg) {
    if (!proc_ || msg->message == WM_NULL) return 0;
    return proc_(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Quit joins the end of the queue, so messages posted before it are still delivered. The exit code
// travels in wParam.
void GtkWindowSystem::post_quit_message(int code) { post_message(nullptr, WM_QUIT, WPARAM(code), 0); }

void GtkWindowSystem::wake() {
    {
        std::lock_guard<std::mutex> lock(qmu_);
        woken_ = true;
    }
    g_main_context_wakeup(nullptr);
}

HMENU GtkWindowSystem::get_menu(HWND) { return MENU_BAR; }
HMENU GtkWindowSystem::get_sub_menu(HMENU, int pos) { return menu_at(pos); }

bool GtkWindowSystem::set_process_priority(ProcessPriority p) { return apply_process_priority(p); }
ProcessPriority GtkWindowSystem::process_priority() { return current_process_priority(); }

// --- menu items and the bar --------------------------------------------------------

void GtkWindowSystem::set_item_checked(int id, bool on) {
    // Unknown ids and items without a check mark are ignored, so on_item_activate can call this
    // for a plain item too.
    auto it = items_.find(id);
    if (it == items_.end() || !GTK_IS_CHECK_MENU_ITEM(it->second)) return;
    checked_[id] = on;
    // If an unchecked item is clicked, GTK turns it on and calls on_item_activate, which comes
    // here with the recorded false to turn it off again. That change emits "activate" once more,
    // and the flag makes the handler ignore it.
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
        // Only null or not null counts: null hides the bar, and any other handle shows the one
        // built by create_window.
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
        // Lifts the fixed size that the borderless style puts on the window, which would otherwise
        // hold it at full-screen size.
        gtk_widget_set_size_request(window_, -1, -1);
        // A height of 480 with a 25-pixel menu bar leaves 455 for the drawing area; the result
        // never falls below 1.
        gtk_widget_set_size_request(area_, p.w, p.h - menu_height_ > 1 ? p.h - menu_height_ : 1);
        gtk_window_set_resizable(win, FALSE);
        // Asking for 1 by 1 makes GTK shrink the window to the least its contents need: the area's
        // request plus the menu bar.
        gtk_window_resize(win, 1, 1);
        gtk_window_move(win, p.x, p.y);
    } else {
        // Borderless, on top, over the whole virtual screen; the drawing area
        // takes what the menu bar leaves.
        gtk_window_set_decorated(win, FALSE);
        // Drops the windowed size request of the area, which could otherwise force the window to
        // be larger than the placement.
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

void GtkWindowSystem::set_window_title(HWND, const std::string& title) {
    run_on_ui([&] {
        if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    });
}

void GtkWindowSystem::bring_to_top(HWND) {
    run_on_ui([&] {
        if (window_) gtk_window_present(GTK_WINDOW(window_));
    });
}

// --- system facts ---------------------------------------------------------------------

int GtkWindowSystem::get_system_metric(SystemMetric m) {
    // Zero is also the answer when the window thread no longer serves requests.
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
        // A display may have no primary monitor; the first one then stands in.
        if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
        // GDK reports millihertz, rounded here to the nearest hertz: 59940 gives 60440 / 1000 =
        // 60. An unknown rate of 0 stays 0.
        if (m) hz = (gdk_monitor_get_refresh_rate(m) + 500) / 1000;
    });
    return hz;
}

bool GtkWindowSystem::get_cursor_pos(int* x, int* y) {
    // On failure the caller's x and y are left untouched, so the result must be checked before
    // they are used.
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
        // These are screen coordinates, unlike the area-relative ones on_motion reports. Without a
        // pointer device the call does nothing.
        if (dev) gdk_device_warp(dev, gdk_display_get_default_screen(d), x, y);
    });
}

}  // namespace vantor_gtk

using vantor_gtk::GtkWindowSystem;


WindowSystem* create_gtk_window_system() {
    // The constructor builds widgets, which needs an open display, so this test comes first. main
    // reports the null and exits.
    if (!gdk_display_get_default()) return nullptr;
    return new GtkWindowSystem();
}

unsigned long gtk_window_system_paint_count(WindowSystem* ws) {
    // A null pointer or another kind of backend fails the cast and counts as zero paints.
    auto* g = dynamic_cast<GtkWindowSystem*>(ws);
    return g ? g->paints_.load() : 0;
}

unsigned long gtk_window_system_rows_put(WindowSystem* ws) {
    auto* g = dynamic_cast<GtkWindowSystem*>(ws);
    return g ? g->put_rows_put_.load() : 0;
}

void gtk_window_system_shutdown(WindowSystem* ws) {
    if (auto* g = dynamic_cast<GtkWindowSystem*>(ws)) g->shutdown();
}
