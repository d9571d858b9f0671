#include "Platform/x11/X11Cursor.h"
#include "Platform/x11/X11Event.h"
#include "X11TestRig.h"

#include <X11/Xlib.h>

#include <future>
#include <thread>
#include <poll.h>
#include <vector>

using x11test::HostRig;

namespace
{

// premultiplied RGBA, byte 0 red; what the window shows is the colour channels over black
std::vector<uint32_t> patternPicture(int w, int h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32_t r = static_cast<uint32_t>(x * 7 & 0xff), g = static_cast<uint32_t>(y * 13 & 0xff), b = 0x55;
            const uint32_t a = (x + y) % 3 == 0 ? 0x80u : 0xffu;
            pixels[static_cast<size_t>(y) * w + x] = (r * a / 255) | (g * a / 255) << 8 | (b * a / 255) << 16 | a << 24;
        }
    return pixels;
}

uint32_t shown(uint32_t premultiplied)
{
    return (premultiplied & 0x00ffffffu) | 0xff000000u;
}

int gForeignErrors = 0;
int countForeignError(Display*, XErrorEvent*)
{
    ++gForeignErrors;
    return 0;
}

} // namespace

TEST(X11Window, ChildOfTheHostsWindowShowsTheBlittedPixels)
{
    HostRig rig;
    X11_REQUIRE(rig);
    x11::Connection editor;
    x11::Window child(editor, rig.parentId(), x11::Window::Kind::Child, 0, 0, 64, 48);
    ASSERT_TRUE(child.isValid());
    child.show();
    editor.sync();
    const std::vector<uint32_t> picture = patternPicture(64, 48);
    child.blit({picture.data(), 64, 48, 64}, {0, 0, 64, 48});
    const std::vector<uint32_t> back = child.readPixels({0, 0, 64, 48});
    ASSERT_EQ(back.size(), picture.size());
    for (size_t i = 0; i < picture.size(); ++i) ASSERT_EQ(back[i], shown(picture[i])) << "pixel " << i;

    // a part of the picture changes only that part of the window
    std::vector<uint32_t> white(picture.size(), 0xffffffffu);
    child.blit({white.data(), 64, 48, 64}, {10, 5, 4, 3});
    const std::vector<uint32_t> after = child.readPixels({0, 0, 64, 48});
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool inside = x >= 10 && x < 14 && y >= 5 && y < 8;
            const size_t i = static_cast<size_t>(y) * 64 + x;
            ASSERT_EQ(after[i], inside ? 0xffffffffu : shown(picture[i])) << x << "," << y;
        }
    // the virtual display is local: the picture goes through shared memory
    EXPECT_TRUE(child.usesSharedMemory());
}

TEST(X11Window, BadParentsAndSizesAreRefusedWithoutEndingTheProcess)
{
    HostRig rig;
    X11_REQUIRE(rig);
    x11::Connection editor;
    x11::WindowId destroyed = 0;
    {
        x11::Window gone(rig.host, 0, x11::Window::Kind::TopLevel, 0, 0, 10, 10);
        destroyed = gone.id();
    }
    rig.host.sync();
    struct Case
    {
        x11::WindowId parent;
        int width, height;
        const char* what;
    };
    const Case cases[] = {
        {0x3fffff0, 64, 48, "an id no client made"},
        {destroyed, 64, 48, "a destroyed window"},
        {rig.parentId(), 0, 48, "no width"},
        {rig.parentId(), 64, -1, "a negative height"},
        {rig.parentId(), 100000, 20, "wider than the server takes"},
        {rig.parentId(), 16384, 16384, "more pixels than an editor may have"},
    };
    for (const Case& c : cases)
    {
        x11::Window child(editor, c.parent, x11::Window::Kind::Child, 0, 0, c.width, c.height);
        EXPECT_FALSE(child.isValid()) << c.what;
        std::vector<uint32_t> picture(16, 0xff0000ffu);
        child.blit({picture.data(), 4, 4, 4}, {0, 0, 4, 4});
        EXPECT_TRUE(child.readPixels({0, 0, 4, 4}).empty()) << c.what;
    }
    EXPECT_TRUE(editor.isOpen());
    EXPECT_FALSE(editor.windowExists(destroyed));
    EXPECT_TRUE(editor.windowExists(rig.parentId()));
}

TEST(X11Window, AParentDestroyedUnderTheEditorEndsItsWindowQuietly)
{
    HostRig rig;
    X11_REQUIRE(rig);
    x11::Connection editor;
    x11::Window child(editor, rig.parentId(), x11::Window::Kind::Child, 0, 0, 32, 32);
    ASSERT_TRUE(child.isValid());
    child.show();
    editor.sync();
    rig.destroyParent();
    bool gone = false;
    x11::Event event;
    x11test::pumpUntil(
        [&]
        {
            while (x11::nextEvent(editor, &event))
                if (event.type == x11::Event::Type::Gone && event.window == child.id()) gone = true;
        },
        [&] { return gone; });
    EXPECT_TRUE(gone);
    std::vector<uint32_t> picture(32 * 32, 0xff00ff00u);
    child.blit({picture.data(), 32, 32, 32}, {0, 0, 32, 32}); // the server refuses it; the trap keeps it quiet
    EXPECT_FALSE(child.isValid()) << "a failed blit marks the window gone";
    EXPECT_TRUE(editor.isOpen());
}

