/*
 * Drives a collapsible header through presses, direct state changes and layout passes, and checks
 * its state, its height and the room left for its label. Most tests load the same small skin, a
 * header with one pane inside, and fetch the header by name. A state change reaches the
 * RecordingListener at once, while the new height is read after a layout call. TakingMenuDelegate
 * stands in front of the toggle to show that a press it takes goes no further. The last test
 * compares a painted picture with a stored one.
 */
#include "Controls/Basic/HB_View_Header.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class RecordingListener : public HB_EnflateListener
{
  public:
    // Asks the header for its state during the call, so a recorded true also shows that the header
    // had changed before it told its listener.
    void enflateChanged(HB_View_Header* header) override { states.push_back(header->isCollapsed()); }
    std::vector<bool> states;
};

class TakingMenuDelegate : public HB_View_MenuDelegate
{
  public:
    uint32_t menuDelegate_performMenu(HB_ViewControl*, vecT<float>*, uint32_t) override
    {
        ++presses;
        return kHandled;
    }
    int presses = 0;
};

const char kHeaderSkin[] = "CONTROL type='Header' name='Section' parent='root' bounds='20 10 120 16'\n"
                           "PROPERTY control='Section' name='labeltext' id='0' value='Filter section'\n"
                           "CONTROL type='Pane' name='Body' parent='Section' bounds='0 0 120 60'\n";

TEST(Header, StartsExpandedWithItsBarAndLeftTruncation)
{
    ViewTestRig rig(kHeaderSkin, 200, 120);
    auto* header = rig.controlAs<HB_View_Header>("Section");
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->isCollapsed());
    EXPECT_EQ(header->getBarHeight(), 16.f);
    EXPECT_EQ(header->getTextTruncation(), 1);
    EXPECT_EQ(header->getLabelText(), "Filter section");
}

TEST(Header, PressOnTheTriangleSquareToggles)
{
    struct Case
    {
        int32_t triangle;
        float dx, dy;
        bool toggles;
    };
    // The square is 16 px wide, like the bar is high. On the left it covers dx 0 to 16, so 20
    // misses; on the right of the 120 px bar it starts at 104, so 117 hits and 3 misses.
    const Case cases[] = {
        {HB_View_Header::kTriangleLeft, 3, 3, true},    {HB_View_Header::kTriangleLeft, 20, 3, false},
        {HB_View_Header::kTriangleLeft, 16, 16, true},  // the square's edges count
        {HB_View_Header::kTriangleRight, 117, 3, true}, {HB_View_Header::kTriangleRight, 3, 3, false},
        {HB_View_Header::kTriangleNone, 3, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.triangle) + " at " + std::to_string(c.dx));
        ViewTestRig rig(kHeaderSkin, 200, 120);
        auto* header = rig.controlAs<HB_View_Header>("Section");
        ASSERT_NE(header, nullptr);
        RecordingListener listener;
        header->collapseListener = &listener;
        header->triangle = c.triangle;
        const HB_Rect b = header->getBounds();
        // Presses are given in window coordinates, so the offsets are added to the header's
        // corner: 3, 3 becomes 23, 13.
        const vecT<float> at{b.x + c.dx, b.y + c.dy};
        header->mouseDown(&at, 0);
        EXPECT_EQ(header->isCollapsed(), c.toggles);
        // A press outside the square must not call the listener at all, not even with an unchanged
        // state.
        EXPECT_EQ(listener.states.size(), c.toggles ? 1u : 0u);
    }
}

TEST(Header, RightPressTakenByTheMenuDelegateNeverToggles)
{
    ViewTestRig rig(kHeaderSkin, 200, 120);
    auto* header = rig.controlAs<HB_View_Header>("Section");
    ASSERT_NE(header, nullptr);
    TakingMenuDelegate delegate;
    header->menuDelegate = &delegate;
    // With the triangle on the left, a press at 3, 3 would toggle the header by itself. That it
    // stays expanded shows the delegate was asked first.
    header->triangle = HB_View_Header::kTriangleLeft;
    const vecT<float> at{header->getBounds().x + 3, header->getBounds().y + 3};
    header->mouseDown(&at, HB_ViewControl::kModifierContext);
    EXPECT_EQ(delegate.presses, 1);
    EXPECT_FALSE(header->isCollapsed());
}

