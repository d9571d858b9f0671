// The containers on a real display: a skin of a layered pane in a rack inside a scroll view,
// embedded as a host embeds the editor; XTest's wheel scrolls the view and the Alt key switches the
// pane's layer. Each state on screen is compared with its reviewed reference picture.
#include "Controls/Generic/Scroll/HB_View_ScrollView.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Drawing/HB_X11_Context.h"
#include "Support/ReferenceImage.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>

using x11test::HostRig;

namespace
{

constexpr int kWidth = 220, kHeight = 220;

// The rack is 400 high in a view of 200, so there is something to scroll. Each bit of layerMask
// stands for one layer: 1 shows PlainFill on layer 0, 2 shows AltFill on layer 1, and 3 shows
// Stripe on both. The stripe therefore stays put when the layer changes and moves when the view
// scrolls, which lets the pictures tell the two apart.
const char* kSkin = "COLOUR name='track' rgba='303840ff'\n"
                    "COLOUR name='handle' rgba='c0c8d0ff'\n"
                    "COLOUR name='rackBack' rgba='202830ff'\n"
                    "COLOUR name='plain' rgba='3070c0ff'\n"
                    "COLOUR name='alt' rgba='c05030ff'\n"
                    "COLOUR name='stripe' rgba='e0e0e0ff'\n"
                    "CONTROL type='ScrollView' name='Scroll' parent='root' bounds='10 10 200 200'\n"
                    "PROPERTY control='Scroll' name='colours' id='2' value='track'\n"
                    "PROPERTY control='Scroll' name='colours' id='4' value='handle'\n"
                    "PROPERTY control='Scroll' name='Mouse Wheel Scroll Speed' id='0' value='40'\n"
                    "CONTROL type='Rack' name='Rack' parent='Scroll' bounds='0 0 184 400'\n"
                    "PROPERTY control='Rack' name='colours' id='0' value='rackBack'\n"
                    "CONTROL type='Pane' name='Layers' parent='Rack' bounds='0 0 170 380'\n"
                    "PROPERTY control='Layers' name='layer' id='0' value='Plain'\n"
                    "PROPERTY control='Layers' name='layer' id='1' value='Alt'\n"
                    "PROPERTY control='Layers' name='ModifierMode' id='0' value='Alt'\n"
                    "CONTROL type='Pane' name='PlainFill' parent='Layers' layerMask='1' bounds='10 10 150 360'\n"
                    "PROPERTY control='PlainFill' name='colours' id='0' value='plain'\n"
                    "CONTROL type='Pane' name='AltFill' parent='Layers' layerMask='2' bounds='10 10 150 360'\n"
                    "PROPERTY control='AltFill' name='colours' id='0' value='alt'\n"
                    "CONTROL type='Pane' name='Stripe' parent='Layers' layerMask='3' bounds='10 170 150 20'\n"
                    "PROPERTY control='Stripe' name='colours' id='0' value='stripe'\n";

struct PaneScreen
{
    // The window and the view manager point at each other, so the manager is made with the
    // window's address and then handed to the window. The top control must be named root because
    // the skin's scroll view asks for a parent of that name.
    PaneScreen()
    {
        viewMan = new HB_X11_ViewMan(nullptr, 0, nullptr, &window);
        window.setViewMan(viewMan, false);
        auto* root = new viewcoretest::TestControl(viewMan, {0.f, 0.f, float(kWidth), float(kHeight)});
        root->setName("root");
        root->setEditFlags(0);
        viewMan->addTopControl(root, false);
    }
    // The window lets go of the view manager before the manager is deleted, since the window is a
    // member and lives on until this body has finished.
    ~PaneScreen()
    {
        window.setViewMan(nullptr, false);
        viewMan->beforeDelete();
        delete viewMan;
    }
    // The order matters: the GUI set-up fills in the bounds that embed needs, and the script is
    // loaded once the window exists. A failed embed returns early, before any skin is loaded.
    bool open()
    {
        HB_Rect bounds{};
        viewMan->setUpGUI(nullptr, &bounds, nullptr);
        if (!window.embed(host.parentId(), bounds)) return false;
        viewMan->loadScriptText(kSkin, static_cast<int64_t>(std::char_traits<char>::length(kSkin)), true);
        viewMan->setEditMode(false);
        // Sent after the whole skin is loaded, so that every pane in it already exists when the
        // message goes down the tree.
        viewMan->getRootControl()->broadcastMessage(0, HB_View_Pane::kMessageViewInitialized, 0, nullptr);
        // the rack tells its scroll view how long it is, as a layout does when it has arranged itself
        HB_ViewControl* rack = HB_ViewControl::controlOf(viewMan->getRootControl()->findByName("Rack"));
        if (rack && rack->getParent()) rack->getParent()->receiveMessage(rack, 76, 0, nullptr);
        viewMan->requestRedraw();
        pump(10);
        return true;
    }
    // Each round handles the waiting events, runs one timer tick and sleeps 10 ms, so pump(10)
    // takes at least 100 ms. The closing sync makes the X server finish the requests sent so far,
    // so a later pixel read sees them.
    void pump(int times)
    {
        for (int i = 0; i < times; ++i)
        {
            window.pumpEvents();
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        window.connection().sync();
    }
    // What the screen shows, as a context the reference pictures compare with.
    void expectScreen(const char* reference)
    {
        const std::vector<uint32_t> shown = window.window()->readPixels({0, 0, kWidth, kHeight});
        // The size is checked first because the loop below indexes the whole picture. A failure
        // here leaves this helper but not the test that called it.
        ASSERT_EQ(shown.size(), size_t(kWidth) * kHeight);
        HB_X11_Context picture(kWidth, kHeight);
        // The pixels read back are packed at kWidth per row, while the context's rows are
        // getStride() apart, so they are copied one by one and not as a single block.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.getPixels()[size_t(y) * picture.getStride() + x] = shown[size_t(y) * kWidth + x];
        expectImage(picture, reference, 2);
    }
    // Gives null both when no control has the name and when it is of another type, so callers
    // check the result before using it.
    template <class T> T* find(const char* name)
    {
        return dynamic_cast<T*>(viewMan->getRootControl()->findByName(name));
    }

    // Members are destroyed in reverse order, so the editor's window goes before the host window
    // it is embedded in.
    HostRig host{kWidth, kHeight};
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewMan = nullptr;
};

} // namespace

TEST(HB_X11_PanesScreen, TheWheelScrollsAndAltSwitchesTheLayer)
{
    PaneScreen screen;
    X11_REQUIRE(screen.host);
    ASSERT_TRUE(screen.open());
    auto* scroll = screen.find<HB_View_ScrollView>("Scroll");
    auto* layers = screen.find<HB_View_Pane>("Layers");
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(layers, nullptr);
    ASSERT_TRUE(scroll->getScrollBar().needsScrolling());
    screen.expectScreen("tests/data/HB_View/Controls/screen-panes-start.png");

    screen.host.movePointer(100, 100);
    // X reports the wheel as buttons: 5 is down, and a press with its release makes one notch.
    screen.host.button(5, true); // one notch down
    screen.host.button(5, false);
    x11test::pumpUntil([&] { screen.pump(1); }, [&] { return scroll->getScrollBar().getPosition() > 0.f; });
    // One notch moves the view by the skin's Mouse Wheel Scroll Speed of 40, so the position must
    // be exactly 40 and not merely above 0.
    EXPECT_EQ(scroll->getScrollBar().getPosition(), 40.f);
    screen.pump(3);
    screen.expectScreen("tests/data/HB_View/Controls/screen-panes-scrolled.png");

    // The X server sends keys to the window with the input focus, and no window manager is relied
    // on to give it to the embedded editor.
    XSetInputFocus(static_cast<Display*>(screen.host.host.native()), screen.window.window()->id(), RevertToParent,
                   CurrentTime);
    // Makes sure the server has handled the focus change before the key is pressed.
    screen.host.host.sync();
    screen.host.key(XK_Alt_L, true);
    x11test::pumpUntil([&] { screen.pump(1); }, [&] { return layers->getCurrentLayer() == 1; });
    EXPECT_EQ(layers->getCurrentLayer(), 1);
    screen.pump(3);
    screen.expectScreen("tests/data/HB_View/Controls/screen-panes-alt.png");
    // The layer follows the held key and does not toggle: it must fall back to 0 on release.
    screen.host.key(XK_Alt_L, false);
    x11test::pumpUntil([&] { screen.pump(1); }, [&] { return layers->getCurrentLayer() == 0; });
    EXPECT_EQ(layers->getCurrentLayer(), 0);
}
