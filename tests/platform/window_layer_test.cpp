/*
 * Drives the free window functions against a freshly installed headless window system and reads
 * the effects back from that object. Both layer tests install their own, so boxes and menu items
 * recorded by one do not show up in the other. A posted message goes through the queue and is then
 * dispatched to the window's procedure. The last test stands apart and checks the environment the
 * test programs run in.
 */
#include "platform/window.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

TEST(WindowLayer, BoxesAreRecordedAndAnsweredFromTheQueue) {
    HeadlessWindowSystem* ws = install_headless();
    HWND owner = reinterpret_cast<HWND>(uintptr_t(0x1234));
    EXPECT_EQ(MessageBox(owner, "a", "b", MB_OK | MB_ICONINFORMATION), IDOK);
    // With no answer queued, a Yes/No box is answered IDYES; queue_answer decides the box that
    // follows it.
    EXPECT_EQ(MessageBox(nullptr, "q", "Q", MB_YESNO | MB_ICONWARNING), IDYES);
    ws->queue_answer(IDNO);
    EXPECT_EQ(MessageBox(owner, "q2", "Q2", MB_YESNO | MB_ICONWARNING), IDNO);
    auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].icon(), unsigned(MB_ICONINFORMATION));
    EXPECT_EQ(boxes[1].owner, nullptr);
    EXPECT_EQ(boxes[1].buttons(), unsigned(MB_YESNO));
    EXPECT_EQ(boxes[2].caption, "Q2");
}

LRESULT record_proc(HWND, unsigned msg, WPARAM w, LPARAM) {
    static thread_local int dummy;
    (void)dummy;
    // Packs message and parameter into one number, so the result of DispatchMessage shows that
    // both arrived.
    return LRESULT(msg * 100000 + w);
}

// Two items of a menu; the layer treats every id alike.
const int ITEM_START = 101, ITEM_STOP = 102;

TEST(WindowLayer, MessagesPostedFromAnotherThreadReachTheProcedure) {
    HeadlessWindowSystem* ws = install_headless();
    std::vector<MenuItemDesc> bar(1);
    bar[0].label = "&Engine";
    bar[0].items.push_back({ITEM_START, "&Start", false, false, false, {}});
    bar[0].items.push_back({ITEM_STOP, "&Stop", false, true, false, {}});
    HWND w = ws->create_window("T", WindowPlacement{}, bar, record_proc);
    std::thread t([&] { PostMessage(w, WM_COMMAND, ITEM_START, 0); });
    // Joined before GetMessage, so the message is already posted when the loop asks for it.
    t.join();
    MSG m;
    ASSERT_TRUE(GetMessage(&m));
    EXPECT_EQ(DispatchMessage(&m), LRESULT(WM_COMMAND * 100000 + ITEM_START));
    PostQuitMessage(0);
    EXPECT_FALSE(GetMessage(&m));

    HMENU engine = GetSubMenu(GetMenu(w), 0);
    EXPECT_TRUE(ws->item(ITEM_STOP).greyed);
    EnableMenuItem(engine, ITEM_STOP, MF_ENABLED);
    CheckMenuItem(engine, ITEM_START, MF_CHECKED);
    EXPECT_FALSE(ws->item(ITEM_STOP).greyed);
    EXPECT_TRUE(ws->item(ITEM_START).checked);
    SetMenu(w, nullptr);
    EXPECT_FALSE(ws->menu_attached());
    SetMenu(w, GetMenu(w));
    EXPECT_TRUE(ws->menu_attached());
}

}  // namespace

TEST(TestEnvironment, CtestHandsTheBuildPathsToTheTests) {
    for (const char* name : {"VANTOR_SOURCE_DIR", "VANTOR_BUILD_DIR", "VANTOR_RUN_DIR"}) {
        const char* v = std::getenv(name);
        EXPECT_TRUE(v && *v) << name;
    }
}
