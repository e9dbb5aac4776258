/*
 * Stands in for a real window by keeping its state in plain members behind one mutex, so the
 * window and engine threads can both call in. Messages posted from either thread go through a
 * queue that get_message waits on and dispatch_message hands to the window procedure given to
 * create_window. Window, dialog and key handlers are called with the mutex released, because they
 * may call back into this class and the mutex is not recursive. Boxes and dialogs return at once
 * with queued or default answers. Presented pages end up in two buffers: the page as handed over,
 * and what a partially updated screen would show.
 */
#include "platform/window_headless.h"

#include <algorithm>
#include <cstring>

namespace {
// Opaque handles: the headless window has one window and one menu tree, and
// items are found by command id wherever they sit, so the handle values only
// need to be distinct and non-null.
MenuRec* const MENU_BAR = reinterpret_cast<MenuRec*>(uintptr_t(0x100));
// Position 0 gives 0x101, so a sub-menu handle for a non-negative position never equals MENU_BAR.
// The values are not addresses of anything and must not be dereferenced.
MenuRec* menu_at(int pos) { return reinterpret_cast<MenuRec*>(uintptr_t(0x101 + pos)); }
}  // namespace

HeadlessWindowSystem::HeadlessWindowSystem() {
    metrics[SM_CXVIRTUALSCREEN] = 1920;
    metrics[SM_CYVIRTUALSCREEN] = 1080;
    metrics[SM_CXFIXEDFRAME] = 3;
    metrics[SM_CYFIXEDFRAME] = 3;
    metrics[SM_CYCAPTION] = 19;
    metrics[SM_CYMENU] = 19;
}

int HeadlessWindowSystem::message_box(HWND owner, const std::string& text,
                                      const std::string& caption, unsigned style) {
    std::lock_guard<std::mutex> lock(mu_);
    boxes_.push_back({owner, text, caption, style});
    // A queued answer is returned as it stands, without checking that the box has such a button.
    if (!answers_.empty()) {
        int a = answers_.front();
        answers_.pop_front();
        return a;
    }
    // The icon bits must be masked off first: MB_YESNO with MB_ICONWARNING is 0x34, which masks to
    // 0x04 and gives IDYES.
    return (style & MB_BUTTONMASK) == MB_YESNO ? IDYES : IDOK;
}

// Flattens the menu tree into items_ by recursion. The caller must already hold mu_. Entries with
// id 0 are not stored, but their children are still visited; if an id occurs twice, the later
// entry replaces the earlier one.
void HeadlessWindowSystem::add_items(const std::vector<MenuItemDesc>& items) {
    for (const MenuItemDesc& d : items) {
        if (d.id != 0) items_[d.id] = {d.checked, d.greyed, d.label};
        add_items(d.items);
    }
}

HWND HeadlessWindowSystem::create_window(const std::string& title, const WindowPlacement& place,
                                         const std::vector<MenuItemDesc>& menubar, WNDPROC proc) {
    std::lock_guard<std::mutex> lock(mu_);
    window_title = title;
    placement_ = place;
    proc_ = proc;
    // Without this, items of an earlier menu bar would still be found by id.
    items_.clear();
    add_items(menubar);
    attached_ = true;
    quit_ = false;
    // The handle is this object's own address, so it is non-null but does not point to a
    // WindowRec.
    return reinterpret_cast<HWND>(this);
}

void HeadlessWindowSystem::destroy_window(HWND hwnd) {
    // Destroying the window sends WM_DESTROY to its procedure, as the real one does.
    WNDPROC proc;
    {
        // Taking the procedure out under the lock means WM_DESTROY is sent once; a second call
        // finds null and does nothing, and messages dispatched later return 0.
        std::lock_guard<std::mutex> lock(mu_);
        proc = proc_;
        proc_ = nullptr;
    }
    if (proc) proc(hwnd, WM_DESTROY, 0, 0);
}

