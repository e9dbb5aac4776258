// Message boxes, the help dialogs and the file chooser of the GTK backend.
#include "platform/allegro_linux.h"
#include "platform/gtk/window_gtk_internal.h"

#include <sys/stat.h>

#include <cstring>

namespace vantor_gtk {

// --- message boxes -----------------------------------------------------------

int GtkWindowSystem::run_box(HWND owner, const std::string& text, const std::string& caption,
                             unsigned style) {
    // A style with none of the three icon values keeps GTK_MESSAGE_OTHER, which shows no icon.
    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (style & MB_ICONMASK) {
        case MB_ICONERROR: type = GTK_MESSAGE_ERROR; break;
        case MB_ICONWARNING: type = GTK_MESSAGE_WARNING; break;
        case MB_ICONINFORMATION: type = GTK_MESSAGE_INFO; break;
        default: break;
    }
    const bool yesno = (style & MB_BUTTONMASK) == MB_YESNO;
    // The owner handle is tested only for null: the parent is this backend's own window_, whatever
    // handle was passed. With no owner, or before the window exists, the box stands alone and is
    // centred on the screen.
    GtkWindow* parent = (owner && window_) ? GTK_WINDOW(window_) : nullptr;
    // The text goes in as an argument of "%s", so a percent sign in a message is shown as it is
    // and not read as a format.
    GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type,
                                          yesno ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                          text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), caption.c_str());
    if (!parent) gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
    const int r = run_modal(d);
    gtk_widget_destroy(d);
    // A key held when the box opened may be let go while the box has the keyboard, and that
    // release would not reach the window. Clearing keeps such a key from staying down.
    platform_clear_keys();
    if (r == GTK_RESPONSE_YES) return IDYES;
    if (r == GTK_RESPONSE_NO) return IDNO;
    // Closed without an answer: a question counts as refused.
    return yesno && r != GTK_RESPONSE_OK ? IDNO : IDOK;
}

// Runs the dialog in a nested GTK main loop and lists it in open_modals_ for just that time. It
// does not destroy the dialog: callers read their widgets after it returns and then destroy it
// themselves.
int GtkWindowSystem::run_modal(GtkWidget* d) {
    open_modals_.push_back(d);
    const int r = gtk_dialog_run(GTK_DIALOG(d));
    // Looks the dialog up by pointer instead of dropping the last entry, so the right one goes
    // even if the list changed during the nested loop.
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
    // The lambda refers to this call's parameters and to result, so run_on_ui must be finished
    // with it before it returns.
    run_on_ui([&] { result = run_box(owner, text, caption, style); });
    return result;
}

// --- dialogs --------------------------------------------------------------------------

int GtkWindowSystem::dialog_box(const DialogDesc& desc, HWND owner, DLGPROC proc) {
    // Stays -1 if the dialog is never run; a dialog that ran gives IDOK or IDCANCEL.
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
        // Centred text wraps at about 40 characters; left-aligned text keeps its own line breaks,
        // so columns laid out by hand stay aligned.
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
        // IDOK serves directly as the response id. GTK's own codes, such as the one for closing
        // the window, are negative, so they fail the comparison below and become IDCANCEL.
        gtk_dialog_add_button(GTK_DIALOG(d), "_OK", IDOK);
        gtk_dialog_set_default_response(GTK_DIALOG(d), IDOK);
        gtk_widget_show_all(d);

        // The handle given to proc is the dialog widget itself, so it is valid only until
        // gtk_widget_destroy below.
        HWND hd = reinterpret_cast<HWND>(d);
        if (proc) proc(hd, WM_INITDIALOG, 0, 0);
        const int r = run_modal(d);
        result = r == IDOK ? IDOK : IDCANCEL;
        // Sent once, after the dialog loop has ended but before the widget is destroyed: proc can
        // still use the handle, but its return value is ignored and cannot keep the dialog open.
        if (proc) proc(hd, WM_COMMAND, WPARAM(result), 0);
        gtk_widget_destroy(d);
        platform_clear_keys();
    });
    return result;
}

// The parts of the list dialogs.
GtkWidget* new_modal_dialog(const std::string& caption, GtkWindow* parent, int w, int h) {
    // The caller fills, shows, runs and destroys the dialog. The size is only where it starts, as
    // the user may resize it.
    GtkWidget* d = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(d), caption.c_str());
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(d), parent);
    gtk_window_set_modal(GTK_WINDOW(d), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(d), w, h);
    return d;
}

