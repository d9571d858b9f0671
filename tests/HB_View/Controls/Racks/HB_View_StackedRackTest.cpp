/*
 * Takes a stacked rack through member changes, its filter, the edit menu, pixel snapping, slides
 * and the fading hint. Members are given by item name, which the rack finds in the names of its
 * child panes; setMembers lays the matching panes out, sizes the rack and may start animations.
 * Tests either ask for an immediate change or move the animation clock forward with
 * finishAnimations. The filter leaves items out of the members while its button is on. The hint is
 * separate from this: mouse clicks start it and the timer fades it.
 */
#include "Controls/Racks/HB_View_StackedRack.h"

#include "Controls/Basic/HB_View_Button.h"
#include "Support/NativeMenuRig.h"

#include "Preferences/HB_PreferenceOptions.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A vertical rack inside a 100-high holder, with four panes named after modules.
std::string stackSkin(const char* extraLines = "")
{
    return std::string("CONTROL type='Pane' name='Holder' parent='root' bounds='0 0 200 100'\n"
                       "CONTROL type='StackedRack' name='Mods' parent='Holder' bounds='0 0 200 100'\n"
                       "PROPERTY control='Mods' name='Direction' id='0' value='Vertical'\n"
                       "CONTROL type='Pane' name='Pane Env1' parent='Mods' bounds='0 0 180 100'\n"
                       "CONTROL type='Pane' name='Pane Env2' parent='Mods' bounds='0 0 180 50'\n"
                       "CONTROL type='Pane' name='Pane LFO1' parent='Mods' bounds='0 0 180 60'\n"
                       "CONTROL type='Button On-Off' name='FilterButton' parent='root' bounds='250 0 20 20'\n") +
           extraLines;
}

struct StackRig
{
    explicit StackRig(const char* extraLines = "") : rig(stackSkin(extraLines), 300, 400)
    {
        rack = rig.controlAs<HB_View_StackedRack>("Mods");
        // Sent by hand, as when the editor opens, after the whole script has been read.
        rack->receiveMessage(nullptr, HB_View_StackedRack::kMessageViewInitialized, 0, nullptr);
        rack->setVisible(true); // as the editor shows it: only members show
    }
    // Runs every animation to its end and its completion.
    void finishAnimations()
    {
        auto& animations = rig.viewMan().getAnimationManager();
        const auto later = HB::Animation::Clock::now() + std::chrono::seconds(5);
        // The time is passed in, so nothing has to wait. Five seconds carry the animations past
        // their end, and the later tick leaves room for their completions.
        animations.tickAt(later);
        animations.tickAt(later + std::chrono::seconds(1));
    }
    HB_ViewControl* pane(const char* name) { return rig.control(name); }
    bool animating()
    {
        auto& animations = rig.viewMan().getAnimationManager();
        // The rack is asked as well as its panes, since its own size changes with its members.
        for (const char* name : {"Pane Env1", "Pane Env2", "Pane LFO1", "Mods"})
            if (animations.isAnimating(rig.control(name))) return true;
        return false;
    }
    ViewTestRig rig;
    HB_View_StackedRack* rack = nullptr;
};

} // namespace

TEST(HB_View_StackedRack, ItemNamesComeFromTheControlNames)
{
    StackRig s;
    struct Case
    {
        const char* name;
        const char* item;
    };
    // A leading word is cut off at the blank, so "Mod Env 1" gives "Env 1". "Env 1" itself stays
    // whole, although it has a blank too; cut in the same way, it would be just "1". With nothing
    // after the blank, the name is empty.
    const Case cases[] = {{"Pane Osc1", "Osc1"}, {"Mod Env 1", "Env 1"}, {"Env 1", "Env 1"}, {"Osc1", "Osc1"},
                          {"Trailing ", ""}};
    for (const Case& c : cases) EXPECT_EQ(s.rack->extractItemName(c.name), c.item) << c.name;
    EXPECT_EQ(s.rack->findItem("Env2"), s.pane("Pane Env2"));
}

