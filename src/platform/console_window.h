// Console backend of the window-system layer, for the command-line tools: the
// headless layer, with every message box written to standard error as
// "tool: caption: text". A Yes/No question is asked on the terminal, or
// answered for it as the tool chose.
#pragma once

#include "platform/window_headless.h"

#include <string>

class ConsoleWindowSystem : public HeadlessWindowSystem {
public:
    enum class Questions { Ask, AnswerYes, AnswerNo };

    ConsoleWindowSystem(std::string tool, Questions questions);

    int message_box(HWND owner, const std::string& text, const std::string& caption, unsigned style) override;

private:
    std::string tool_;
    Questions questions_;
};
