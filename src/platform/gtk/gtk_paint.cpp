// Pages on screen: the engine thread's copy of a presented page, through a
// shared-memory image that it puts to the window itself when the X server
// offers one, else for cairo; and the window thread's paint when the window
// is exposed.
#include "platform/gtk/window_gtk_internal.h"

#include "platform/stream_copy.h"

#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace vantor_gtk {

// --- presenting pages --------------------------------------------------------------------

void GtkWindowSystem::present(const uint32_t* pixels, int w, int h, int pitch) {
    copy_page(pixels, w, h, pitch, nullptr);
}

void GtkWindowSystem::present_rows(const uint32_t* pixels, int w, int h, int pitch,
                                   const std::vector<std::pair<int, int>>& rows) {
    copy_page(pixels, w, h, pitch, &rows);
}

void GtkWindowSystem::present_page(const uint32_t* pixels, int w, int h, int pitch,
                                   const std::vector<std::pair<int, int>>* rows, const ScaledPicture& picture) {
    copy_page(pixels, w, h, pitch, rows, picture.rows.size() == size_t(h) ? &picture : nullptr);
}

void GtkWindowSystem::copy_page(const uint32_t* pixels, int w, int h, int pitch,
                                const std::vector<std::pair<int, int>>* rows, const ScaledPicture* picture) {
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
            // The rows lie one after another at the frame's width, not the
            // screen's: a put then covers whole rows of the image it names,
            // which the X server copies straight to the window instead of
            // through a pixmap it makes for the put.
            dst = reinterpret_cast<uint8_t*>(shm_img_->data);
            dst_pitch = size_t(cw) * 4;
        } else {
            frame_.resize(size_t(cw) * size_t(ch));
            dst = reinterpret_cast<uint8_t*>(frame_.data());
            dst_pitch = size_t(cw) * 4;
        }
        const bool same_size = cw == frame_w_ && ch == frame_h_;
        // A page like the last in size goes to the window from here, band by
        // band as the copy goes on: the X server copies one band to the
        // window while the next is copied into the image. Anything else (a
        // new size, black around it, a window not yet there) is left to the
        // window thread's paint.
        const bool direct = shm_img_ && put_xid_ && same_size && !put_all_;
        bool changed = false;
        int unput = 0;  // rows copied since the last band went out
        // A row showing the scaled picture is built here, once for the run
        // of rows showing one picture row, and copied from here; its
        // columns outside the picture come from the page's row.
        const int px0 = picture ? std::min(picture->x0, cw) : 0;
        const int px1 = picture ? std::min(picture->x1, cw) : 0;
        int built = -1;  // the picture row `row_` holds
        if (picture) {
            scaler_.set(picture->dx, picture->w, picture->sw, picture->x0, picture->x1);
            row_.resize(size_t(std::max(cw, picture->x1)));
        }
        // Rows are copied, and put to the server, only where they differ
        // from what the image holds: a row that changed differs early, so
        // the comparison costs little, and one that did not is neither
        // copied nor put.
        auto copy = [&](int y0, int y1) {
            for (int y = std::max(y0, 0); y < std::min(y1, ch); ++y) {
                const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch);
                const int k = picture ? picture->rows[size_t(y)] : -1;
                if (k >= 0 && px1 > px0) {
                    uint32_t* r = row_.data();
                    if (k != built) scaler_.scale(picture->row(k), r + picture->x0);
                    built = k;
                    const auto* page_row = reinterpret_cast<const uint32_t*>(src);
                    std::memcpy(r, page_row, size_t(px0) * 4);
                    std::memcpy(r + px1, page_row + px1, size_t(cw - px1) * 4);
                    src = reinterpret_cast<const uint8_t*>(r);
                }
                uint8_t* row = dst + size_t(y) * dst_pitch;
                if (same_size && std::memcmp(row, src, size_t(cw) * 4) == 0) continue;
                if (direct) {
                    // Past the cache: the server reads a band while the next
                    // is copied, and taking the rows from memory costs it
                    // less than taking them from this core's cache as it
                    // writes the others.
                    stream_copy(row, src, size_t(cw) * 4);
                } else {
                    // Through the cache: the server reads all the rows right
                    // after, and reading them from memory instead would cost
                    // it several times the put.
                    std::memcpy(row, src, size_t(cw) * 4);
                }
                if (shm_img_) add_put_row(y);
                changed = true;
                if (direct && ++unput * size_t(cw) * 4 >= PUT_BAND_BYTES) {
                    stream_copy_done();
                    put_noted_rows();
                    unput = 0;
                }
            }
        };
        // The rest of the copy already holds the same rows of the last page.
        if (rows && same_size) {
            for (const auto& r : *rows) copy(r.first, r.second);
        } else {
            copy(0, ch);
        }
        if (!same_size) put_all_ = true;
        frame_w_ = cw;
        frame_h_ = ch;
        if (direct) {
            if (!changed) return;
            stream_copy_done();
            put_noted_rows();
            // The server has copied the image before it is written again.
            XSync(put_dpy_, False);
            ++paints_;
            return;
        }
        // Nothing visible changed: the window shows the page already.
        if (!changed && !put_all_) return;
    }
    if (!redraw_pending_.exchange(true)) g_idle_add_full(G_PRIORITY_DEFAULT, queue_redraw, this, nullptr);
}

