// Every message box of the engine: the boxes it shows itself, and the
// notices that the layers below hand up (base/notice.h), shown as boxes.
#pragma once

#include "base/notice.h"
#include "platform/window.h"

#include <string>

// The one way the engine shows a message box: modal, with the given text,
// caption and style (an MB_ icon and buttons), owned by the main window.
// Returns the button that closed it (IDOK, IDYES or IDNO).
int show_message_box(const std::string& text, const std::string& caption, unsigned style);
// The same box with another owner; null for none (the boxes before the main
// window exists, and the music host's).
int show_message_box(HWND owner, const std::string& text, const std::string& caption, unsigned style);

// A notice's box: its text, caption and style, owned by the main window or
// by none. Returns the button that closed it.
int show_notice(const Notice& notice);
// The boxes of `notes`, one after the other.
void show_notices(const Notices& notes);

// The notice sink that shows every notice as its box at once.
class MessageBoxSink : public NoticeSink {
public:
    int notify(const Notice& notice) override { return show_notice(notice); }
};
// The one such sink of the engine.
NoticeSink& message_box_sink();

void Error_Message(const std::string& text, const std::string& title);
void File_Open_Error(const std::string& text);
[[noreturn]] void abort_on_error(const std::string& message);
