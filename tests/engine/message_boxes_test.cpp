// The engine's message boxes: the standard error boxes, a notice shown as its
// box, and the library's last message before the program ends.
#include "base/variables.h"
#include "engine/message_boxes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(MessageBoxes, NoticesAreShownWithTheirStyleAndOwner) {
    HeadlessWindowSystem* ws = install_headless();
    MAIN_WINDOW_HANDLE = reinterpret_cast<HWND>(0x1234);
    show_notices({file_open_notice("Resources/Levels/16.CDL"), Notice{"Yes?", "Q", MB_YESNO | MB_ICONWARNING, false}});
    ws->queue_answer(IDNO);
    EXPECT_EQ(message_box_sink().notify(Notice{"Again?", "Q", MB_YESNO | MB_ICONWARNING, false}), IDNO);
    const auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, "Error opening file!");
    EXPECT_EQ(boxes[0].text, "Could not open \"Resources/Levels/16.CDL\".");
    EXPECT_EQ(boxes[0].style, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_EQ(boxes[0].owner, MAIN_WINDOW_HANDLE);
    EXPECT_EQ(boxes[1].style, unsigned(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(boxes[1].owner, nullptr);
    EXPECT_EQ(boxes[2].text, "Again?");
    MAIN_WINDOW_HANDLE = nullptr;
}

TEST(MessageBoxes, ErrorBoxes) {
    HeadlessWindowSystem* ws = install_headless();
    File_Open_Error("Resources/Levels/16.CDL");
    Error_Message("Some text", "Some title");
    auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Error opening file!");
    EXPECT_EQ(boxes[0].text, "Could not open \"Resources/Levels/16.CDL\".");
    EXPECT_EQ(boxes[0].icon(), unsigned(MB_ICONERROR));
    EXPECT_EQ(boxes[1].caption, "Some title");
    EXPECT_EQ(boxes[1].text, "Some text");
    EXPECT_EQ(boxes[1].icon(), unsigned(MB_ICONERROR));
    EXPECT_EQ(boxes[1].buttons(), unsigned(MB_OK));
    for (auto& b : boxes) EXPECT_EQ(b.owner, MAIN_WINDOW_HANDLE);
}

// The library message goes through the window layer, then the program ends
// with exit code -1 (255 as seen by the parent).
TEST(MessageBoxesDeathTest, AbortOnErrorShowsTheLibraryMessageAndExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            install_headless();
            start_allegro_for_tests();
            // Print what reached the window layer so the parent can check it.
            struct Printer : HeadlessWindowSystem {
                int message_box(HWND, const std::string& text, const std::string&, unsigned) override {
                    fprintf(stderr, "BOX[%s]", text.c_str());
                    return IDOK;
                }
            };
            set_window_system(new Printer());
            abort_on_error("Couldn't install mouse!");
        },
        ::testing::ExitedWithCode(255),
        "BOX\\[\nCouldn't install mouse!\nLast Allegro error: '.*'\n\\]");
}

}  // namespace