TEST(HB_View_StackedRack, MembersAreLaidOutWithMarginsAndSpacing)
{
    StackRig s;
    ASSERT_TRUE(s.rack->isVisible());
    // setMembers returns the name of the added item when exactly one was added to a visible rack,
    // and nothing otherwise.
    EXPECT_FALSE(s.rack->setMembers({"Env1", "Env2"}, HB_View_StackedRack::kHintImmediate).has_value())
        << "two added: no name";
    EXPECT_EQ(s.rack->getLayoutPosition(s.pane("Pane Env1"))->y, 8.f);
    // The top margin of 8, the first pane's 100 and the spacing of 8 make 116.
    EXPECT_EQ(s.rack->getLayoutPosition(s.pane("Pane Env2"))->y, 116.f);
    EXPECT_EQ(s.pane("Pane Env2")->getBounds().y, 116.f);
    EXPECT_EQ(s.rack->getBounds().h, 174.f) << "8 + 100 + 8 + 50 + 8";
    EXPECT_FALSE(s.pane("Pane LFO1")->isVisible()) << "not a member";

    // Ends whatever the first call left running, so an animation found below can only come from
    // the second call.
    s.finishAnimations();
    EXPECT_FALSE(s.rack->setMembers({"Env1", "Env2"}, HB_View_StackedRack::kHintNormal).has_value());
    EXPECT_FALSE(s.animating()) << "the same names change nothing";
    EXPECT_FALSE(s.rack->setMembers({"Env2", "Env1"}, HB_View_StackedRack::kHintNormal).has_value())
        << "a new order adds nobody";
}

TEST(HB_View_StackedRack, OneAddedMemberOfAVisibleRackIsNamed)
{
    StackRig s;
    s.rack->setMembers({"Env1"}, HB_View_StackedRack::kHintImmediate);
    EXPECT_EQ(s.rack->setMembers({"Env1", "LFO1"}, HB_View_StackedRack::kHintNormal), std::optional<std::string>("LFO1"));
    // Back to Env1 alone, so that the next call counts its additions from the same start.
    s.rack->setMembers({"Env1"}, HB_View_StackedRack::kHintNormal);
    // "Missing" has no pane in the skin. The rack takes the list all the same, and the two real
    // additions are enough to return no name.
    EXPECT_FALSE(s.rack->setMembers({"Env1", "LFO1", "Env2", "Missing"}, HB_View_StackedRack::kHintNormal).has_value())
        << "two added: no name";
    s.rack->setMembers({"Env1"}, HB_View_StackedRack::kHintNormal);
    s.rack->setVisible(false);
    EXPECT_FALSE(s.rack->setMembers({"Env1", "LFO1"}, HB_View_StackedRack::kHintNormal).has_value())
        << "a hidden rack names nobody";
}

