// The gui session's X connection: an X error of its own requests (a window that closed while the
// session looked at it) is ignored instead of ending the host through Xlib's default handler, and
// the errors of every other connection still reach the handler that was there before.
#include "q3host/Gui/XTestInput.h"

// gtest ahead of Xlib, whose macros (None, Bool) break gtest's headers when it comes first in a batch
#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{

int gXTestInputForeignErrors = 0;

int countXTestInputForeignError(Display*, XErrorEvent*)
{
    ++gXTestInputForeignErrors;
    return 0;
}

// A window id that no longer names a window: made and destroyed on a connection of its own.
unsigned long closedWindow(Display* display)
{
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, window);
    XSync(display, False);
    return window;
}

TEST(XTestInputX11, ItsOwnErrorsAreIgnoredAndOthersGoOnToTheHandlerBefore)
{
    Display* other = XOpenDisplay(nullptr);
    if (!other) GTEST_SKIP() << "no X display";
    const XErrorHandler before = XSetErrorHandler(&countXTestInputForeignError);
    {
        q3host::XTestInput input;
        if (!input.isOpen())
        {
            XSetErrorHandler(before);
            XCloseDisplay(other);
            GTEST_SKIP() << "no XTest on this display";
        }
        const unsigned long gone = closedWindow(other);
        int width = 0, height = 0;
        EXPECT_TRUE(input.readScreen(gone, width, height).empty());
        input.moveTo(gone, 1, 1); // its coordinates cannot be translated: BadWindow on the input's connection
        input.sync();
        EXPECT_EQ(gXTestInputForeignErrors, 0) << "the input's own errors stay with it";

        XWindowAttributes attributes{};
        XGetWindowAttributes(other, gone, &attributes);
        XSync(other, False);
        EXPECT_EQ(gXTestInputForeignErrors, 1) << "another connection's error reached the handler before";
    }
    // the input closed: the handler before is back
    XWindowAttributes attributes{};
    XGetWindowAttributes(other, closedWindow(other), &attributes);
    XSync(other, False);
    EXPECT_EQ(gXTestInputForeignErrors, 2);
    XSetErrorHandler(before);
    XCloseDisplay(other);
}

} // namespace
