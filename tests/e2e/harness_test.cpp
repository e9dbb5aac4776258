// The harness itself: a window that has gone is an ordinary result.
#include "harness.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

namespace {

TEST(Harness, AWindowThatHasGoneIsAnOrdinaryResult) {
    e2e::Xvfb x(640, 480);
    ASSERT_TRUE(x.ok());
    e2e::Client c(x);
    // A window of another client, mapped and then destroyed: its id is stale.
    Display* other = XOpenDisplay(x.display().c_str());
    ASSERT_NE(other, nullptr);
    const ::Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 50, 40, 0, 0, 0);
    XMapWindow(other, w);
    XSync(other, False);
    ASSERT_TRUE(e2e::wait_until([&] { return !c.capture(w).empty(); }, 10));
    XDestroyWindow(other, w);
    XSync(other, False);
    XCloseDisplay(other);

    const int errors_before = e2e::Client::x_errors();
    EXPECT_TRUE(c.capture(w).empty());
    EXPECT_TRUE(c.wait_picture(w, [](const e2e::Image&) { return true; }, 0.2).empty());
    EXPECT_TRUE(c.wait_gone(w, 5));
    EXPECT_GT(e2e::Client::x_errors(), errors_before);
}

}  // namespace