TEST(HB_View_StackedRack, TheFilterLeavesItemsOutWhileItsSwitchIsOn)
{
    // Blanks around an item are trimmed, and the empty piece after the last comma is dropped, so
    // two items remain.
    StackRig s("PROPERTY control='Mods' name='Filter' id='0' value=' Env1 ,Env2,'\n"
               "PROPERTY control='Mods' name='FilterOnOffButton' id='1' value='FilterButton'\n");
    s.rack->parseFilter();
    ASSERT_EQ(s.rack->getFilterItems().size(), 2u);
    EXPECT_EQ(s.rack->getFilterItems()[0], "Env1");
    EXPECT_EQ(s.rack->getFilterItems()[1], "Env2");
    // The key is made from the control's name, so racks with different names keep separate
    // preferences.
    EXPECT_EQ(s.rack->getFilterKey(), "Mods_Filter");
    std::vector<const HB_PreferenceDescriptor*> described;
    s.rack->providePreferenceDescriptors(described);
    ASSERT_EQ(described.size(), 1u);
    EXPECT_STREQ(described[0]->section, "StackedRack");
    EXPECT_STREQ(described[0]->key, "Mods_Filter");
    EXPECT_STREQ(described[0]->defaultValue, "NO");
    // The switch is off at the start, as the default "NO" says, so the filter text alone leaves
    // nothing out.
    s.rack->setMembers({"Env1", "Env2", "LFO1"}, HB_View_StackedRack::kHintImmediate);
    EXPECT_EQ(s.rack->getMembers().size(), 3u);

    HB_ViewControl* button = s.rig.control("FilterButton");
    ASSERT_EQ(s.rack->getFilterButton(), button);
    // Called directly, as a press of the button would do. One call flips the switch, applies the
    // filter and stores the new state as a preference.
    s.rack->menuDelegate_performMenu(button, nullptr, 0);
    EXPECT_TRUE(s.rack->isFilterOn());
    EXPECT_EQ(s.rack->getMembers(), std::vector<HB_ViewControl*>{s.pane("Pane LFO1")});
    EXPECT_STREQ(s.rig.viewMan().getPreference("StackedRack", "Mods_Filter", 0), "YES");
    s.rack->menuDelegate_performMenu(button, nullptr, 0);
    // Env1 and Env2 come back without another setMembers call, so the rack must keep the full list
    // and not just the filtered one.
    EXPECT_EQ(s.rack->getMembers().size(), 3u);
    EXPECT_STREQ(s.rig.viewMan().getPreference("StackedRack", "Mods_Filter", 0), "NO");

    // a filter text of any length is cut to the field and parsed without reading past it
    const std::string longText(2000, 'x');
    // The text is cut to 255 characters before it is parsed. The comma and Env1 lie beyond the
    // cut, which leaves one long item.
    s.rack->setProperty("Filter", 0, (longText + ",Env1").c_str());
    s.rack->parseFilter();
    ASSERT_EQ(s.rack->getFilterItems().size(), 1u);
    EXPECT_EQ(s.rack->getFilterItems()[0].size(), 255u);
}

TEST(HB_View_StackedRack, TheEditMenuAttachesAnOnOffButtonAsTheFilterSwitch)
{
    StackRig s("CONTROL type='Button On-Off' name='Other' parent='root' bounds='250 30 20 20'\n"
               "CONTROL type='Pane' name='NotAButton' parent='root' bounds='250 60 20 20'\n"
               "PROPERTY control='Mods' name='Filter' id='0' value='Env1'\n"
               "PROPERTY control='Mods' name='FilterOnOffButton' id='1' value='FilterButton'\n");
    auto* first = s.rig.controlAs<HB_View_Button>("FilterButton");
    auto* other = s.rig.controlAs<HB_View_Button>("Other");
    EXPECT_EQ(first->menuDelegate, s.rack); // attached by the script
    s.rack->setMembers({"Env1", "Env2"}, HB_View_StackedRack::kHintImmediate);

    s.rack->performEditMenu({10.f, 10.f}, true);
    const char* submenu = "Attach Filter On-Off Button";
    // The menu offers on/off buttons only: NotAButton is a pane and is missing from the list.
    EXPECT_EQ(s.rig.menuItems(submenu), (std::vector<std::string>{"FilterButton", "Other"}));
    const int32_t current = nativemenurig::findEntry(s.rig.viewMan(), "FilterButton", submenu);
    // An entry number of 0 means that nothing was found, so it is ruled out before the entry is
    // read.
    ASSERT_NE(current, 0);
    EXPECT_NE(s.rig.viewMan().getNativeMenuEntry(current)->flags & kNativeMenuChecked, 0u);
    EXPECT_EQ(s.rig.viewMan().getNativeMenuEntry(nativemenurig::findEntry(s.rig.viewMan(), "Other", submenu))->flags &
                  kNativeMenuChecked,
              0u);
    ASSERT_TRUE(s.rig.chooseMenu("Other", submenu));
    EXPECT_EQ(s.rack->getFilterButton(), other);
    EXPECT_EQ(other->menuDelegate, s.rack);
    // If the old button kept its delegate, a press on it would still flip the filter.
    EXPECT_EQ(first->menuDelegate, nullptr); // the old switch is let go

    // the new switch's presses reach the rack
    s.rig.click("Other");
    EXPECT_TRUE(s.rack->isFilterOn());
    // The members were Env1 and Env2 and the filter names Env1, so Env2 is left.
    EXPECT_EQ(s.rack->getMembers(), std::vector<HB_ViewControl*>{s.pane("Pane Env2")});

    // the script line names the new switch; a name that is no on/off button attaches nothing
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    s.rack->outputProperties(file);
    std::fclose(file);
    EXPECT_NE(std::string(text, size).find("name='FilterOnOffButton' id='1' value='Other'"), std::string::npos);
    std::free(text);
    // The name is refused, but the previous button is let go all the same, so the rack ends with
    // no switch.
    s.rack->setProperty("FilterOnOffButton", 1, "NotAButton");
    EXPECT_EQ(s.rack->getFilterButton(), nullptr);
    EXPECT_EQ(other->menuDelegate, nullptr);

    // a switch that goes is forgotten
    s.rack->setProperty("FilterOnOffButton", 1, "Other");
    other->unlink();
    delete other;
    EXPECT_EQ(s.rack->getFilterButton(), nullptr);
}

