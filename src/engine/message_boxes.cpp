/*
 * Brings notices, errors and plain texts down to a single MessageBox call, through the overload
 * that takes an owner. The main window's handle is read anew for each box, so a box shown before
 * that handle is set has whatever owner it holds then. Only the fatal exit goes another way,
 * through Allegro's own message function.
 */
#include "engine/message_boxes.h"

#include "base/variables.h"

#include <allegro.h>

#include <cstdlib>

int show_message_box(HWND owner, const std::string& text, const std::string& caption, unsigned style) {
    return MessageBox(owner, text.c_str(), caption.c_str(), style);
}

int show_message_box(const std::string& text, const std::string& caption, unsigned style) {
    return show_message_box(MAIN_WINDOW_HANDLE, text, caption, style);
}

int show_notice(const Notice& notice) {
    return show_message_box(notice.owned ? MAIN_WINDOW_HANDLE : nullptr, notice.text, notice.caption, notice.style);
}

void show_notices(const Notices& notes) {
    for (const Notice& n : notes) show_notice(n);
}

// The sink is created at the first call and lives until the program ends, so callers may keep the
// reference.
NoticeSink& message_box_sink() {
    static MessageBoxSink sink;
    return sink;
}

void Error_Message(const std::string& text, const std::string& title) { show_notice(error_notice(text, title)); }

void File_Open_Error(const std::string& text) { show_notice(file_open_notice(text)); }

void abort_on_error(const std::string& message) {
    // Graphics mode is left first, so that the message is not hidden behind a full-screen picture;
    // screen is null as long as no mode has been set.
    if (screen) set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("\n%s\nLast Allegro error: '%s'\n", message.c_str(), allegro_error);
    exit(-1);
}