gboolean GtkWindowSystem::queue_redraw(gpointer p) {
    auto* self = static_cast<GtkWindowSystem*>(p);
    self->redraw_pending_ = false;
    if (!self->area_) return G_SOURCE_REMOVE;
    // A new page through the shared-memory image goes straight to the
    // window: GTK's whole paint cycle for every frame would cost more than
    // the picture. Exposes still come through on_draw.
    if (self->shm_img_ && gtk_widget_get_mapped(self->area_)) {
        std::lock_guard<std::mutex> lock(self->fmu_);
        if (self->shm_img_ && self->paint_shm(self->area_, false)) return G_SOURCE_REMOVE;
    }
    gtk_widget_queue_draw(self->area_);
    return G_SOURCE_REMOVE;
}

gboolean GtkWindowSystem::on_draw(GtkWidget* w, cairo_t* cr, gpointer p) {
    auto* self = static_cast<GtkWindowSystem*>(p);
    self->area_w_ = gtk_widget_get_allocated_width(w);
    self->area_h_ = gtk_widget_get_allocated_height(w);
    std::lock_guard<std::mutex> lock(self->fmu_);
    if (self->shm_img_) {
        // No window to put to yet: black until there is.
        if (!self->paint_shm(w, true)) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
        }
        return TRUE;
    }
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
    // The puts go through a connection of their own, so that the engine
    // thread can make them and wait for the server without reading what
    // arrives for GDK on its connection.
    Display* own = XOpenDisplay(DisplayString(dpy));
    if (!own) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkScreen* screen = gdk_screen_get_default();
    const int w = gdk_screen_get_width(screen), h = gdk_screen_get_height(screen);
    G_GNUC_END_IGNORE_DEPRECATIONS
    Visual* visual = DefaultVisual(own, DefaultScreen(own));
    XImage* img = XShmCreateImage(own, visual, 24, ZPixmap, nullptr, &shm_info_, unsigned(w), unsigned(h));
    if (!img) {
        XCloseDisplay(own);
        return false;
    }
    // Our pages are 0x00RRGGBB in 32 bits: only that layout is sent as it is.
    if (img->bits_per_pixel != 32 || img->red_mask != 0xFF0000 || img->green_mask != 0xFF00 ||
        img->blue_mask != 0xFF) {
        XDestroyImage(img);
        XCloseDisplay(own);
        return false;
    }
    shm_info_.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(img->height),
                             IPC_CREAT | 0600);
    if (shm_info_.shmid < 0) {
        XDestroyImage(img);
        XCloseDisplay(own);
        return false;
    }
    shm_info_.shmaddr = img->data = static_cast<char*>(shmat(shm_info_.shmid, nullptr, 0));
    shm_info_.readOnly = False;
    bool ok = shm_info_.shmaddr != reinterpret_cast<char*>(-1);
    // Whether the server can attach the memory (not when it runs on another
    // host) is learnt on GDK's connection, where its error can be caught;
    // the server then attaches it for our own connection too.
    if (ok) {
        gdk_x11_display_error_trap_push(gd);
        XShmAttach(dpy, &shm_info_);
        XSync(dpy, False);
        ok = gdk_x11_display_error_trap_pop(gd) == 0;
        if (ok) {
            XShmDetach(dpy, &shm_info_);
            XShmAttach(own, &shm_info_);
            XSync(own, False);
        }
    }
    // Freed once both sides have let go of it.
    shmctl(shm_info_.shmid, IPC_RMID, nullptr);
    if (!ok) {
        if (shm_info_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_info_.shmaddr);
        img->data = nullptr;
        XDestroyImage(img);
        XCloseDisplay(own);
        return false;
    }
    shm_img_ = img;
    put_dpy_ = own;
    return true;
}

