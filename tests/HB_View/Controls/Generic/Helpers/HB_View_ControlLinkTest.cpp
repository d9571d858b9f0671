// The control link: one drag moving both linked controls (mirrored for the first on request or
// with Command), the wheel negated for the first, the matrix-spot rule, Return copying the first
// value into the second, typed digits kept from the second, the learn and lock items ordered by
// long name, a link naming a control defined later, and the active state's three ticks.

#include "Controls/Generic/Helpers/HB_View_ControlLink.h"

#include "../../Modulation/ModTestControls.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A control that records what reaches it and takes every key.
class LinkProbe : public viewcoretest::TestControl
{
  public:
    LinkProbe(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    const char* getTypeName() const override { return "LinkProbe"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new LinkProbe(viewMan, bounds); }
    // Claims the press by returning true and keeps its point. The drag below returns false, so a
    // test can tell what arrived only from the recorded fields, not from the results.
    bool mouseDown(const vecT<float>* p, uint32_t) override
    {
        events.push_back("down");
        press = *p;
        return true;
    }
    bool mouseDrag(const vecT<float>* p, uint32_t) override
    {
        lastDrag = *p;
        return false;
    }
    // Adds up the steps, so the sign survives: a step of 2 passed on negated leaves -2 here, and a
    // wheel that never arrived leaves 0.
    void mouseWheel(int, int dy, uint32_t, const vecT<float>*, int) override { wheel += dy; }
    bool handleKeyEvent(int charCode, uint32_t) override
    {
        // Return is recorded like any other key, so a Return passed on by mistake would show up as
        // an extra character in this string.
        keys.push_back(static_cast<char>(charCode));
        return true;
    }
    std::vector<std::string> events;
    std::string keys;
    // Both points start at the origin. The drags in these tests end elsewhere, so a probe that no
    // drag reached fails the comparison instead of matching by chance.
    vecT<float> press{0.f, 0.f}, lastDrag{0.f, 0.f};
    int wheel = 0;
};

// Runs from 0 to 100 with a default of 50, and is flagged both automatable and learnable so that
// it can turn up in the learn menu. The flags are added with or, which keeps those the constructor
// set.
HB_parameter learnable(const char* name, const char* longName)
{
    HB_parameter p(name, longName, k_float, kUnitGeneric, 0.f, 100.f, 50.f);
    p.flags |= kParamFlagAutomatable | kParamFlagMidiLearnable;
    return p;
}

struct LinkRig
{
    // Two controls of a type at (10, 10) and (60, 10), then the link at (110, 10).
    explicit LinkRig(const char* type = "LinkProbe", const std::string& linkProperties = "",
                     const char* oneBounds = "10 10 40 40", const char* twoBounds = "60 10 40 40")
        : rig(std::string("CONTROL type='") + type + "' name='One' parent='root' bounds='" + oneBounds + "'\n" +
                  "PARAMETER control='One' port='" + portOf(type) + "' module='Osc1' parameter='Zeta'\n" +
                  "CONTROL type='" + type + "' name='Two' parent='root' bounds='" + twoBounds + "'\n" +
                  "PARAMETER control='Two' port='" + portOf(type) + "' module='Osc1' parameter='Alpha'\n" +
                  "CONTROL type='ControlLink' name='Link' parent='root' bounds='110 10 28 28'\n" +
                  "PROPERTY control='Link' name='linkedControl1' id='1' value='One'\n" +
                  "PROPERTY control='Link' name='linkedControl2' id='1' value='Two'\n" + linkProperties,
              200, 60,
              {.parameters =
                   [](RigBridge& b)
                   {
                       // The order of adding fixes the indices the tests use: values[0] is Zeta at
                       // 30, values[1] is Alpha at 70 and index 2 is Depth. Zeta belongs to the
                       // first control and sorts after Alpha, so a menu in link order differs from
                       // one sorted by long name.
                       b.add(learnable("Zeta", "Zeta Level"), 1, 30.f);
                       b.add(learnable("Alpha", "Alpha Level"), 1, 70.f);
                       b.add(learnable("Depth", "Depth"), 1, 0.f);
                   },
               .controlTypes = {HB_ControlTypeInfo{"LinkProbe", 40, 40, 0, LinkProbe::create},
                                HB_ControlTypeInfo{"TestModClient", 40, 40, 0, modtest::TestModClient::create}}})
    {
        // Fetched once the rig has read the skin. The skin defines One and Two ahead of Link
        // because the link looks its controls up while its own lines are read; a name defined
        // further down is not found.
        link = rig.controlAs<HB_View_ControlLink>("Link");
    }
    // The PARAMETER lines must name a port the control type has, and a knob calls its port
    // differently from the two test controls. The std::string makes the comparison one of text
    // rather than of pointers.
    static std::string portOf(const char* type)
    {
        const std::string t = type;
        return t == "Knob" ? "Knob Value" : "Value";
    }
    // Looks the control up anew at each call. Nothing is cached because one test deletes the first
    // control while the rig lives on.
    template <class T> T* one() { return rig.controlAs<T>("One"); }
    template <class T> T* two() { return rig.controlAs<T>("Two"); }
    ViewTestRig rig;
    HB_View_ControlLink* link;
};

} // namespace