// Builds a text-only list in which store column c feeds view column c. There must be at least one
// title, since a list store cannot have zero columns.
GtkWidget* new_list_view(const std::vector<std::string>& titles, GtkListStore** store) {
    std::vector<GType> types(titles.size(), G_TYPE_STRING);
    *store = gtk_list_store_newv(int(titles.size()), types.data());
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(*store));
    // The view now holds the reference, so the pointer handed back in store is borrowed: it can be
    // used to fill rows while the view lives, and must not be unreferenced by the caller.
    g_object_unref(*store);
    for (size_t c = 0; c < titles.size(); ++c) {
        GtkCellRenderer* r = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* col =
            gtk_tree_view_column_new_with_attributes(titles[c].c_str(), r, "text", int(c), nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    }
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
    return view;
}

namespace {

// What the filter entry of a list dialog keeps: rows whose search text (its
// cells, in lower case) holds the typed text, in lower case.
struct ListFilter {
    // Already in lower case, so it can be compared directly with the search column; empty keeps
    // every row.
    std::string text;
    // Index of the hidden search text in the model, which no view column shows.
    int column = 0;
    // This and view are borrowed from the dialog and are valid until it is destroyed.
    GtkTreeModelFilter* model = nullptr;
    GtkTreeView* view = nullptr;
};

// Folds ASCII letters only and leaves other bytes alone, so UTF-8 text stays intact but an
// accented capital does not match its small form. Null gives an empty string.
std::string lower_case(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = char(g_ascii_tolower(c));
    return out;
}

// Called by the filter model for a row of the full store. gtk_tree_model_get returns a copy of the
// string, hence the g_free; a row without search text is hidden once something is typed.
gboolean row_is_kept(GtkTreeModel* model, GtkTreeIter* it, gpointer data) {
    const ListFilter* f = static_cast<const ListFilter*>(data);
    if (f->text.empty()) return TRUE;
    gchar* text = nullptr;
    gtk_tree_model_get(model, it, f->column, &text, -1);
    const bool kept = text && std::strstr(text, f->text.c_str());
    g_free(text);
    return kept;
}

// Puts the list's cursor on row `row` of what it shows, held inside the list.
void put_cursor(GtkTreeView* view, int row) {
    // Counts the rows left after filtering. With 5 of them, row 8 becomes 4 and row -3 becomes 0;
    // with none there is nowhere to put the cursor.
    const int rows = gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr);
    if (rows <= 0) return;
    row = row < 0 ? 0 : (row >= rows ? rows - 1 : row);
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(view, path, nullptr, FALSE, 0.0f, 0.0f);
    gtk_tree_path_free(path);
}

// Gives the position among the shown rows, or -1 when there is no cursor. The indices belong to
// the path, so they are read before it is freed.
int cursor_row(GtkTreeView* view) {
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    int row = -1;
    if (path) {
        const gint* idx = gtk_tree_path_get_indices(path);
        if (idx) row = idx[0];
        gtk_tree_path_free(path);
    }
    return row;
}

// A picture for a row, at most `w` x `h`; only a regular file is read (a
// FIFO in its place would hold the dialog up).
GdkPixbuf* row_picture(const std::string& path, int w, int h) {
    // The stat call comes before any open, because opening a FIFO could block the UI thread. A
    // missing file gives null, and the row simply has no picture.
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // Keeps the proportions: a 640 x 320 image in a 64 x 56 box becomes 64 x 32. The caller owns
    // the reference; an unreadable image gives null.
    return gdk_pixbuf_new_from_file_at_size(path.c_str(), w, h, nullptr);
}

}  // namespace

