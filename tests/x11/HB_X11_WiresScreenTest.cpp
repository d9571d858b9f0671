// Patch wires on a real display: XTest drags connect a wire input to an output and clone the
// wire to a third input with shift held; the wire texts reach the engine, a click on the layer
// selector switches its pane, and once the cache thread has delivered the shaded wires the
// window matches its reviewed picture.
#include "Controls/Racks/HB_View_LayerSelector.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Controls/Racks/HB_View_WireIn.h"
#include "Controls/Racks/HB_View_WireOut.h"
#include "Support/ReferenceImage.h"
#include "Support/ViewCoreTestRig.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

#include <X11/keysym.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// Runs a real editor window on a skin held in a string and a small table of parameters, and drives
// it only with pointer and key input. WireScreen joins the two halves: the skin binds its controls
// to the bridge's parameters, so a drag ends up as a changed entry in the bridge's values and as
// wire text among its sent texts. Both arrive some ticks after the input, and the wire images come
// from a thread of their own, so the tests pump until a condition holds before they check it. The
// wire look and the cache thread are shared beyond one screen, which is why WireScreen sets the
// look on construction and clears up both on destruction.
constexpr int kWireWidth = 260, kWireHeight = 220;

class WireScreenRoot : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    // Fills the whole bounds whatever rectangle is passed in, so nothing from an earlier frame
    // shows through between the controls.
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x202428ffu);
        context->fillRect(getBounds());
    }
};