TEST(X11Connection, TrapsRestoreTheHandlerBeforeThemAndPassOtherConnectionsErrorsOn)
{
    HostRig rig;
    X11_REQUIRE(rig);
    x11::Connection editor;
    gForeignErrors = 0;
    auto* const before = XSetErrorHandler(countForeignError);
    {
        x11::ErrorTrap trap(editor);
        XMapWindow(static_cast<Display*>(editor.native()), 0x3fffff0); // fails on the editor's connection
        XMapWindow(static_cast<Display*>(rig.host.native()), 0x3fffff0); // fails on the host's
        rig.host.sync();
        EXPECT_TRUE(trap.failed());
        EXPECT_NE(trap.firstErrorCode(), 0);
        {
            x11::ErrorTrap inner(editor);
            EXPECT_FALSE(inner.failed()) << "a nested trap starts clean";
        }
    }
    EXPECT_EQ(gForeignErrors, 1) << "the host's error reached the host's handler";
    EXPECT_EQ(XSetErrorHandler(before), countForeignError) << "the host's handler is back";
}

// A host (or a second client) may trap its own connection's errors on another thread while the
// editor traps on the main thread; the two ending out of order must leave no trap behind and put
// back the handler from before them.
TEST(X11Connection, TrapsOnTwoThreadsEndingOutOfOrderLeaveNothingBehind)
{
    HostRig rig;
    X11_REQUIRE(rig);
    x11::Connection editor, other;
    gForeignErrors = 0;
    auto* const before = XSetErrorHandler(countForeignError);
    std::promise<void> otherTrapped, editorUntrapped;
    std::thread elsewhere(
        [&]
        {
            x11::ErrorTrap trap(other);
            otherTrapped.set_value();
            editorUntrapped.get_future().wait();
            XMapWindow(static_cast<Display*>(other.native()), 0x3fffff0);
            EXPECT_TRUE(trap.failed()) << "the other thread's trap takes its connection's error";
        });
    {
        x11::ErrorTrap trap(editor);
        otherTrapped.get_future().wait();
    }
    editorUntrapped.set_value();
    elsewhere.join();
    {
        x11::ErrorTrap trap(editor);
        XMapWindow(static_cast<Display*>(rig.host.native()), 0x3fffff0); // fails on the host's
        rig.host.sync();
        EXPECT_FALSE(trap.failed());
    }
    EXPECT_EQ(gForeignErrors, 1) << "the host's error reached the host's handler";
    EXPECT_EQ(XSetErrorHandler(before), countForeignError) << "the host's handler is back";
}

TEST(X11Connection, ALostConnectionLeavesTheProcessRunning)
{
    HostRig rig;
    X11_REQUIRE(rig);
    x11::Connection editor;
    x11::Window child(editor, rig.parentId(), x11::Window::Kind::Child, 0, 0, 16, 16);
    ASSERT_TRUE(child.isValid());
    editor.sync();
    XKillClient(static_cast<Display*>(rig.host.native()), child.id()); // the server drops the editor's client
    rig.host.sync();
    editor.sync();
    EXPECT_TRUE(editor.isLost());
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(editor.pending(), 0);
    std::vector<uint32_t> picture(16 * 16, 0xffffffffu);
    child.blit({picture.data(), 16, 16, 16}, {0, 0, 16, 16}); // nothing is sent on a dead connection
}

TEST(X11Cursor, EveryKindGivesACursorFromTheThemeOrTheFont)
{
    HostRig rig;
    X11_REQUIRE(rig);
    x11::Cursors cursors(rig.host);
    for (int kind = 0; kind < x11::kSystemCursorKinds; ++kind)
    {
        EXPECT_NE(cursors.get(kind), 0u) << kind;
        cursors.apply(rig.parentId(), kind);
    }
    EXPECT_EQ(cursors.get(-1), cursors.get(0));
    rig.host.sync();
}

// An idle editor's look for events reads nothing from the socket; an event waits to be read either
// on the socket or in the library, where a round trip of the editor's put it while it read the
// answer: both count as pending. A look that leaves the socket alone (the one after a tick) still
// finds what the library holds, and what waits on the socket once a request of the editor's went out.
TEST(X11Connection, EveryEventThatCameIsPending)
{
    struct Case
    {
        const char* road;
        bool roundTrip;      // the editor syncs after the event came, or it waits on the socket
        bool requestSent;    // a request of the editor's went out after the last look
        int withoutSocket;   // what a look that leaves the socket alone counts
    };
    const Case cases[] = {
        {"waiting on the socket", false, false, 0},
        {"read by a round trip", true, false, 1},
        {"waiting on the socket after a request", false, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.road);
        HostRig rig;
        X11_REQUIRE(rig);
        x11::Connection editor;
        x11::Window child(editor, rig.parentId(), x11::Window::Kind::Child, 0, 0, 16, 16);
        ASSERT_TRUE(child.isValid());
        editor.sync();
        x11::Event event;
        while (x11::nextEvent(editor, &event)) {}
        EXPECT_EQ(editor.pending(), 0);
        EXPECT_EQ(editor.pending(false), 0);

        auto* host = static_cast<Display*>(rig.host.native());
        XEvent note{};
        note.xclient.type = ClientMessage;
        note.xclient.window = child.id();
        note.xclient.format = 32;
        note.xclient.message_type = XInternAtom(host, "Q3_TEST_NOTE", False);
        XSendEvent(host, child.id(), False, 0, &note); // to the window's own client
        rig.host.sync();
        pollfd socket{editor.fd(), POLLIN, 0};
        if (c.roundTrip)
            editor.sync(); // the answer comes after the event: the library reads both
        else
            ASSERT_EQ(poll(&socket, 1, 1000), 1) << "the event reached the editor's socket";
        if (c.requestSent) XNoOp(static_cast<Display*>(editor.native()));
        EXPECT_EQ(editor.pending(false), c.withoutSocket);
        EXPECT_EQ(editor.pending(), 1);
        ASSERT_TRUE(x11::nextEvent(editor, &event));
        EXPECT_EQ(event.window, child.id());
        EXPECT_EQ(editor.pending(), 0);
    }
}