// A list of rows in a scrolled tree view, each with its picture when there
// are pictures; a double click or Return on a row chooses it, as the choose
// button does. With a filter, the keyboard stays in the entry above the
// list: what is typed filters the rows, the arrows and Page keys move the
// list's cursor, Return chooses and Esc cancels.
int GtkWindowSystem::list_dialog_box(const ListDialogDesc& desc, HWND owner) {
    // Means no choice: cancelled, closed, no columns to show, or accepted while the filter left no
    // row with a cursor.
    int result = -1;
    run_on_ui([&] {
        const int ncols = int(desc.columns.size());
        if (ncols == 0) return;
        const bool pictures = !desc.images.empty();
        GtkWindow* parent = (owner && window_) ? GTK_WINDOW(window_) : nullptr;
        GtkWidget* d = new_modal_dialog(desc.caption, parent, pictures ? 480 : 420, pictures ? 600 : 480);

        // The model: [picture], the cells, the search text.
        const int first_cell = pictures ? 1 : 0;
        std::vector<GType> types;
        if (pictures) types.push_back(GDK_TYPE_PIXBUF);
        types.insert(types.end(), size_t(ncols), G_TYPE_STRING);
        // Lives on the stack while the filter model and the entry's handlers keep its address, so
        // the dialog must be destroyed before this lambda returns.
        ListFilter filter;
        // Taken before the search column is added, so it is that column's index. With pictures and
        // two columns: 0 picture, 1 and 2 cells, 3 search text; without pictures: 0 and 1 cells, 2
        // search text.
        filter.column = int(types.size());
        types.push_back(G_TYPE_STRING);
        GtkListStore* store = gtk_list_store_newv(int(types.size()), types.data());
        for (size_t r = 0; r < desc.rows.size(); ++r) {
            const auto& row = desc.rows[r];
            GtkTreeIter it;
            gtk_list_store_append(store, &it);
            if (pictures) {
                // The images list may be shorter than the rows; the rows beyond its end get no
                // picture.
                GdkPixbuf* picture = row_picture(r < desc.images.size() ? desc.images[r] : "", 64, 56);
                gtk_list_store_set(store, &it, 0, picture, -1);
                // The store took its own reference, so this one is dropped.
                if (picture) g_object_unref(picture);
            }
            std::string search;
            for (int c = 0; c < ncols; ++c) {
                // A row shorter than the column list is filled up with empty cells; cells beyond
                // the last column are ignored.
                const char* cell = c < int(row.size()) ? row[size_t(c)].c_str() : "";
                gtk_list_store_set(store, &it, first_cell + c, cell, -1);
                // The line break keeps a match inside one cell: "Gold" and "12" become
                // "gold\n12\n", so typing "d1" does not find the row.
                search += lower_case(cell) + "\n";
            }
            gtk_list_store_set(store, &it, filter.column, search.c_str(), -1);
        }
        GtkTreeModel* shown = gtk_tree_model_filter_new(GTK_TREE_MODEL(store), nullptr);
        // Ownership forms a chain: the view holds the filter model, which holds the store.
        // Destroying the dialog frees them all.
        g_object_unref(store);
        filter.model = GTK_TREE_MODEL_FILTER(shown);
        gtk_tree_model_filter_set_visible_func(filter.model, row_is_kept, &filter, nullptr);
        GtkWidget* view = gtk_tree_view_new_with_model(shown);
        g_object_unref(shown);
        filter.view = GTK_TREE_VIEW(view);
        if (pictures) {
            GtkCellRenderer* r = gtk_cell_renderer_pixbuf_new();
            // A fixed cell a little larger than the 64 x 56 limit keeps rows the same height, with
            // or without a picture.
            gtk_cell_renderer_set_fixed_size(r, 68, 60);
            gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                                        gtk_tree_view_column_new_with_attributes("", r, "pixbuf", 0, nullptr));
        }
        for (int c = 0; c < ncols; ++c) {
            GtkCellRenderer* r = gtk_cell_renderer_text_new();
            GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(desc.columns[size_t(c)].c_str(), r,
                                                                              "text", first_cell + c, nullptr);
            gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
        }
        gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
        // The handler only ends the dialog with the choose button's response; the row is read from
        // the cursor afterwards, so both ways share one path.
        g_signal_connect(view, "row-activated",
                         G_CALLBACK(+[](GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer dialog) {
                             gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
                         }),
                         d);
        GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_container_add(GTK_CONTAINER(scroll), view);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_container_set_border_width(GTK_CONTAINER(box), 10);
        if (!desc.prompt.empty()) {
            GtkWidget* label = gtk_label_new(desc.prompt.c_str());
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
        }
        GtkWidget* entry = nullptr;
        if (desc.filter) {
            entry = gtk_entry_new();
            gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Type to filter by name or number");
            // Return in the entry triggers the dialog's default response, which is set to the
            // choose button below.
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            // The order matters: the new text must be stored before refiltering, and the cursor is
            // set last because its old row may be hidden now. Return then takes the first match
            // unless the user moves on.
            g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer data) {
                                 ListFilter* f = static_cast<ListFilter*>(data);
                                 f->text = lower_case(gtk_entry_get_text(GTK_ENTRY(e)));
                                 gtk_tree_model_filter_refilter(f->model);
                                 put_cursor(f->view, 0);
                             }),
                             &filter);
            // Moves the list's cursor while the focus stays in the entry. Returning TRUE keeps the
            // entry from using these keys itself; FALSE lets other keys through for typing.
            g_signal_connect(entry, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* ev, gpointer data) -> gboolean {
                                 GtkTreeView* v = static_cast<ListFilter*>(data)->view;
                                 int step = 0;
                                 switch (ev->keyval) {
                                     case GDK_KEY_Up: case GDK_KEY_KP_Up: step = -1; break;
                                     case GDK_KEY_Down: case GDK_KEY_KP_Down: step = 1; break;
                                     case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: step = -8; break;
                                     case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: step = 8; break;
                                     default: return FALSE;
                                 }
                                 const int row = cursor_row(v);
                                 // Without a cursor any of these keys goes to the first row.
                                 // Otherwise put_cursor holds the target inside the list: Page Up
                                 // from row 3 asks for -5 and lands on 0.
                                 put_cursor(v, row < 0 ? 0 : row + step);
                                 return TRUE;
                             }),
                             &filter);
            gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(d))), box, TRUE, TRUE, 0);
        gtk_dialog_add_button(GTK_DIALOG(d), "_Cancel", GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(d), desc.choose_label.c_str(), GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
        gtk_widget_show_all(d);

        // The first choice is selected, in view and has the keyboard (or
        // the filter has it).
        if (desc.selected >= 0 && desc.selected < int(desc.rows.size())) {
            // Nothing has been typed yet, so the shown list is the whole list and the index in
            // desc.rows can be used unchanged.
            GtkTreePath* path = gtk_tree_path_new_from_indices(desc.selected, -1);
            gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
            gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view), path, nullptr, TRUE, 0.5f, 0.0f);
            gtk_tree_path_free(path);
        }
        gtk_widget_grab_focus(entry ? entry : view);

        if (run_modal(d) == GTK_RESPONSE_ACCEPT) {
            GtkTreePath* path = nullptr;
            // This path counts shown rows only. If the filter keeps rows 1 and 4 of the full list,
            // the second shown row has path 1 and converts to 4, the index the caller expects.
            gtk_tree_view_get_cursor(GTK_TREE_VIEW(view), &path, nullptr);
            if (path) {
                // The row of the whole list that the shown row is.
                GtkTreePath* row = gtk_tree_model_filter_convert_path_to_child_path(filter.model, path);
                const gint* idx = row ? gtk_tree_path_get_indices(row) : nullptr;
                if (idx) result = idx[0];
                if (row) gtk_tree_path_free(row);
                gtk_tree_path_free(path);
            }
        }
        // Comes after the cursor was read, and while filter, which the callbacks point to, still
        // exists.
        gtk_widget_destroy(d);
        platform_clear_keys();
    });
    return result;
}

