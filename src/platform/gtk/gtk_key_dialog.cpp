// The key dialog of the GTK backend: a list of actions and their keys; a
// row activated waits for the key it is to get.
#include "platform/allegro_linux.h"
#include "platform/gtk/window_gtk_internal.h"
#include "platform/keymap.h"

#include <gdk/gdkkeysyms.h>

namespace vantor_gtk {

namespace {

// GTK's own response ids are negative, so a positive one cannot be taken for Close or the window's
// close box.
constexpr int RESPONSE_RESET = 1;

// Lives on the stack of key_dialog_box, and the signal handlers hold a bare pointer to it. It must
// therefore outlast the dialog, which is destroyed before the state goes out of scope.
struct KeyDialogState {
    const KeyDialogDesc* desc = nullptr;
    GtkListStore* store = nullptr;
    GtkWidget* view = nullptr;
    GtkWidget* status = nullptr;
    int ncols = 0;
    int waiting_row = -1;  // the row waiting for its key
};

// Clearing the store also drops the cursor, so callers that refill a list already on screen call
// select_row afterwards.
void fill_rows(KeyDialogState& st) {
    gtk_list_store_clear(st.store);
    if (!st.desc->rows) return;
    for (const auto& row : st.desc->rows()) {
        GtkTreeIter it;
        gtk_list_store_append(st.store, &it);
        // Every column gets a value: with ncols 3, a row of two cells gets "" in column 2, and a
        // fourth cell would be left out.
        for (int c = 0; c < st.ncols; ++c)
            gtk_list_store_set(st.store, &it, c, c < int(row.size()) ? row[size_t(c)].c_str() : "", -1);
    }
}

void select_row(KeyDialogState& st, int row) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(st.view), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

// Asks for the rows afresh rather than reading the store; a row out of range or without cells
// gives an empty name.
std::string first_cell(KeyDialogState& st, int row) {
    if (!st.desc->rows) return "";
    const auto rows = st.desc->rows();
    return row >= 0 && row < int(rows.size()) && !rows[size_t(row)].empty() ? rows[size_t(row)][0] : "";
}

void on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    auto& st = *static_cast<KeyDialogState*>(data);
    // The indices belong to the path and are not freed here. The list is flat, so the first index
    // is the row number.
    const gint* idx = gtk_tree_path_get_indices(path);
    if (!idx) return;
    st.waiting_row = idx[0];
    const std::string text = "Press the new key for " + first_cell(st, st.waiting_row) + " (Esc keeps the key).";
    gtk_label_set_text(GTK_LABEL(st.status), text.c_str());
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& st = *static_cast<KeyDialogState*>(data);
    // With no row waiting the key goes on to the dialog, where Esc closes it and Return activates
    // the selected row.
    if (st.waiting_row < 0) return FALSE;
    const int row = st.waiting_row;
    // One key press ends the wait, even Esc or an unknown key; to try again the row must be
    // activated again.
    st.waiting_row = -1;
    if (event->keyval == GDK_KEY_Escape) {
        gtk_label_set_text(GTK_LABEL(st.status), "");
        return TRUE;
    }
    const int k = allegro_key_for_x11(event->hardware_keycode, event->keyval);
    std::string text;
    if (!k)
        text = "VANTOR does not know that key.";
    else if (st.desc->on_key)
        text = st.desc->on_key(row, k, (event->state & GDK_SHIFT_MASK) != 0);
    // All rows are read again, not just this one, so a change on_key made to another row shows
    // too.
    fill_rows(st);
    select_row(st, row);
    gtk_label_set_text(GTK_LABEL(st.status), text.c_str());
    return TRUE;
}

}  // namespace

// Blocks the caller until the dialog closes; the callbacks in desc run on the window thread.
// Returns IDOK however the dialog was closed, and -1 if there are no columns or the window thread
// no longer serves requests.
int GtkWindowSystem::key_dialog_box(const KeyDialogDesc& desc, HWND owner) {
    int result = -1;
    run_on_ui([&] {
        KeyDialogState st;
        st.desc = &desc;
        st.ncols = int(desc.columns.size());
        if (st.ncols == 0) return;
        // The owner only decides whether there is a parent; the parent itself is the main window.
        GtkWindow* parent = (owner && window_) ? GTK_WINDOW(window_) : nullptr;
        GtkWidget* d = new_modal_dialog(desc.caption, parent, 460, 620);
        st.view = new_list_view(desc.columns, &st.store);
        fill_rows(st);
        g_signal_connect(st.view, "row-activated", G_CALLBACK(on_row_activated), &st);
        // Before the dialog's own handlers, which would take Esc and Return.
        g_signal_connect(d, "key-press-event", G_CALLBACK(on_key_press), &st);

        GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_container_add(GTK_CONTAINER(scroll), st.view);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_container_set_border_width(GTK_CONTAINER(box), 10);
        if (!desc.prompt.empty()) {
            GtkWidget* label = gtk_label_new(desc.prompt.c_str());
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
            gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
        st.status = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(st.status), 0.0f);
        gtk_box_pack_start(GTK_BOX(box), st.status, FALSE, FALSE, 0);
        if (!desc.notes.empty()) {
            GtkWidget* notes = gtk_label_new(desc.notes.c_str());
            gtk_label_set_xalign(GTK_LABEL(notes), 0.0f);
            gtk_label_set_line_wrap(GTK_LABEL(notes), TRUE);
            gtk_box_pack_start(GTK_BOX(box), notes, FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(d))), box, TRUE, TRUE, 0);
        gtk_dialog_add_button(GTK_DIALOG(d), "_Reset", RESPONSE_RESET);
        gtk_dialog_add_button(GTK_DIALOG(d), "_Close", GTK_RESPONSE_CLOSE);
        gtk_widget_show_all(d);
        select_row(st, 0);
        gtk_widget_grab_focus(st.view);

        for (;;) {
            const int r = run_modal(d);
            // Only Reset keeps the dialog going; any other response, Esc and the close box
            // included, ends the loop.
            if (r != RESPONSE_RESET) break;
            const std::string text = desc.on_reset ? desc.on_reset() : "";
            fill_rows(st);
            select_row(st, 0);
            gtk_label_set_text(GTK_LABEL(st.status), text.c_str());
            // A click on Reset moves the focus to the button; without this, Return would press
            // Reset again instead of activating a row.
            gtk_widget_grab_focus(st.view);
        }
        result = IDOK;
        gtk_widget_destroy(d);
        // Key events went to the dialog while it was open, so the main window's on_key may have
        // missed a release.
        platform_clear_keys();
    });
    return result;
}

}  // namespace vantor_gtk