bool HeadlessWindowSystem::post_message(HWND hwnd, unsigned msg, WPARAM w, LPARAM l) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        queue_.push_back({hwnd, msg, w, l});
    }
    cv_.notify_all();
    return true;
}

bool HeadlessWindowSystem::get_message(MSG* msg) {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate covers spurious wake-ups and messages or wakes that came before the wait
    // began. Queued messages go first: a wake that arrives with them stays pending until the queue
    // is empty.
    cv_.wait(lock, [&] { return !queue_.empty() || quit_; });
    if (!queue_.empty()) {
        *msg = queue_.front();
        queue_.pop_front();
        // WM_QUIT is copied out and removed before false is returned, so the caller can still read
        // the exit code from wParam.
        return msg->message != WM_QUIT;
    }
    // Woken without a message: hand back an empty one so callers re-test their flags.
    *msg = MSG{};
    // Uses up the wake; several wakes before this point count as one.
    quit_ = false;
    return true;
}

// Unlike get_message, this returns true for WM_QUIT as well and leaves a pending wake alone.
bool HeadlessWindowSystem::peek_message(MSG* msg) {
    std::lock_guard<std::mutex> lock(mu_);
    if (queue_.empty()) return false;
    *msg = queue_.front();
    queue_.pop_front();
    return true;
}

LRESULT HeadlessWindowSystem::dispatch_message(const MSG* msg) {
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(mu_);
        proc = proc_;
    }
    if (!proc || msg->message == WM_NULL) return 0;
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void HeadlessWindowSystem::post_quit_message(int code) {
    // Going through the queue lets messages posted earlier be delivered before the quit.
    post_message(nullptr, WM_QUIT, WPARAM(code), 0);
}

void HeadlessWindowSystem::wake() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Set under the lock so that a waiter cannot test the predicate, miss the change and then
        // sleep through the notification.
        quit_ = true;  // reused as "wake once"
    }
    cv_.notify_all();
}

HMENU HeadlessWindowSystem::get_menu(HWND) { return MENU_BAR; }
HMENU HeadlessWindowSystem::get_sub_menu(HMENU, int pos) { return menu_at(pos); }

void HeadlessWindowSystem::check_menu_item(HMENU, int id, unsigned flags) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = items_.find(id);
    // Unknown ids are ignored. MF_UNCHECKED is 0, so flags without MF_CHECKED clear the mark.
    if (it != items_.end()) it->second.checked = (flags & MF_CHECKED) != 0;
}

void HeadlessWindowSystem::enable_menu_item(HMENU, int id, unsigned flags) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = items_.find(id);
    if (it != items_.end()) it->second.greyed = (flags & MF_GRAYED) != 0;
}

void HeadlessWindowSystem::set_menu(HWND, HMENU menu) {
    std::lock_guard<std::mutex> lock(mu_);
    // Only the attachment is noted; item states survive while the menu is detached.
    attached_ = menu != nullptr;
}

void HeadlessWindowSystem::place_window(HWND, const WindowPlacement& p) {
    std::lock_guard<std::mutex> lock(mu_);
    placement_ = p;
}

int HeadlessWindowSystem::dialog_box(const DialogDesc& d, HWND owner, DLGPROC proc) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (dialogs_fail) return -1;
        dialogs_.push_back(d);
    }
    // Run the dialog procedure through its life: initialise, then the OK button.
    if (proc) {
        // The procedure receives the owner's handle, as no dialog window exists, and its results
        // do not affect the returned IDOK.
        proc(owner, WM_INITDIALOG, 0, 0);
        proc(owner, WM_COMMAND, IDOK, 0);
    }
    return IDOK;
}

int HeadlessWindowSystem::list_dialog_box(const ListDialogDesc& d, HWND) {
    std::lock_guard<std::mutex> lock(mu_);
    if (dialogs_fail) return -1;
    // Recorded before an answer is looked for, so a cancelled dialog is listed too.
    list_dialogs_.push_back(d);
    if (list_answers_.empty()) return -1;
    const int row = list_answers_.front();
    list_answers_.pop_front();
    // The answer is used up even when out of range: with 3 rows, an answer of 3 gives -1.
    return row >= 0 && row < int(d.rows.size()) ? row : -1;
}