bool GtkWindowSystem::get_open_file_name(HWND owner, const OpenFileRequest& req,
                                         std::string* path) {
    // Becomes true only once *path is written; on cancel the caller's string is left as it was.
    bool ok = false;
    run_on_ui([&] {
        GtkWindow* parent = (owner && window_) ? GTK_WINDOW(window_) : nullptr;
        GtkWidget* d = gtk_file_chooser_dialog_new(req.title.c_str(), parent,
                                                   GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                   GTK_RESPONSE_CANCEL, "_Open",
                                                   GTK_RESPONSE_ACCEPT, nullptr);
        // Without a pattern no filter is added, and the chooser lists all files.
        if (!req.filter_pattern.empty()) {
            GtkFileFilter* f = gtk_file_filter_new();
            gtk_file_filter_set_name(f, req.filter_name.c_str());
            gtk_file_filter_add_pattern(f, req.filter_pattern.c_str());
            // Image files are often named in capitals.
            std::string upper = req.filter_pattern;
            // "*.bmp" also gets "*.BMP", but a mixed-case name such as "a.Bmp" fits neither and
            // shows only under "All files".
            for (char& c : upper) c = char(g_ascii_toupper(c));
            if (upper != req.filter_pattern) gtk_file_filter_add_pattern(f, upper.c_str());
            // The chooser takes over the new filter's floating reference, so neither filter is
            // unreferenced here.
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), f);
            GtkFileFilter* all = gtk_file_filter_new();
            gtk_file_filter_set_name(all, "All files");
            gtk_file_filter_add_pattern(all, "*");
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), all);
        }
        gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
        if (run_modal(d) == GTK_RESPONSE_ACCEPT) {
            gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
            // Null when the choice has no local file name; that is reported like a cancel.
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

}  // namespace vantor_gtk
