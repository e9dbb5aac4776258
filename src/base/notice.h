// What a unit below the engine hands up instead of showing a message box: the
// caption, text, icon and buttons of the box, and whether the main window owns
// it. The engine shows notices as boxes (engine/message_boxes.h); a tool
// writes them to standard error and chooses its exit status from them.
#pragma once

#include "platform/window.h"

#include <string>
#include <vector>

struct Notice {
    std::string text;
    std::string caption;
    unsigned style = MB_OK | MB_ICONERROR;  // an MB_ icon and buttons
    bool owned = true;                      // owned by the main window; false: no owner

    // An error, as opposed to a warning or a piece of information: what a
    // tool counts as a failure.
    bool is_error() const { return (style & MB_ICONMASK) == MB_ICONERROR; }
};

// The notes of one operation, in the order their boxes are shown.
using Notices = std::vector<Notice>;

// The error box with the given text and caption.
Notice error_notice(const std::string& text, const std::string& caption);
// "Could not open \"<path>\"." under "Error opening file!".
Notice file_open_notice(const std::string& path);

// Appends `more` to `notes`, keeping the order.
void append_notices(Notices* notes, const Notices& more);
// Empties `notes` and returns what it held.
Notices take_notices(Notices* notes);

// Where a unit that cannot return its notes (a loop that runs on, a module's
// callback) hands them, as soon as they arise: the engine shows them as
// boxes, a tool prints them. Installed by whoever calls that unit.
class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    // Returns the button that closed the box (IDOK, IDYES or IDNO), or what a
    // tool answers for it.
    virtual int notify(const Notice& notice) = 0;
};

// A tool's way of telling: "tool: caption: text" on standard error.
void print_notice(const std::string& tool, const Notice& notice);