int HeadlessWindowSystem::key_dialog_box(const KeyDialogDesc& d, HWND) {
    std::vector<KeyDialogStep> steps;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (dialogs_fail) return -1;
        // Takes all the steps for this one dialog, so the next starts with none. A dialog that
        // fails above leaves them queued.
        steps.swap(key_steps_);
    }
    // The handlers run without the lock, as on the window thread.
    ShownKeyDialog shown;
    shown.desc = d;
    for (const KeyDialogStep& s : steps) {
        if (s.row < 0)
            shown.statuses.push_back(d.on_reset ? d.on_reset() : "");
        else
            shown.statuses.push_back(d.on_key ? d.on_key(s.row, s.key, s.shift) : "");
    }
    // Asked for after the last step, so the recorded rows reflect every change the handlers made.
    if (d.rows) shown.rows = d.rows();
    std::lock_guard<std::mutex> lock(mu_);
    key_dialogs_.push_back(std::move(shown));
    return IDOK;
}

void HeadlessWindowSystem::queue_key_dialog_steps(std::vector<KeyDialogStep> steps) {
    std::lock_guard<std::mutex> lock(mu_);
    // Replaces steps still waiting, whereas queue_answer and queue_list_answer append.
    key_steps_ = std::move(steps);
}

std::vector<HeadlessWindowSystem::ShownKeyDialog> HeadlessWindowSystem::key_dialogs() const {
    std::lock_guard<std::mutex> lock(mu_);
    return key_dialogs_;
}

void HeadlessWindowSystem::queue_list_answer(int row) {
    std::lock_guard<std::mutex> lock(mu_);
    list_answers_.push_back(row);
}

std::vector<ListDialogDesc> HeadlessWindowSystem::list_dialogs() const {
    std::lock_guard<std::mutex> lock(mu_);
    return list_dialogs_;
}

void HeadlessWindowSystem::set_window_title(HWND, const std::string& title) {
    std::lock_guard<std::mutex> lock(mu_);
    window_title = title;
}

std::string HeadlessWindowSystem::title() const {
    std::lock_guard<std::mutex> lock(mu_);
    return window_title;
}

bool HeadlessWindowSystem::get_open_file_name(HWND, const OpenFileRequest&, std::string* path) {
    std::lock_guard<std::mutex> lock(mu_);
    // On cancel the caller's path is left untouched.
    if (!file_dialog_ok) return false;
    *path = file_dialog_path;
    return true;
}

int HeadlessWindowSystem::get_system_metric(SystemMetric m) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = metrics.find(m);
    return it == metrics.end() ? 0 : it->second;
}

bool HeadlessWindowSystem::get_cursor_pos(int* x, int* y) {
    std::lock_guard<std::mutex> lock(mu_);
    *x = cursor_x_;
    *y = cursor_y_;
    return true;
}

void HeadlessWindowSystem::set_cursor_pos(int x, int y) {
    std::lock_guard<std::mutex> lock(mu_);
    cursor_x_ = x;
    cursor_y_ = y;
}

bool HeadlessWindowSystem::set_process_priority(ProcessPriority p) {
    std::lock_guard<std::mutex> lock(mu_);
    // A refused request is recorded too; only the current level stays as it was.
    priorities_.push_back(p);
    if (!priority_refused) priority_ = p;
    return !priority_refused;
}

ProcessPriority HeadlessWindowSystem::process_priority() {
    std::lock_guard<std::mutex> lock(mu_);
    return priority_;
}