TEST(Header, HeightFollowsTheStateAndTheContentSitsUnderTheBar)
{
    ViewTestRig rig(kHeaderSkin, 200, 120);
    auto* header = rig.controlAs<HB_View_Header>("Section");
    ASSERT_NE(header, nullptr);
    // Layout places the content below the bar: the header's top of 10 plus 16 gives 26. It also
    // grows the header to hold both bar and content.
    header->layout(&rig.context(), &header->getBounds());
    const HB_Rect body = rig.control("Body")->getBounds();
    EXPECT_EQ(body.x, 20.f);
    EXPECT_EQ(body.y, 26.f);
    EXPECT_EQ(body.w, 120.f);
    EXPECT_EQ(header->getBounds().h, 16.f + body.h);

    RecordingListener listener;
    header->collapseListener = &listener;
    header->setCollapsed(true);
    header->setCollapsed(true); // no change: not told again
    // The height is read after a second layout, which leaves out the collapsed content and brings
    // the header back to its 16 px bar.
    header->layout(&rig.context(), &header->getBounds());
    EXPECT_EQ(header->getBounds().h, 16.f);
    EXPECT_EQ(listener.states, std::vector<bool>{true});
}

TEST(Header, ExpandedWithoutContentIsOnlyTheBar)
{
    ViewTestRig rig("CONTROL type='Header' name='Lone' parent='root' bounds='20 10 120 40'\n", 200, 80);
    auto* header = rig.controlAs<HB_View_Header>("Lone");
    ASSERT_NE(header, nullptr);
    // The skin asks for a height of 40, but with no content to hold, layout cuts the header down
    // to the bar's 16.
    header->layout(&rig.context(), &header->getBounds());
    rig.paintAll();
    EXPECT_EQ(header->getBounds().h, 16.f);
}

TEST(Header, TextAreaLeavesTheTriangleSquare)
{
    ViewTestRig rig(kHeaderSkin, 200, 120);
    auto* header = rig.controlAs<HB_View_Header>("Section");
    ASSERT_NE(header, nullptr);
    struct Case
    {
        int32_t triangle;
        float x, w;
    };
    // The text gives up 16 px on the triangle's side. On the left, x moves from 20 to 36 and the
    // width drops from 120 to 104; on the right only the width shrinks.
    for (const Case& c : {Case{HB_View_Header::kTriangleNone, 20, 120}, Case{HB_View_Header::kTriangleLeft, 36, 104},
                          Case{HB_View_Header::kTriangleRight, 20, 104}})
    {
        header->triangle = c.triangle;
        const HB_Rect area = header->getTextArea();
        EXPECT_EQ(area.x, c.x);
        EXPECT_EQ(area.w, c.w);
        EXPECT_EQ(area.h, 16.f);
    }
}

TEST(Header, Pictures)
{
    const std::string skin = "COLOUR name='bar' rgba='3a4450ff'\n"
                             "COLOUR name='ink' rgba='f0f0e0ff'\n"
                             "COLOUR name='rule' rgba='e0a030ff'\n"
                             "CONTROL type='Header' name='Open' parent='root' bounds='10 8 140 16'\n"
                             "PROPERTY control='Open' name='labeltext' id='0' value='Oscillator one'\n"
                             "PROPERTY control='Open' name='colours' id='0' value='bar'\n"
                             "PROPERTY control='Open' name='colours' id='2' value='ink'\n"
                             "PROPERTY control='Open' name='colours' id='5' value='rule'\n"
                             "CONTROL type='Pane' name='Body' parent='Open' bounds='0 0 140 30'\n"
                             "CONTROL type='Header' name='Shut' parent='root' bounds='10 70 140 16'\n"
                             "PROPERTY control='Shut' name='labeltext' id='0' value='Envelopes and more words'\n"
                             "PROPERTY control='Shut' name='colours' id='0' value='bar'\n"
                             "PROPERTY control='Shut' name='colours' id='2' value='ink'\n"
                             "CONTROL type='Pane' name='Hidden' parent='Shut' bounds='0 0 140 30'\n";
    ViewTestRig rig(skin, 160, 96);
    // Collapsed before painting, so one picture covers both states: "Open" with its pane below and
    // "Shut" with its pane folded away. The longer label of "Shut" is in the picture too.
    rig.controlAs<HB_View_Header>("Shut")->setCollapsed(true);
    rig.paintAll();
    rig.expectImage("tests/data/HB_View/Controls/header-states.png");
}

} // namespace
