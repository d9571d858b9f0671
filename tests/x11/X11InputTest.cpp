/*
 * Injects pointer, button and key input over the host's connection and checks what the editor's
 * own connection reports for it. InputRig puts a child window into the host's parent; the tests
 * act through input.rig and read the outcome with next(), which polls the editor. As next()
 * discards events of other types on its way, a test has to ask for events in the order they
 * arrive.
 */
#include "Platform/x11/X11Event.h"
#include "X11TestRig.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <vector>

using x11test::HostRig;

namespace
{

struct InputRig
{
    InputRig() : child(editor, rig.parentId(), x11::Window::Kind::Child, 20, 30, 200, 100)
    {
        // Without a display the constructor stops here, before the display is used, and
        // X11_REQUIRE then skips the test.
        if (!ready()) return;
        child.show();
        // The child must exist on the server before the pointer moves: the move goes over another
        // connection, and the server keeps no order between connections. Showing it first also
        // matters for XSetInputFocus, which gives an error on a window that is not viewable.
        editor.sync();
        rig.movePointer(100, 100);
        XSetInputFocus(static_cast<Display*>(editor.native()), child.id(), RevertToParent, CurrentTime);
        editor.sync();
        drain();
    }
    bool ready() const { return rig.ready() && child.isValid(); }
    void drain()
    {
        x11::Event e;
        editor.sync();
        // The condition is never true, so this keeps reading for the full 30 ms and catches events
        // that come late.
        x11test::pumpUntil([&] { while (x11::nextEvent(editor, &e)) {} }, [] { return false; }, 30);
    }
    // the first event of the type that arrives
    x11::Event next(x11::Event::Type type)
    {
        x11::Event found{}, e;
        x11test::pumpUntil(
            [&]
            {
                // Stops reading at the first match, so later events stay queued for the following
                // call. After a timeout, found is still the value-initialised event.
                while (found.type != type && x11::nextEvent(editor, &e))
                    if (e.type == type) found = e;
            },
            [&] { return found.type == type; });
        return found;
    }

    HostRig rig;
    x11::Connection editor;
    x11::Window child;
};

} // namespace

TEST(X11Input, ButtonsCarryWindowPointsAndTheEditorsModifierBits)
{
    InputRig input;
    X11_REQUIRE(input);
    struct Case
    {
        unsigned long keysym;
        uint32_t bits;
    };
    const Case cases[] = {{0, 0}, {XK_Shift_L, 1}, {XK_Control_L, 8}, {XK_Alt_L, 4}, {XK_Super_L, 2}};
    for (const Case& c : cases)
    {
        // The child sits at (20, 30) in a parent at the screen's origin, so screen point (35, 55)
        // is window point (15, 25).
        input.rig.movePointer(20 + 15, 30 + 25);
        if (c.keysym) input.rig.key(c.keysym, true);
        input.rig.button(1, true);
        const x11::Event press = input.next(x11::Event::Type::Press);
        input.rig.button(1, false);
        const x11::Event release = input.next(x11::Event::Type::Release);
        if (c.keysym) input.rig.key(c.keysym, false);
        EXPECT_EQ(press.button, 1) << c.keysym;
        EXPECT_EQ(press.x, 15);
        EXPECT_EQ(press.y, 25);
        EXPECT_EQ(press.rootX, 35);
        EXPECT_EQ(press.modifiers, c.bits) << c.keysym;
        EXPECT_EQ(release.buttonsHeld, 1u) << "a release reports the button it ends as held";
        input.drain();
    }
}

TEST(X11Input, TheWheelComesAsButtonsFourToSeven)
{
    InputRig input;
    X11_REQUIRE(input);
    input.rig.movePointer(60, 60);
    for (int button = 4; button <= 7; ++button)
    {
        input.rig.button(button, true);
        input.rig.button(button, false);
        EXPECT_EQ(input.next(x11::Event::Type::Press).button, button);
    }
}

TEST(X11Input, KeysGiveWholeCharactersAsUtf8)
{
    InputRig input;
    X11_REQUIRE(input);
    auto* display = static_cast<Display*>(input.rig.host.native());
    // give spare key codes the letters this keyboard lacks
    int low = 0, high = 0;
    XDisplayKeycodes(display, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
    std::vector<int> spare;
    // The map holds perCode symbols for each key code, starting with code low: with low 8 and
    // perCode 7, code 10 begins at index 14. A code counts as spare when its first symbol is
    // empty.
    for (int code = high; code >= low && spare.size() < 2; --code)
        if (map[(code - low) * perCode] == NoSymbol) spare.push_back(code);
    XFree(map);
    ASSERT_EQ(spare.size(), 2u);
    KeySym eAcute = XK_eacute, zhe = XK_Cyrillic_zhe;
    XChangeKeyboardMapping(display, spare[0], 1, &eAcute, 1);
    XChangeKeyboardMapping(display, spare[1], 1, &zhe, 1);
    input.rig.host.sync();
    input.drain(); // the mapping notice
    struct Case
    {
        unsigned long keysym;
        const char* text;
    };
    const Case cases[] = {{XK_a, "a"}, {XK_eacute, "\xc3\xa9"}, {XK_Cyrillic_zhe, "\xd0\xb6"}, {XK_Left, ""}};
    for (const Case& c : cases)
    {
        input.rig.key(c.keysym, true);
        // The release event is left in the queue; the next round's wait for a KeyDown discards it.
        input.rig.key(c.keysym, false);
        const x11::Event down = input.next(x11::Event::Type::KeyDown);
        EXPECT_EQ(down.keysym, c.keysym);
        EXPECT_STREQ(down.text, c.text) << c.keysym;
    }
}