void HeadlessWindowSystem::present(const uint32_t* pixels, int w, int h, int pitch) {
    std::lock_guard<std::mutex> lock(mu_);
    ++frames_presented;
    last_rows_known = false;
    last_frame.resize(size_t(w) * size_t(h));
    // Rows are packed as they are copied, since the pitch is in bytes and may exceed the width:
    // with w 256 and pitch 1088, row 2 is read from byte 2176 and stored at index 512.
    for (int y = 0; y < h; ++y)
        std::memcpy(&last_frame[size_t(y) * size_t(w)],
                    reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch),
                    size_t(w) * 4);
    last_frame_w = w;
    last_frame_h = h;
    screen = last_frame;
}

void HeadlessWindowSystem::present_rows(const uint32_t* pixels, int w, int h, int pitch,
                                        const std::vector<std::pair<int, int>>& rows) {
    present_page(pixels, w, h, pitch, &rows, ScaledPicture());
}

// The screen takes, like the window, only the rows listed (all with none
// listed or a new size); so does the packed copy of the page, whose rows
// that show the scaled picture are scaled from it, as the window does.
void HeadlessWindowSystem::present_page(const uint32_t* pixels, int w, int h, int pitch,
                                        const std::vector<std::pair<int, int>>* rows,
                                        const ScaledPicture& picture) {
    std::vector<uint32_t> before;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // present() below overwrites screen, so the old contents are saved first; it also takes
        // mu_ itself, so the lock must be released before that call.
        before = screen;
    }
    const bool partial = rows && before.size() == size_t(w) * size_t(h);
    present(pixels, w, h, pitch);
    std::lock_guard<std::mutex> lock(mu_);
    // Has to follow present(), which resets this to false.
    last_rows_known = rows != nullptr;
    if (rows) last_rows = *rows;
    // The picture is applied only when it has one entry per page row. Scaled pixels go into
    // last_frame from column x0 on, over whatever the page held there.
    if (picture.rows.size() == size_t(h)) {
        RowScaler scaler;
        scaler.set(picture.dx, picture.w, picture.sw, picture.x0, picture.x1);
        for (int y = 0; y < h; ++y)
            if (picture.rows[size_t(y)] >= 0)
                scaler.scale(picture.row(picture.rows[size_t(y)]), &last_frame[size_t(y) * size_t(w) + size_t(picture.x0)]);
    }
    if (!partial) {
        // present() filled screen before the scaling, so it is copied again to include the scaled
        // rows.
        screen = last_frame;
        return;
    }
    screen = before;
    // Ranges are clamped to the page: {-2, 3} copies rows 0 to 2, and {5, 5} copies none. Rows
    // left out keep their old pixels, so a changed row that was not listed shows up as a
    // difference between screen and last_frame.
    for (const auto& r : *rows)
        for (int y = std::max(r.first, 0); y < std::min(r.second, h); ++y)
            std::memcpy(&screen[size_t(y) * size_t(w)], &last_frame[size_t(y) * size_t(w)], size_t(w) * 4);
}

void HeadlessWindowSystem::queue_answer(int button) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_.push_back(button);
}
std::vector<RecordedBox> HeadlessWindowSystem::boxes() const {
    std::lock_guard<std::mutex> lock(mu_);
    return boxes_;
}
void HeadlessWindowSystem::clear_boxes() {
    std::lock_guard<std::mutex> lock(mu_);
    boxes_.clear();
}
MenuItemState HeadlessWindowSystem::item(int id) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = items_.find(id);
    // An unknown id gives a default state: unchecked, not greyed, with an empty label.
    return it == items_.end() ? MenuItemState{} : it->second;
}
bool HeadlessWindowSystem::menu_attached() const {
    std::lock_guard<std::mutex> lock(mu_);
    return attached_;
}
WindowPlacement HeadlessWindowSystem::placement() const {
    std::lock_guard<std::mutex> lock(mu_);
    return placement_;
}
std::vector<DialogDesc> HeadlessWindowSystem::dialogs() const {
    std::lock_guard<std::mutex> lock(mu_);
    return dialogs_;
}
std::vector<ProcessPriority> HeadlessWindowSystem::priorities() const {
    std::lock_guard<std::mutex> lock(mu_);
    return priorities_;
}