void GtkWindowSystem::release_shm() {
    std::lock_guard<std::mutex> lock(fmu_);
    if (!shm_img_) return;
    XShmDetach(put_dpy_, &shm_info_);
    if (put_gc_) XFreeGC(put_dpy_, put_gc_);
    put_gc_ = nullptr;
    put_xid_ = 0;
    XSync(put_dpy_, False);
    shmdt(shm_info_.shmaddr);
    shm_img_->data = nullptr;
    XDestroyImage(shm_img_);
    shm_img_ = nullptr;
    XCloseDisplay(put_dpy_);
    put_dpy_ = nullptr;
}

void GtkWindowSystem::set_put_window(::Window xid) {
    std::lock_guard<std::mutex> lock(fmu_);
    if (!put_dpy_ || xid == put_xid_) return;
    if (put_gc_) XFreeGC(put_dpy_, put_gc_);
    put_gc_ = xid ? XCreateGC(put_dpy_, xid, 0, nullptr) : nullptr;
    put_xid_ = xid;
    // Nothing of ours reaches a window that is gone.
    XSync(put_dpy_, False);
}

void GtkWindowSystem::add_put_row(int y) {
    // Bands a few rows apart go as one: each put is a request of its own.
    constexpr int JOIN_GAP = 4;
    if (!put_rows_.empty() && y >= put_rows_.back().first && y <= put_rows_.back().second + JOIN_GAP) {
        put_rows_.back().second = std::max(put_rows_.back().second, y + 1);
        return;
    }
    put_rows_.emplace_back(y, y + 1);
}

void GtkWindowSystem::put_noted_rows() {
    // The shared memory seen as an image of the frame's size, as copy_page
    // lays it out.
    XImage frame = *shm_img_;
    frame.width = frame_w_;
    frame.height = frame_h_;
    frame.bytes_per_line = frame_w_ * 4;
    if (frame_w_ > 0)
        for (const auto& r : put_rows_) {
            const int y0 = std::max(r.first, 0), y1 = std::min(r.second, frame_h_);
            if (y1 <= y0) continue;
            XShmPutImage(put_dpy_, put_xid_, put_gc_, &frame, 0, y0, 0, y0, unsigned(frame_w_), unsigned(y1 - y0),
                         False);
            put_rows_put_ += static_cast<unsigned long>(y1 - y0);
        }
    put_rows_.clear();
    // The server starts on these rows while the next are copied.
    XFlush(put_dpy_);
}

bool GtkWindowSystem::paint_shm(GtkWidget* w, bool whole) {
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw || !GDK_IS_X11_WINDOW(gw) || !put_xid_) return false;
    const int aw = area_w_, ah = area_h_;
    whole = whole || put_all_;
    if (whole) {
        // What GDK sent the window before, on its own connection, is done
        // before the picture goes over it on ours.
        XSync(gdk_x11_display_get_xdisplay(gdk_window_get_display(gw)), False);
        XSetForeground(put_dpy_, put_gc_, 0);
        if (frame_w_ < aw) XFillRectangle(put_dpy_, put_xid_, put_gc_, frame_w_, 0, unsigned(aw - frame_w_), unsigned(ah));
        if (frame_h_ < ah) XFillRectangle(put_dpy_, put_xid_, put_gc_, 0, frame_h_, unsigned(aw), unsigned(ah - frame_h_));
        put_rows_.assign(1, {0, frame_h_});
    } else {
        // Bands noted by several copies since the last put, in any order.
        std::sort(put_rows_.begin(), put_rows_.end());
        size_t n = 0;
        for (const auto& r : put_rows_) {
            if (n && r.first <= put_rows_[n - 1].second)
                put_rows_[n - 1].second = std::max(put_rows_[n - 1].second, r.second);
            else
                put_rows_[n++] = r;
        }
        put_rows_.resize(n);
    }
    put_noted_rows();
    put_all_ = false;
    // The server has copied the image before the engine may write it again.
    XSync(put_dpy_, False);
    ++paints_;
    return true;
}

}  // namespace vantor_gtk