// Three source selectors naming "none", "LFO1", "LFO2", and the engine's two wire texts.
struct WireScreenBridge : viewcoretest::TableBridge
{
    WireScreenBridge()
    {
        // The six entries added below fit into this room, so the tables need not grow and move
        // their elements while they are being filled.
        parameters.reserve(16);
        values.reserve(16);
        // These three must be added first: getCustomValueString treats indices 0 to 2 as the
        // sources, and the tests read Src1 to Src3 as values[0] to values[2].
        for (const char* name : {"Src1", "Src2", "Src3"})
            add(HB_parameter(name, name, k_int, kUnitCustom, 0.f, 2.f, 0.f), 1, 0.f);
        sequence = add(HB_parameter("WireSeq", "WireSequence", 0x604, kUnitGeneric, 0.f, 2048.f, 0.f), 0, 0.f);
        colours = add(HB_parameter("WireCol", "WireColorMap", 0x604, kUnitGeneric, 0.f, 2048.f, 0.f), 0, 0.f);
        add(HB_parameter("Page", "Page", k_int, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
        publish();
    }
    HB_ValueToString::ValueString getCustomValueString(int32_t index, float value, int32_t alternative) override
    {
        static const char* const kNames[] = {"none", "LFO1", "LFO2"};
        // Only the three sources have names here; the wire texts and Page fall through to the base
        // table. The value is cut to an integer, so Src2 at 1.0 reads "LFO1", the same name that
        // follows the @ in the skin's "Wire@LFO1".
        if (index > 2) return TableBridge::getCustomValueString(index, value, alternative);
        return {kNames[static_cast<int>(value) % 3], "", "{value} {unit}"};
    }
    // the wire texts' stores hold their declared 2048 bytes, as the engine's do: an undo step copies
    // all of them
    const void* getParameterValue(int32_t index) override
    {
        // Both texts share one constant store, so reading them here gives empty text even after a
        // wire was made. What the controls sent has to be read with lastText().
        return index == sequence || index == colours ? mTextStore.data() : TableBridge::getParameterValue(index);
    }
    std::string lastText(int32_t index) const
    {
        // Searches from the newest entry back, because the same text can be sent several times and
        // only its latest state counts.
        for (auto it = sentTexts.rbegin(); it != sentTexts.rend(); ++it)
            if (it->first == index) return it->second;
        return "(none sent)";
    }
    // Both stay -1, which matches no table entry, until the constructor stores what add()
    // returned.
    int32_t sequence = -1, colours = -1;

  private:
    // Being a member, it is built before the constructor's body runs, so it already exists when
    // publish() is called there.
    const std::string mTextStore = std::string(2048, '\0'); // both texts empty, as the engine starts them
};

std::string wireScreenSkin()
{
    // Deck starts at y 24 and is 196 high, which fills the window down to its 220. Each face's
    // layerMask has one bit: 1 for layer 0, 2 for layer 1. The plugs hang on root, not on Deck, so
    // they do not belong to either layer. Of the inputs, only In1 is bound to the two wire texts.
    std::string skin = "COLOUR name='Plug' rgba='485058ff'\nCOLOUR name='PlugRim' rgba='b0b8c0ff'\n"
                       "COLOUR name='SelBack' rgba='303840ff'\nCOLOUR name='SelText' rgba='e0e0e0ff'\n"
                       "COLOUR name='SelHilite' rgba='4070c0ff'\nCOLOUR name='PaneA' rgba='2c3440ff'\n"
                       "COLOUR name='PaneB' rgba='40302cff'\n"
                       "CONTROL type='Pane' name='Deck' parent='root' bounds='0 24 260 196'\n"
                       "PROPERTY control='Deck' name='layer' id='0' value='Wires'\n"
                       "PROPERTY control='Deck' name='layer' id='1' value='Other'\n"
                       "CONTROL type='Pane' name='FaceA' parent='Deck' layerMask='1' bounds='0 24 260 196'\n"
                       "PROPERTY control='FaceA' name='colours' id='0' value='PaneA'\n"
                       "CONTROL type='Pane' name='FaceB' parent='Deck' layerMask='2' bounds='0 24 260 196'\n"
                       "PROPERTY control='FaceB' name='colours' id='0' value='PaneB'\n"
                       "CONTROL type='LayerSelector' name='Pages' parent='root' bounds='0 0 260 20'\n"
                       "PROPERTY control='Pages' name='colours' id='0' value='SelBack'\n"
                       "PROPERTY control='Pages' name='colours' id='2' value='SelText'\n"
                       "PROPERTY control='Pages' name='colours' id='3' value='SelHilite'\n"
                       "PROPERTY control='Pages' name='clientpane' id='0' value='Deck'\n"
                       "CONTROL type='Wire Out' name='Wire@LFO1' parent='root' bounds='20 50 24 24'\n"
                       "CONTROL type='Wire Out' name='Wire@LFO2' parent='root' bounds='20 150 24 24'\n"
                       "CONTROL type='Wire In' name='In1' parent='root' bounds='200 40 24 24'\n"
                       "CONTROL type='Wire In' name='In2' parent='root' bounds='200 100 24 24'\n"
                       "CONTROL type='Wire In' name='In3' parent='root' bounds='200 170 24 24'\n"
                       "PARAMETER control='In1' port='WireSeqText' module='VAzad' parameter='WireSeq'\n"
                       "PARAMETER control='In1' port='WireColourText' module='VAzad' parameter='WireCol'\n";
    for (const char* control : {"Wire@LFO1", "Wire@LFO2", "In1", "In2", "In3"})
        skin += std::string("PROPERTY control='") + control + "' name='colours' id='0' value='Plug'\n" +
                "PROPERTY control='" + control + "' name='colours' id='1' value='PlugRim'\n";
    // The controls count from 1 but the table from 0: In2 drives Src2, which is values[1].
    for (int k = 1; k <= 3; ++k)
        skin += "PARAMETER control='In" + std::to_string(k) + "' port='Wire Param' module='Osc1' parameter='Src" +
                std::to_string(k) + "'\n";
    return skin;
}

// The order of the bases matters: the bridge is complete before the editor receives its pointer,
// and it outlives the editor on destruction.
struct WireScreen : WireScreenBridge, X11SkinEditor
{
    WireScreen()
        : X11SkinEditor(static_cast<WireScreenBridge*>(this), kWireWidth, kWireHeight, wireScreenSkin(),
                        [](HB_ViewMan* viewMan, HB_Rect bounds) { return new WireScreenRoot(viewMan, bounds); })
    {
        HB_View_WireIn::shared().look = {HB_Wires::kStyleNatural, HB_Wires::kSolid};
    }
    ~WireScreen()
    {
        // The destructor's body runs before the bases are torn down, so the cache thread is
        // stopped while the controls it renders for still exist.
        HB_WireCacheUpdater::shared().stop();
        HB_View_WireIn::shared().look = {};
    }
    // Takes the number used in the skin, from 1 to 3. The result is null when the control found is
    // not a wire input.
    HB_View_WireIn* input(int k) { return dynamic_cast<HB_View_WireIn*>(find(("In" + std::to_string(k)).c_str())); }
    void drag(const char* from, const char* to)
    {
        const vecT<float> a = centreOf(from), b = centreOf(to);
        host.movePointer(static_cast<int>(a.x), static_cast<int>(a.y));
        pump(3);
        host.button(1, true);
        pump(3);
        // Moves in eight steps, with pumps between them, so that the editor sees a drag and not
        // one jump. From Wire@LFO1 at (32, 62) to In2 at (212, 112), the first step goes to (54,
        // 68); the last has t = 1 and lands on the target's centre, where the button is released.
        for (int i = 1; i <= 8; ++i)
        {
            const float t = static_cast<float>(i) / 8.f;
            host.movePointer(static_cast<int>(a.x + (b.x - a.x) * t), static_cast<int>(a.y + (b.y - a.y) * t));
            pump(2);
        }
        host.button(1, false);
        pump(3);
    }
    // The pointer rests on the empty band under the selector, so no input shows its hover frame
    // in a picture (whether a loaded machine delivers the hover before the shot is chance).
    void restPointer()
    {
        host.movePointer(130, 30);
        pump(3);
    }
    WireScreenBridge& bridge = *this;
};

} // namespace

TEST(HB_X11_WiresScreen, DragsConnectAndCloneWiresAndTheCachedWiresAreShown)
{
    WireScreen screen;
    X11_REQUIRE(screen.host);
    ASSERT_TRUE(screen.open());
    screen.pump(5);
    // The wire list must hold all three inputs before the first drag. If opening the editor has
    // not filled it, the message is broadcast by hand.
    if (screen.input(1)->getWireList().empty())
    {
        int32_t openings = 0;
        screen.viewMan->getRootControl()->broadcastMessage(2048, HB_View_WireIn::kMessageViewInitialized, 0, &openings);
    }
    ASSERT_EQ(screen.input(1)->getWireList().size(), 3u);

    screen.drag("Wire@LFO1", "In2");
    // A wait that runs out does not stop the test here; the expectation after it reports the
    // failure.
    x11test::pumpUntil([&] { screen.pump(1); }, [&] { return screen.input(2)->getSelectedIndex() == 1; });
    EXPECT_EQ(screen.bridge.values[1], 1.f) << "Src2 selects LFO1";

    // Shift is pumped through before the press and let go only after the release, so it is held
    // for the whole drag. In2 already has a wire at this point, and that wire is the one to be
    // cloned.
    screen.host.key(XK_Shift_L, true);
    screen.pump(2);
    screen.drag("In2", "In3");
    screen.host.key(XK_Shift_L, false);
    x11test::pumpUntil([&] { screen.pump(1); }, [&] { return screen.input(3)->getSelectedIndex() == 1; });
    EXPECT_EQ(screen.bridge.values[2], 1.f) << "the clone takes the same source";
    EXPECT_EQ(screen.input(3)->getSource(), screen.input(2)->getSource());

    HB_BoundedStringMap colours(HB_View_WireIn::kColourMapEntries);
    colours.fromString(screen.bridge.lastText(screen.bridge.colours));
    EXPECT_TRUE(colours.contains(screen.input(2)->getKey())) << screen.bridge.lastText(screen.bridge.colours);
    EXPECT_TRUE(colours.contains(screen.input(3)->getKey()));

    // the cache thread renders both wires; the editor's tick shows them
    x11test::pumpUntil([&] { screen.pump(1); },
                       [&] { return screen.input(2)->hasCachedImage() && screen.input(3)->hasCachedImage() &&
                                    !screen.input(2)->isCacheBusy() && !screen.input(3)->isCacheBusy(); },
                       3000);
    screen.restPointer();
    // Requested only after the cache wait, so that the frames pumped next draw the finished wire
    // images.
    screen.viewMan->requestRedraw();
    screen.pump(8);
    screen.host.saveScreen("wires-screen.png", 0, 0, kWireWidth, kWireHeight);
    // Compares the view's own window context, not the screen picture saved just before.
    expectImage(screen.viewMan->getWindowContext(), "tests/data/HB_View/Wires/x11-wires.png");

    // Two layers share the selector's width of 260, so the second cell runs from 130 to 260 with
    // its middle at 195; y 10 is half of its height of 20.
    const vecT<float> other{195.f, 10.f}; // the selector's second cell
    screen.host.movePointer(static_cast<int>(other.x), static_cast<int>(other.y));
    screen.pump(2);
    screen.host.button(1, true);
    screen.pump(2);
    screen.host.button(1, false);
    auto* deck = dynamic_cast<HB_View_Pane*>(screen.find("Deck"));
    ASSERT_NE(deck, nullptr);
    x11test::pumpUntil([&] { screen.pump(1); }, [&] { return deck->getCurrentLayer() == 1; });
    EXPECT_EQ(deck->getCurrentLayer(), 1);
}

// A chain of clones made by plain drags from unconnected inputs: In3 onto In2 (wired to LFO1), then
// In1 onto In3. Each clone takes the source of the wire it was dropped on and hangs on that wire;
// the engine's sequence text holds one "<clone>><its source>:" per clone.
TEST(HB_X11_WiresScreen, DragsFromLooseInputsMakeACloneChain)
{
    WireScreen screen;
    X11_REQUIRE(screen.host);
    ASSERT_TRUE(screen.open());
    screen.pump(5);
    if (screen.input(1)->getWireList().empty())
    {
        int32_t openings = 0;
        screen.viewMan->getRootControl()->broadcastMessage(2048, HB_View_WireIn::kMessageViewInitialized, 0, &openings);
    }
    ASSERT_EQ(screen.input(1)->getWireList().size(), 3u);

    // Each drag is waited for before the next starts, because the next one takes its source from
    // the wire this one made.
    screen.drag("Wire@LFO1", "In2");
    x11test::pumpUntil([&] { screen.pump(1); }, [&] { return screen.input(2)->getSelectedIndex() == 1; });
    // Here the input where the drag starts becomes the clone, whereas in the shift drag of the
    // other test it is the input where the drag ends.
    screen.drag("In3", "In2");
    x11test::pumpUntil([&] { screen.pump(1); }, [&] { return screen.input(3)->getSelectedIndex() == 1; });
    screen.drag("In1", "In3");
    x11test::pumpUntil([&] { screen.pump(1); }, [&] { return screen.input(1)->getSelectedIndex() == 1; });

    EXPECT_EQ(screen.input(3)->getCloneSource(), screen.input(2));
    // The clone source is the direct neighbour in the chain, so In1 names In3 and not In2, where
    // the chain begins.
    EXPECT_EQ(screen.input(1)->getCloneSource(), screen.input(3)) << "a clone of the clone";
    for (int k = 0; k < 3; ++k) EXPECT_EQ(screen.bridge.values[static_cast<size_t>(k)], 1.f) << "Src" << k + 1;
    const std::string sequence = screen.bridge.lastText(screen.bridge.sequence);
    const std::string one = screen.input(1)->getKey(), two = screen.input(2)->getKey(), three = screen.input(3)->getKey();
    // Looks for each link on its own, so the order of the links within the text is left open.
    EXPECT_NE(sequence.find(three + ">" + two + ":"), std::string::npos) << sequence;
    EXPECT_NE(sequence.find(one + ">" + three + ":"), std::string::npos) << sequence;

    x11test::pumpUntil([&] { screen.pump(1); },
                       [&]
                       {
                           // All three inputs carry a wire in this test, so a single missing or
                           // unfinished image means another turn.
                           for (int k = 1; k <= 3; ++k)
                               if (!screen.input(k)->hasCachedImage() || screen.input(k)->isCacheBusy()) return false;
                           return true;
                       },
                       3000);
    screen.restPointer();
    screen.viewMan->requestRedraw();
    screen.pump(8);
    screen.host.saveScreen("wire-clone-chain.png", 0, 0, kWireWidth, kWireHeight);
    expectImage(screen.viewMan->getWindowContext(), "tests/data/HB_View/Wires/x11-wire-clone-chain.png");
}
