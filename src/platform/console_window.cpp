/*
 * Writes each message box to standard error, then settles its result: an OK-style box returns at
 * once, a Yes/No box takes the stored policy or one line of standard input.
 */
#include "platform/console_window.h"

#include <cstdio>
#include <iostream>

ConsoleWindowSystem::ConsoleWindowSystem(std::string tool, Questions questions)
    : tool_(std::move(tool)), questions_(questions) {}

int ConsoleWindowSystem::message_box(HWND, const std::string& text, const std::string& caption, unsigned style) {
    // Progress lines on standard output come first.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: %s\n", tool_.c_str(), caption.c_str(), text.c_str());
    if ((style & MB_BUTTONMASK) != MB_YESNO) return IDOK;
    switch (questions_) {
        case Questions::AnswerYes:
            std::fprintf(stderr, "(answered yes by --yes)\n");
            return IDYES;
        case Questions::AnswerNo:
            return IDNO;
        case Questions::Ask:
            break;
    }
    std::fprintf(stderr, "[y/N] ");
    std::string answer;
    // End of input counts as no, so a run without a terminal gets the refusing answer.
    if (!std::getline(std::cin, answer)) return IDNO;
    return (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) ? IDYES : IDNO;
}