TEST(HB_View_StackedRack, PositionsSnapToDevicePixels)
{
    StackRig s;
    s.rig.viewMan().setGUIScale(1.25f);
    s.rig.viewMan().setBackingScale(2.f);
    s.pane("Pane Env1")->getBoundsPointer()->h = 100.3f;
    s.rack->setMembers({"Env1", "Env2"}, HB_View_StackedRack::kHintImmediate);
    // One unit is 1.25 * 2 = 2.5 device pixels. The height of 100.3 is 250.75 pixels, which
    // becomes 251, and 251 / 2.5 is 100.4. The margins of 8 are 20 whole pixels and stay as they
    // are.
    EXPECT_FLOAT_EQ(s.rack->getLayoutPosition(s.pane("Pane Env2"))->y, 8.f + 100.4f + 8.f);
}

TEST(HB_View_StackedRack, RemovedMembersSlideOutByOneRackWidth)
{
    for (auto hint : {HB_View_StackedRack::kHintFromLeft, HB_View_StackedRack::kHintFromRight})
    {
        // A new rig for each hint, so that the second slide also starts with Env2 in its place.
        StackRig s;
        s.rack->setMembers({"Env1", "Env2"}, HB_View_StackedRack::kHintImmediate);
        HB_ViewControl* leaving = s.pane("Pane Env2");
        const float x = leaving->getBounds().x;
        s.rack->setMembers({"Env1"}, hint);
        EXPECT_TRUE(leaving->isVisible()) << "still sliding";
        // Puts the controls where their animations will end, so the target can be read before the
        // pane is hidden.
        s.rig.viewMan().getAnimationManager().applyEndStates();
        const float width = s.rack->getBounds().w;
        // The rack is 200 wide. A hint from the left pushes the leaving pane 200 to the right, and
        // one from the right pushes it 200 to the left.
        EXPECT_EQ(leaving->getBounds().x, hint == HB_View_StackedRack::kHintFromLeft ? x + width : x - width);
        s.finishAnimations();
        EXPECT_FALSE(leaving->isVisible()) << "hidden when the slide ends";
    }
    StackRig s;
    s.rack->setMembers({"Env1", "Env2"}, HB_View_StackedRack::kHintImmediate);
    s.rack->setMembers({"Env1"}, HB_View_StackedRack::kHintNormal);
    EXPECT_FALSE(s.pane("Pane Env2")->isVisible()) << "hint 0 hides at once";
}

TEST(HB_View_StackedRack, ARackWithoutParentLaysOutItsMembersAlone)
{
    StackRig s;
    HB_View_StackedRack* rack = s.rack;
    // Once unlinked, the rack belongs to the test, which deletes it below before the rig is
    // destroyed. The calls in between must manage without a parent; the height is the same 174 as
    // with one.
    rack->unlink(); // nobody to tell its size to
    rack->setMembers({"Env1", "Env2"}, HB_View_StackedRack::kHintImmediate);
    EXPECT_EQ(rack->getBounds().h, 174.f);
    rack->verifyLayout();
    rack->scrollToMember("Env1");
    delete rack;
}