// The property and Command each mirror the first control, and together they cancel out, like an
// exclusive or. The four cases are the full truth table, each on a fresh rig so that no drag state
// carries over.
TEST(HB_View_ControlLink, ADragMovesBothAndMirrorsTheFirstOnRequest)
{
    const struct
    {
        const char* properties;
        uint32_t modifiers;
        bool mirrored;
    } cases[] = {{"", 0u, false},
                 {"PROPERTY control='Link' name='switchProportionalCtrl' id='0' value='YES'\n", 0u, true},
                 {"", HB_ViewControl::kModifierCommand, true},
                 {"PROPERTY control='Link' name='switchProportionalCtrl' id='0' value='YES'\n",
                  HB_ViewControl::kModifierCommand, false}};
    for (const auto& c : cases)
    {
        LinkRig r("LinkProbe", c.properties);
        // The press is at the centre of the link, whose bounds are 28 by 28 at (110, 10).
        const vecT<float> at{124.f, 24.f}, to{130.f, 10.f};
        ASSERT_TRUE(r.link->handleMouseDown(&at, c.modifiers));
        r.link->handleMouseDrag(&to, c.modifiers);
        // The drag's end reflected through the press point: 2 * 124 - 130 = 118 and 2 * 24 - 10 =
        // 38.
        const vecT<float> mirror{118.f, 38.f};
        EXPECT_EQ(r.one<LinkProbe>()->lastDrag.y, c.mirrored ? mirror.y : to.y) << c.properties << c.modifiers;
        EXPECT_EQ(r.one<LinkProbe>()->lastDrag.x, c.mirrored ? mirror.x : to.x);
        EXPECT_EQ(r.two<LinkProbe>()->lastDrag.y, to.y) << "the second always follows the pointer";
        r.link->handleMouseUp(&to, c.modifiers);
    }

    // Knobs take presses on their face only: the link sits on both, as a skin lays it out.
    LinkRig knobs("Knob", "", "100 0 48 48", "100 0 48 48");
    // The centre of both knobs, which share the bounds 48 by 48 at (100, 0), and a point 20 units
    // above it.
    const vecT<float> at{124.f, 24.f}, up{124.f, 4.f};
    ASSERT_TRUE(knobs.link->handleMouseDown(&at, 0));
    knobs.link->handleMouseDrag(&up, 0);
    knobs.link->handleMouseUp(&up, 0);
    EXPECT_GT(knobs.rig.bridge().values[0], 30.f) << "dragging up moves both knobs up";
    EXPECT_GT(knobs.rig.bridge().values[1], 70.f);
}

TEST(HB_View_ControlLink, TheWheelReachesTheFirstNegatedWhenSwitched)
{
    for (bool switched : {false, true})
    {
        LinkRig r("LinkProbe", switched ? "PROPERTY control='Link' name='switchProportionalCtrl' id='0' value='YES'\n" : "");
        const vecT<float> at{124.f, 24.f};
        // The second argument is the vertical step the probe adds up; the horizontal one stays 0.
        r.link->mouseWheel(0, 2, 0, &at, 0);
        EXPECT_EQ(r.one<LinkProbe>()->wheel, switched ? -2 : 2);
        EXPECT_EQ(r.two<LinkProbe>()->wheel, 2);
    }
}

// A press on the second control's matrix spot belongs to that control alone, and so does the drag
// that follows. A later press elsewhere must move the first again, so the rule holds per press and
// leaves no lasting state.
TEST(HB_View_ControlLink, APressOnTheSecondsVisibleSpotReachesOnlyTheSecond)
{
    LinkRig r("TestModClient");
    auto* second = r.two<modtest::TestModClient>();
    ASSERT_NE(second, nullptr);
    // Attaches Depth, the parameter at index 2, to the second control so that it has a spot to
    // show. The assertion on hit and visibility below guards the rest: without a visible spot the
    // press would be an ordinary one.
    ASSERT_TRUE(second->attach(r.rig.bridge().getParamInfo(2, false), nullptr));
    const vecT<float> spot = second->getSpotCenter();
    ASSERT_TRUE(second->hitsMatrixSpot(spot) && second->isMatrixSpotVisible());
    const float before = r.rig.bridge().values[0];
    r.link->handleMouseDown(&spot, 0);
    const vecT<float> up{spot.x, spot.y - 30.f};
    r.link->handleMouseDrag(&up, 0);
    r.link->handleMouseUp(&up, 0);
    EXPECT_EQ(r.rig.bridge().values[0], before) << "the first control heard nothing";

    // The counter-check: a press away from the spot, dragged 20 units up, does raise the first
    // value. That shows the silence before came from the spot and not from a control that cannot
    // move.
    const vecT<float> elsewhere{124.f, 30.f}, higher{124.f, 10.f};
    r.link->handleMouseDown(&elsewhere, 0);
    r.link->handleMouseDrag(&higher, 0);
    r.link->handleMouseUp(&higher, 0);
    EXPECT_GT(r.rig.bridge().values[0], before);
}