TEST(HB_View_StackedRack, TwoClicksOnTheEmptyRackShowTheHintInsideIt)
{
    StackRig s("PROPERTY control='Mods' name='User Hints' id='0' value='Use Grid...'\n");
    // Near the lower edge of the 100-high rack, where a box placed around the click would stick
    // out below.
    const vecT<float> low{100.f, 95.f};
    EXPECT_FALSE(s.rack->mouseDown(&low, 0)) << "clicks are never taken";
    // The first click only arms the hint; the second one shows it.
    EXPECT_EQ(s.rack->getHintAlpha(), 0.f);
    s.rack->mouseDown(&low, 0);
    EXPECT_EQ(s.rack->getHintAlpha(), 8.f);
    const HB_Rect& box = s.rack->getHintRect();
    EXPECT_EQ(box.y, s.rack->getBounds().y) << "never above the rack";
    // Together with the check above, this means that the box fills the rack's full height here.
    EXPECT_EQ(box.y + box.h, s.rack->getBounds().y + s.rack->getBounds().h) << "never below it";
    EXPECT_GT(box.h, 0.f);
    EXPECT_FLOAT_EQ(box.x, 0.2f * s.rack->getBounds().w);
    // One timer call takes 0.01 off, so 8 becomes 7.99.
    s.rack->timer();
    EXPECT_FLOAT_EQ(s.rack->getHintAlpha(), 7.99f) << "fully shown until its five seconds are over";

    StackRig plain;
    plain.rack->mouseDown(&low, 0);
    plain.rack->mouseDown(&low, 0);
    EXPECT_EQ(plain.rack->getHintAlpha(), 0.f) << "no hints unless the skin asks";
}

// The rack's timer only fades the hint: it joins the chain when two clicks show the hint, keeps
// fading it while the rack is hidden meanwhile, and rests again once the hint has faded out.
TEST(HB_View_StackedRack, ItsTimerRunsOnlyWhileTheHintFades)
{
    // The second pass hides the rack halfway. If that stopped its timer, the alpha would stay
    // where it was and the hint would not finish fading.
    for (const bool hiddenDuringTheFade : {false, true})
    {
        SCOPED_TRACE(hiddenDuringTheFade ? "hidden during the fade" : "shown");
        StackRig s("PROPERTY control='Mods' name='User Hints' id='0' value='Use Grid...'\n");
        const auto onChain = [&s]
        {
            // Walks the window's linked list of controls that want timer calls, since being on it
            // is what the test is about.
            for (HB_ViewControl* c = s.rig.viewMan().getTimerChainHead(); c; c = c->getTimerNext())
                if (c == s.rack) return true;
            return false;
        };
        s.rig.tick();
        EXPECT_FALSE(onChain()) << "no hint";
        const vecT<float> low{100.f, 95.f};
        s.rack->mouseDown(&low, 0);
        s.rack->mouseDown(&low, 0);
        s.rig.tick();
        EXPECT_TRUE(onChain()) << "the hint shows";
        std::this_thread::sleep_for(std::chrono::milliseconds(260)); // past the guard against a quick click
        s.rack->mouseDown(&low, 0);                                  // arms again
        s.rack->mouseDown(&low, 0);                                  // fades the hint out quickly
        if (hiddenDuringTheFade) s.rack->setVisible(false);
        // At the normal 0.01 a tick, 60 ticks would take only 0.6 from the alpha of 8. The hint
        // still shows after 40 and is gone after 60, so the second pair of clicks did shorten the
        // fade.
        s.rig.tick(40);
        EXPECT_TRUE(onChain()) << "still fading";
        EXPECT_GT(s.rack->getHintAlpha(), 0.f);
        s.rig.tick(20);
        EXPECT_LE(s.rack->getHintAlpha(), 0.f);
        EXPECT_FALSE(onChain()) << "faded out";
    }
}