TEST(HB_View_ControlLink, ReturnCopiesTheFirstValueAndTypedDigitsStayWithTheFirst)
{
    LinkRig r;
    // Digits and the decimal point go to the first control as typed text, one character per call.
    for (char key : std::string("0.5")) r.link->handleKeyEvent(key, 0);
    EXPECT_EQ(r.one<LinkProbe>()->keys, "0.5");
    EXPECT_EQ(r.two<LinkProbe>()->keys, "");
    r.link->handleKeyEvent('x', 0);
    EXPECT_EQ(r.two<LinkProbe>()->keys, "x") << "other keys reach both";

    LogCapture log;
    // 13 is the Return key. The capture must already exist, because the log line is written during
    // this call.
    r.link->handleKeyEvent(13, 0);
    EXPECT_EQ(r.two<LinkProbe>()->keys, "x") << "Return is not passed to the second";
    // The first control's 30 replaces the 70 the rig gave Alpha.
    EXPECT_FLOAT_EQ(r.rig.lastSent("Alpha"), 30.f);
    EXPECT_TRUE(log.contains("setting Alpha Level to 30")) << log.text();
}

TEST(HB_View_ControlLink, TheContextMenuListsTheLinkedParametersByLongName)
{
    LinkRig r("Knob");
    const vecT<float> at{124.f, 24.f};
    // The context press opens the menu and returns false, so the caller has no drag to follow.
    EXPECT_FALSE(r.link->handleMouseDown(&at, HB_ViewControl::kModifierContext));
    EXPECT_EQ(r.rig.menuItems("MidiLearn"), (std::vector<std::string>{"Alpha Level", "Zeta Level"}));
    EXPECT_NE(nativemenurig::findEntry(r.rig.viewMan(), "Lock"), 0);
    const vecT<float> up{124.f, 4.f};
    r.link->handleMouseDrag(&up, 0);
    EXPECT_EQ(r.rig.bridge().values[0], 30.f) << "no drag follows a context press";
}

TEST(HB_View_ControlLink, ALinkNamingALaterControlFindsNothing)
{
    // The message is printed while the skin is being read, so the capture has to start before the
    // rig is built.
    testing::internal::CaptureStdout();
    ViewTestRig rig("CONTROL type='ControlLink' name='Link' parent='root' bounds='110 10 28 28'\n"
                    "PROPERTY control='Link' name='linkedControl1' id='1' value='Later'\n"
                    "CONTROL type='Knob' name='Later' parent='root' bounds='10 10 40 40'\n",
                    200, 60);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("wants linkedControl1 Later, but it doesn't exist..."), std::string::npos);
    // Linked controls are numbered from 1, as in the property names. A failed lookup leaves null.
    EXPECT_EQ(rig.controlAs<HB_View_ControlLink>("Link")->getLinkedControl(1), nullptr);
}

TEST(HB_View_ControlLink, ALinkedControlThatGoesIsForgottenAndTheOtherStillFollows)
{
    LinkRig r;
    LinkProbe* one = r.one<LinkProbe>();
    one->unlink(); // as edit mode deletes it: alone, not with its later siblings
    delete one;
    // The link must drop its pointer when the control is destroyed; otherwise the press below
    // would go through freed memory.
    EXPECT_EQ(r.link->getLinkedControl(1), nullptr);
    const vecT<float> at{124.f, 24.f}, to{130.f, 10.f};
    ASSERT_TRUE(r.link->handleMouseDown(&at, 0));
    r.link->handleMouseDrag(&to, 0);
    r.link->handleMouseUp(&to, 0);
    EXPECT_EQ(r.two<LinkProbe>()->lastDrag.y, to.y);
    std::vector<const HB_parameter*> learnable;
    r.link->getMidiLearnableParams(learnable);
    // Just Alpha is left, from the second control: collecting the parameters has to skip the empty
    // first link.
    EXPECT_EQ(learnable.size(), 1u);
}

// The countdown starts with the drag, and releasing the button does not cut it short. The timer is
// called by hand, so the states after the three ticks are exact: active, active, ended.
TEST(HB_View_ControlLink, TheActiveStateEndsOnTheThirdTickAfterTheLastDrag)
{
    LinkRig r;
    const vecT<float> at{124.f, 24.f}, to{124.f, 20.f};
    r.link->handleMouseDown(&at, 0);
    r.link->handleMouseDrag(&to, 0);
    r.link->handleMouseUp(&to, 0);
    std::vector<bool> active;
    for (int tick = 0; tick < 3; ++tick)
    {
        r.link->timer();
        active.push_back(r.link->isActive());
    }
    EXPECT_EQ(active, (std::vector<bool>{true, true, false}));
}
