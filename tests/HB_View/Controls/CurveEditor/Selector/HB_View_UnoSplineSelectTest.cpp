// The curve selector over a module's curves: what it takes from the module (descriptor, entries,
// rendered curves), its layout and previews, and the commands that send entries, curves and the
// morph position back.

#include "Controls/CurveEditor/Selector/HB_View_UnoSplineSelect.h"

#include "Controls/CurveEditor/CurveEditorTestRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace unosplineselecttest
{

using Select = HB_View_UnoSplineSelect;
using UnoSpline::Array;

// Curves the module offers. The number of position entries is set separately, so it can be smaller
// or larger than this.
constexpr int kCurves = 16;

using curveeditortest::straightCurve;

ModuleDescriptor oscillatorDescriptor()
{
    ModuleDescriptor d;
    d.curveCount = kCurves;
    std::memcpy(d.curveModule, "Osc1", 5);
    // The sizes include the terminating zero: four letters of "Osc1" plus one make 5, and likewise
    // 8 and 7 below.
    std::memcpy(d.curveParameterFormat, "Curve%d", 8);
    std::memcpy(d.positionsParameter, "CrvPos", 7);
    return d;
}

// An oscillator as the engine shows it: descriptor, "CrvPos", sixteen curves and "CrvMrph".
struct OscillatorBridge : curveeditortest::CurveModuleBridge
{
    // The base takes the entries as a size in bytes, 8 for each. The list in used fills the first
    // entries with positions in percent; the rest stay unused.
    explicit OscillatorBridge(int entries = 8, std::vector<float> used = {0.f, 100.f})
        : CurveModuleBridge(kCurves, 8.f * static_cast<float>(entries))
    {
        descriptor = oscillatorDescriptor();
        // The start height tells the curves apart: curve 3 starts at 0.3. It repeats after ten, so
        // curve 13 starts there too.
        for (size_t i = 0; i < curves.size(); ++i) curves[i] = straightCurve(0.1f * static_cast<float>(i % 10), 1.f);
        morphIndex = add(HB_parameter("CrvMrph", "Curve Morph", k_continuous, kUnitGeneric, 0.f, 100.f, 0.f), 1, 0.f);
        // Stops at the shorter of the two lists, so a used list longer than the entries is cut
        // off.
        for (size_t i = 0; i < used.size() && i < positions.size(); ++i) positions[i] = {used[i], CurveEntry::kUsed};
        publish();
    }
    int32_t morphIndex;
};

// The module and parameter names must match those of the bridge and its descriptor, or the ports
// find nothing to connect to.
const char* const kSelectSkin =
    "CONTROL type='UnoSplineSelect' name='Select' parent='root' bounds='10 10 400 110'\n"
    "PARAMETER control='Select' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n"
    "PARAMETER control='Select' port='Curve Position' module='Osc1' parameter='CrvPos'\n"
    "PARAMETER control='Select' port='CurveMorph' module='Osc1' parameter='CrvMrph'\n";

struct SelectRig
{
    // Without a bridge the rig uses its own. A bridge passed in is not owned and has to outlive
    // the rig, which is why the tests declare it first.
    explicit SelectRig(OscillatorBridge* useBridge = nullptr, const char* skin = kSelectSkin)
        : bridge(useBridge ? useBridge : &ownBridge)
    {
        ViewTestRig::Options options;
        options.bridge = bridge;
        rig = std::make_unique<ViewTestRig>(skin, 420, 130, options);
        view = rig->controlAs<Select>("Select");
        rig->tick();
    }
    // Lays the curves out as a draw would, after the module's entries changed.
    void settle(int ticks = 1)
    {
        rig->tick(ticks);
        view->layout();
    }
    // Reads the module's side. Comparing it with view->entry(i) shows whether a change has left
    // the selector or is still local to it.
    CurveEntry sent(int i) const { return bridge->positions[size_t(i)]; }

    // Declared before rig on purpose: members are destroyed in reverse order, so the controls go
    // while the bridge they are connected to still exists.
    OscillatorBridge ownBridge;
    OscillatorBridge* bridge;
    std::unique_ptr<ViewTestRig> rig;
    Select* view = nullptr;
};

TEST(UnoSplineSelect, TablesOfTheSkinType)
{
    SelectRig r;
    ASSERT_NE(r.view, nullptr);
    EXPECT_STREQ(r.view->getTypeName(), "UnoSplineSelect");
    EXPECT_EQ(r.view->getNumPorts(), 4);
    EXPECT_STREQ(r.view->getPortDescriptor(3)->name, "CurveMorph");
    EXPECT_EQ(r.view->getNumColourSlots(), 12);
    EXPECT_STREQ(r.view->getColourSlotName(11), "SelectedCurveHighlight");
    EXPECT_STREQ(r.view->getGraphicSlotName(6), "CurveHighlightSml");
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    // ASSERT, because d[16] below is filled only if there really are 17 descriptors.
    ASSERT_EQ(r.view->getPropertyDescriptors(d), 17);
    EXPECT_STREQ(d[2].name, "Legend Divisions");
    EXPECT_STREQ(d[16].name, "Preview Margin Y");
    EXPECT_EQ(d[14].defaultValue, 110.f);
    EXPECT_EQ(r.view->getEntryCount(), 8) << "64 bytes of entries";
}

TEST(UnoSplineSelect, FreshSelectorShowsTwoCurvesNumbered)
{
    const HB_Rect bounds{0.f, 0.f, 400.f, 100.f};
    // No view manager and no module: what follows are the selector's own defaults, two used curves
    // at 0 and 100 with none selected.
    Select fresh(nullptr, &bounds);
    EXPECT_EQ(fresh.getSelectedCurve(), -1);
    EXPECT_EQ(fresh.listUsedCurves(), (std::vector<int>{0, 1}));
    EXPECT_EQ(fresh.entry(1).position, 100.f);
    fresh.layout();
    // The line is 300 px long with 50 px to either side, so one percent is 3 px. Other tests here
    // rely on that scale.
    EXPECT_FLOAT_EQ(fresh.dotPosition(0).x, 50.f);
    EXPECT_FLOAT_EQ(fresh.dotPosition(1).x, 350.f);
    EXPECT_EQ(fresh.getPolylineCount(), 0) << "the previews show the numbers until the curves arrive";

    // the picture: dots at both ends, previews numbered "0" and "1"
    ViewTestRig rig("CONTROL type='UnoSplineSelect' name='Select' parent='root' bounds='10 10 400 110'\n", 420, 130);
    rig.paintAll();
    rig.tick(20); // the previews slide to their places
    rig.paintAll();
    rig.expectImage("tests/data/HB_View/UnoSplineSelect/fresh.png");
}

TEST(UnoSplineSelect, PictureOverTheModule)
{
    OscillatorBridge three(8, {0.f, 45.f, 100.f});
    // Two of the default shapes next to the bridge's straight ramps, so the picture covers sampled
    // curves as well as plain lines.
    Select::makeDefaultCurve(three.curves[0], ModuleDescriptor::kKindWaveform);
    Select::makeDefaultCurve(three.curves[1], ModuleDescriptor::kKindEnvelope);
    three.positions[1].flags |= CurveEntry::kSelected;
    const std::string skin = std::string(kSelectSkin) +
                             "COLOUR name='back' rgba='181c20ff'\n"
                             "COLOUR name='hot' rgba='f0b040ff'\n"
                             "PROPERTY control='Select' name='colours' id='7' value='back'\n"
                             "PROPERTY control='Select' name='colours' id='5' value='hot'\n"
                             "PROPERTY control='Select' name='colours' id='9' value='hot'\n";
    SelectRig r(&three, skin.c_str());
    // Previews are rendered one every six ticks: eight entries need 48 ticks, and the remaining
    // ones leave room for the sliding.
    r.rig->tick(60); // every preview rendered and in place
    // Unused entries get a preview too: eight polylines for three used curves.
    EXPECT_EQ(r.view->getPolylineCount(), 8);
    r.rig->paintAll();
    r.rig->expectImage("tests/data/HB_View/UnoSplineSelect/three-curves.png");
}

TEST(UnoSplineSelect, LegendTextsFollowTheDivisions)
{
    SelectRig r;
    r.view->settings().legendDivisions = 3;
    // Three divisions give four texts. The thirds show their float digits, while whole numbers
    // appear without decimals.
    EXPECT_EQ(r.view->legendTexts(), (std::vector<std::string>{"0", "33.333332", "66.666664", "100"}));
    r.view->settings().legendDivisions = 4;
    EXPECT_EQ(r.view->legendTexts(), (std::vector<std::string>{"0", "25", "50", "75", "100"}));
}

TEST(UnoSplineSelect, PreviewLayout)
{
    // eight curves in 400 px: share 50 is below the 100 minimum, so an even overlapping row
    OscillatorBridge eight(8, {0.f, 10.f, 20.f, 30.f, 40.f, 50.f, 60.f, 70.f});
    SelectRig r(&eight);
    r.settle();
    // The row is 400 px and a preview 100, which leaves 300 px for seven steps of about 42.9 px.
    // The last preview then starts at 310 and ends at 410, the right edge of the control.
    const float S = 300.f / 7.f;
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_FLOAT_EQ(r.view->targetX(k), 10.f + static_cast<float>(k) * S) << k;
        EXPECT_EQ(r.view->targetWidth(k), 100.f);
    }

    // two curves at 40 and 42: centred under their dots, pushed apart to at least one width
    OscillatorBridge two(8, {40.f, 42.f});
    SelectRig t(&two);
    t.settle();
    // The dots are 2 percent or 6 px apart, far less than a preview, so both must give way. The
    // small tolerance absorbs float rounding.
    EXPECT_GE(t.view->targetX(1) - t.view->targetX(0), 100.f - 1e-3f);
    const float middle = (t.view->dotPosition(0).x + t.view->dotPosition(1).x) / 2.f;
    // The mean of the two left edges plus half a width is the centre of the pair, which must stay
    // over the middle of the dots.
    EXPECT_NEAR((t.view->targetX(0) + t.view->targetX(1) + 100.f) / 2.f, middle, 1.f) << "spread evenly around them";

    // the animation halves the distance per tick and lands on the target
    t.rig->tick(20);
    // Twenty halvings leave about a millionth of the distance but not zero, so exact equality
    // holds only because the animation finally jumps to its target.
    EXPECT_EQ(t.view->previewRect(0).x, t.view->targetX(0));
}

TEST(UnoSplineSelect, PreviewsArriveOneEverySixthTick)
{
    OscillatorBridge sixteen(16, {0.f, 100.f});
    SelectRig r(&sixteen);
    EXPECT_EQ(r.view->getEntryCount(), 16);
    // Taken as a base because the rig has already ticked once while it was set up.
    const int start = r.view->getPolylineCount();
    r.rig->tick(6);
    EXPECT_EQ(r.view->getPolylineCount(), start + 1);
    // Fourteen more rounds of six ticks: start + 1 + 14 reaches 16 only when one preview was there
    // at the start.
    r.rig->tick(6 * 14);
    EXPECT_EQ(r.view->getPolylineCount(), 16);
    // the stored polyline is the module's curve: a straight ramp keeps its two ends only
    EXPECT_EQ(r.view->polyline(3).size(), 2u);
    // The module's curve 3 starts at 0.3, so the polyline sits in the right slot as well as having
    // the right length.
    EXPECT_FLOAT_EQ(r.view->polyline(3)[0].y, 0.3f);

    // a positions parameter past the slot arrays is cut to 32 entries
    OscillatorBridge many(200, {0.f, 100.f});
    // 200 entries are offered, but the selector's arrays hold kMaxEntries, so the rest must be
    // ignored and not written past the end.
    SelectRig m(&many);
    EXPECT_EQ(m.view->getEntryCount(), Select::kMaxEntries);
}

// Entries past the module's curves, or slots it leaves without a record: the previews still fill up
// to the entry count, each such slot is asked for once, and a stale preview behind one is still
// rendered again; at rest, with no curve selected, nothing is asked for.
TEST(UnoSplineSelect, CurveSlotsWithoutARecordStopNeitherTheFillingNorTheRefresh)
{
    struct Slots : OscillatorBridge
    {
        using OscillatorBridge::OscillatorBridge;
        // Answers null for the chosen curve slots, as a module without a record there would; other
        // parameters go to the base.
        const void* getParameterValue(int32_t i) override
        {
            for (int slot : withoutRecord)
                if (i == curveIndex[size_t(slot)]) return nullptr;
            return OscillatorBridge::getParameterValue(i);
        }
        bool connect(HB_ControlPort* port, int32_t index, bool connecting) override
        {
            // Fetching a curve means connecting to its parameter, so connects are counted and
            // disconnects are not. Parameters other than curves do not count either.
            if (connecting && curveOf(index)) ++curveRequests;
            return OscillatorBridge::connect(port, index, connecting);
        }
        std::vector<int> withoutRecord;
        int curveRequests = 0;
    };
    // The gap is placed first, in the middle and in every second slot. With 24 entries the last
    // eight have no curve in the module at all.
    const struct
    {
        int entries; // the module has 16 curves
        std::vector<int> withoutRecord;
    } cases[] = {{16, {}}, {16, {5}}, {16, {0}}, {16, {1, 3, 5, 7, 9, 11, 13, 15}}, {24, {}}, {24, {2}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.withoutRecord) + " of " + std::to_string(c.entries));
        Slots slots(c.entries, {0.f, 100.f});
        slots.withoutRecord = c.withoutRecord;
        SelectRig r(&slots);
        // One round of six ticks for each entry and one to spare. A selector that kept asking for
        // the same empty slot would run out of rounds before the later ones.
        r.rig->tick(6 * (c.entries + 1));
        EXPECT_EQ(r.view->getPolylineCount(), c.entries);
        const int filled = slots.curveRequests;
        // Ten further rounds, so a slot that is asked for again in any of them raises the count.
        r.rig->tick(60);
        EXPECT_EQ(slots.curveRequests, filled) << "at rest nothing is asked for";

        // Slot 14 is in none of the lists above and lies behind the gaps, so the refresh has to
        // get past them to reach it.
        const int changed = 14; // a curve with a record
        slots.curves[size_t(changed)] = straightCurve(0.95f, 0.2f);
        // The curve was written straight into the bridge, so this message is what tells the
        // selector that its previews may be out of date.
        r.view->receiveMessage(nullptr, HB_ViewMan::kMessageRefreshParameters, 0, nullptr);
        // Two rounds of six ticks: the changed curve must come up soon, even with empty slots in
        // front of it.
        r.rig->tick(12);
        EXPECT_FLOAT_EQ(r.view->polyline(changed)[0].y, 0.95f) << "the stale preview is rendered again";
    }
}

// The selected curve is looked at again and again: it is fetched anew (and repaints, when its
// picture changed) only when the module's record holds another curve: a changed point, count or
// field after the slots; a slot past the count, which nothing reads, is left alone.
TEST(UnoSplineSelect, AnUnchangedSelectedCurveRepaintsNothing)
{
    struct Counting : OscillatorBridge
    {
        using OscillatorBridge::OscillatorBridge;
        bool connect(HB_ControlPort* port, int32_t index, bool connecting) override
        {
            if (connecting && curveOf(index)) ++curveRequests;
            return OscillatorBridge::connect(port, index, connecting);
        }
        int curveRequests = 0;
    };
    const struct
    {
        const char* change;
        void (*apply)(Array&);
        // Two separate effects: fetched means the curve's parameter was connected again, repainted
        // that the view was marked dirty. The morph type, the loop end and the last field belong
        // to the record but not to the picture, so they cause the first without the second.
        bool fetched, repainted;
    } cases[] = {
        {"a point moved", [](Array& a) { a.points[0].XY.y = 0.9f; }, true, true},
        {"a handle moved", [](Array& a) { a.points[1].IV.x = 0.5f; }, true, true},
        {"a point added", [](Array& a) { a.numPoints = 3; }, true, true},
        {"the morph type", [](Array& a) { a.morphType = 1; }, true, false},
        {"the loop end", [](Array& a) { a.loopEndX = 0.5f; }, true, false},
        {"the last field", [](Array& a) { a.regionLast = 1; }, true, false},
        {"a slot past the count", [](Array& a) { a.points[7].XY.y = 0.9f; }, false, false},
        {"the last slot", [](Array& a) { a.points[Array::kNumSlots - 1].flags = 3; }, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        Counting two(2, {0.f, 100.f});
        // The test changes curve 1, so that entry has to be the selected one: the selected curve
        // is the one the selector keeps comparing with the module.
        two.positions[1].flags |= CurveEntry::kSelected;
        two.publish();
        SelectRig r(&two);
        // Long enough for both previews to be rendered and to stop moving; otherwise the
        // animation's own repaints would be counted.
        r.rig->tick(40);
        ASSERT_EQ(r.view->getPolylineCount(), 2);
        const int before = r.rig->viewMan().dirtyRequests, requests = two.curveRequests;
        // A copy, because the polyline itself is replaced when the curve is rendered again.
        const std::vector<vecT<float>> shown = r.view->polyline(1);
        // First the quiet case: the selector looks at the curve during these ticks too, but must
        // neither fetch nor repaint.
        r.rig->tick(40);
        EXPECT_EQ(r.rig->viewMan().dirtyRequests, before);
        EXPECT_EQ(two.curveRequests, requests);
        // Changes the module's record without any message, so the selector has to find the
        // difference itself within the ten ticks that follow.
        c.apply(two.curves[1]);
        r.rig->tick(10);
        EXPECT_EQ(two.curveRequests > requests, c.fetched);
        EXPECT_EQ(r.rig->viewMan().dirtyRequests > before, c.repainted);
        // A moved point shows in the first Y, a moved handle in the number of points, because a
        // bent segment is sampled while a straight one keeps its ends.
        EXPECT_EQ(r.view->polyline(1).size() != shown.size() || r.view->polyline(1)[0].y != shown[0].y,
                  c.repainted)
            << "the preview shows the curve as it is now";
    }
}

// Hidden, the selector's timer rests; shown again, the tick that paints it shows the selected
// curve as the module holds it now, and the previews stand where their glide ends.
TEST(UnoSplineSelect, ASelectorShownAgainShowsTheCurrentSelectedCurve)
{
    OscillatorBridge two(2, {0.f, 100.f});
    two.positions[1].flags |= CurveEntry::kSelected;
    two.publish();
    SelectRig r(&two);
    r.rig->tick(40);
    ASSERT_EQ(r.view->getPolylineCount(), 2);
    // Walks the view manager's timer chain; a control that is not linked there gets no ticks.
    const auto onChain = [&r]
    {
        for (HB_ViewControl* c = r.rig->viewMan().getTimerChainHead(); c; c = c->getTimerNext())
            if (c == r.view) return true;
        return false;
    };
    // Two rounds with different heights: the second shows that hiding and showing works again
    // after the selector has been woken once.
    for (const float start : {0.9f, 0.4f})
    {
        SCOPED_TRACE(start);
        r.view->setVisible(false);
        r.rig->tick();
        EXPECT_FALSE(onChain()) << "hidden, it rests";
        // The curve changes while the selector has no timer, so the next ten ticks must pass
        // without it taking notice.
        two.curves[1] = straightCurve(start, 0.2f);
        r.rig->tick(10);
        r.view->setVisible(true);
        r.rig->tick();
        EXPECT_TRUE(onChain());
        // One tick after being shown is enough; the selected curve does not wait for a turn in the
        // six-tick rounds.
        EXPECT_FLOAT_EQ(r.view->polyline(1)[0].y, start) << "current in the tick that shows it";
        // No glide is left to watch: the previews are at their targets already.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(r.view->previewRect(i).x, r.view->targetX(i));
    }
}

TEST(UnoSplineSelect, PreviewPolylineSamplesOnlyCurvedSegments)
{
    Array straight = straightCurve(0.f, 1.f);
    EXPECT_EQ(Select::buildPreviewPolyline(straight).size(), 2u);
    Array flat = straightCurve(0.5f, 0.5f);
    // This handle would bend a segment whose ends differ in height. With equal heights the segment
    // is still drawn as a straight line, so no samples are spent on it.
    flat.points[0].OV = {0.1f, 0.9f};
    EXPECT_EQ(Select::buildPreviewPolyline(flat).size(), 2u) << "equal Y: only its end point";

    // an envelope over X 0..4: X normalised by the extent, the curved segment sampled
    Array bent;
    Select::makeDefaultCurve(bent, ModuleDescriptor::kKindEnvelope);
    const std::vector<vecT<float>> line = Select::buildPreviewPolyline(bent);
    EXPECT_GT(line.size(), 4u);
    // X is divided by the curve's extent of 4, so the last point lands on 1 whatever range the
    // curve uses.
    EXPECT_FLOAT_EQ(line.back().x, 1.f);
    // Samples must not run backwards in X, or the preview line would fold over itself.
    for (size_t i = 1; i < line.size(); ++i) EXPECT_GE(line[i].x, line[i - 1].x);
}

TEST(UnoSplineSelect, DistributeEvenlyUsesFloatSums)
{
    OscillatorBridge seven(8, {0.f, 5.f, 9.f, 12.f, 40.f, 41.f, 100.f});
    SelectRig r(&seven);
    r.view->distributeEvenly();
    // Seven curves have six gaps of 16.666666. The step is added up in float, so the last curve
    // ends a hair below 100.
    const float expected[] = {0.f, 16.666666f, 33.333332f, 50.f, 66.666664f, 83.333328f, 99.999992f};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(r.sent(i).position, expected[i]) << "entry " << i;
    r.view->reverseOrder();
    EXPECT_FLOAT_EQ(r.sent(0).position, 100.f);
    // Reversing takes the last entry to the start of the line. The tolerance leaves room for the
    // 0.000008 by which the float sum fell short of 100.
    EXPECT_NEAR(r.sent(6).position, 0.f, 1e-5f);
}

TEST(UnoSplineSelect, KeysMoveSelectAndDelete)
{
    // Curves 1 and 2 are exactly one apart, so the first step of '+' already runs into the
    // neighbour.
    OscillatorBridge three(8, {0.f, 50.f, 51.f});
    SelectRig r(&three);
    r.view->layout();
    // Clicking uses the dot's position, which is why the layout has to be done first.
    r.rig->clickAt(r.view->dotPosition(1));
    ASSERT_EQ(r.view->getSelectedCurve(), 1);
    EXPECT_EQ(r.sent(1).flags, CurveEntry::kUsed | CurveEntry::kSelected) << "the selection reached \"CrvPos\"";

    // The step is 1: 50 becomes 51, where curve 2 stands. Curves keep a distance of 1, so curve 2
    // goes on to 52.
    EXPECT_TRUE(r.view->handleKeyEvent('+', 0));
    EXPECT_EQ(r.sent(1).position, 51.f);
    EXPECT_EQ(r.sent(2).position, 52.f) << "the curve in the way moves on";
    // With the fine modifier the step is 0.01.
    EXPECT_TRUE(r.view->handleKeyEvent('-', HB_ViewControl::kModifierFine));
    EXPECT_FLOAT_EQ(r.sent(1).position, 50.99f);

    // Together with the coarse modifier the arrow key (29) changes the selection and leaves the
    // positions alone.
    EXPECT_TRUE(r.view->handleKeyEvent(29, HB_ViewControl::kModifierCoarse));
    EXPECT_EQ(r.view->getSelectedCurve(), 2) << "Option + right arrow: the next curve";
    EXPECT_TRUE(r.view->handleKeyEvent(13, 0));
    // Curve 2 is selected and was pushed to 52 above, so that is the morph position sent.
    EXPECT_EQ(r.rig->lastSent("CrvMrph"), 52.f) << "Return sets the morph position";

    EXPECT_TRUE(r.view->handleKeyEvent(8, 0));
    // Deleting clears the used flag in the entry, after which the selection passes to another
    // curve.
    EXPECT_EQ(r.sent(2).flags & CurveEntry::kUsed, 0u);
    EXPECT_EQ(r.view->getSelectedCurve(), 0) << "the leftmost curve";
    // The key still counts as handled although nothing is deleted: only curves 0 and 1 are left.
    EXPECT_TRUE(r.view->handleKeyEvent(8, 0));
    EXPECT_EQ(r.view->listUsedCurves().size(), 2u) << "two curves always stay";
}

TEST(UnoSplineSelect, CrowdedMovesEnd)
{
    // every curve within one of the next: a cascade that could swing back and forth
    OscillatorBridge crowd(32, {});
    // The positions run from 99 to 99.93 in steps of 0.03, so there is no room to keep curves one
    // apart on the right.
    for (int i = 0; i < 32; ++i) crowd.positions[size_t(i)] = {99.f + 0.03f * static_cast<float>(i), CurveEntry::kUsed};
    crowd.positions[0].flags |= CurveEntry::kSelected;
    SelectRig r(&crowd);
    // That this call returns at all is half of the test; the checks below are about where the
    // curves end up.
    EXPECT_TRUE(r.view->handleKeyEvent('+', 0));
    for (int i = 0; i < 32; ++i) EXPECT_LE(r.sent(i).position, 100.f);
    // The moved curve gets its full step from 99 to 100, however crowded its neighbours are.
    EXPECT_EQ(r.sent(0).position, 100.f);
}

TEST(UnoSplineSelect, DraggingPushesCurvesAside)
{
    OscillatorBridge pair(8, {20.f, 30.f});
    SelectRig r(&pair);
    r.view->layout();
    const vecT<float> a = r.view->dotPosition(1);
    // Turns percent into mouse distance, so the moves below read as 10 and 15 percent.
    const float percent = 3.f; // px per percent: a 300 px line
    r.rig->press(a);
    // From 30 to 20, exactly onto curve 0.
    r.rig->moveTo({a.x - 10.f * percent, a.y});
    EXPECT_EQ(r.view->entry(1).position, 20.f);
    EXPECT_EQ(r.view->entry(0).position, 21.f) << "pushed to the side the dragged curve came from";
    // The distance is measured from the press, not from the last move: 30 - 15 = 15. Curve 0 at 20
    // is then no longer in the way and returns from 21 to its old place.
    r.rig->moveTo({a.x - 15.f * percent, a.y});
    EXPECT_EQ(r.view->entry(0).position, 20.f) << "every drag step starts from the layout at mouse down";
    r.rig->release({a.x - 15.f * percent, a.y});
    // After the release the module holds the same positions the view showed while dragging.
    EXPECT_EQ(r.sent(1).position, 15.f);
    EXPECT_EQ(r.sent(0).position, 20.f);
}

TEST(UnoSplineSelect, AddedCurvesReachTheModule)
{
    OscillatorBridge pair(8, {0.f, 100.f});
    // Two flat levels, 0 and 1, so the height of a morphed curve directly shows how far along the
    // morph is.
    pair.curves[0] = straightCurve(0.f, 0.f);
    pair.curves[1] = straightCurve(1.f, 1.f);
    // The left curve's morph type picks the strategy, so it is set on curve 0.
    pair.curves[0].morphType = UnoSpline::kMorphPointByPoint;
    SelectRig r(&pair);
    // The new curve takes the first free entry, 2, and curve slot 2 with it. Position 25 is a
    // quarter of the way between 0 and 100.
    r.view->addCurve(Select::Morphed, 25.f);
    EXPECT_EQ(r.sent(2).flags, CurveEntry::kUsed | CurveEntry::kSelected);
    EXPECT_EQ(r.sent(2).position, 25.f);
    const Array& morphed = pair.curves[2];
    ASSERT_EQ(morphed.pointCount(), 2);
    EXPECT_NEAR(morphed.points[0].XY.y, 0.25f, 1e-3f) << "a quarter of the way";
    EXPECT_NEAR(morphed.points[1].XY.y, 0.25f, 1e-3f);

    r.view->addCurve(Select::Empty, 60.f);
    ASSERT_EQ(pair.curves[3].pointCount(), 2);
    EXPECT_EQ(pair.curves[3].points[0].XY.y, 1.f) << "the default waveform";
    EXPECT_EQ(pair.curves[3].modeBits & UnoSpline::kModeLoopRegion, 0u);

    // Curve 3 at 60 is both the last one added and the nearest to the left of 70, and it is the
    // one copied into slot 4.
    r.view->addCurve(Select::Duplicate, 70.f);
    EXPECT_FALSE(Array::isDifferent(pair.curves[4], pair.curves[3]));

    // a left curve with a morph type that no strategy exists for
    LogCapture log;
    // A curve at 40 lies between curve 2 at 25 and curve 3 at 60, so curve 2 is the left one whose
    // morph type is looked up.
    pair.curves[2].morphType = 7;
    r.view->addCurve(Select::Morphed, 40.f);
    EXPECT_EQ(curveeditortest::countLines(log, "unknown MorphLogic 7"), 1);
    EXPECT_EQ(r.sent(5).position, 40.f) << "the curve is still added";
}

TEST(UnoSplineSelect, ContextMenuOffersWhatFits)
{
    OscillatorBridge three(8, {0.f, 50.f, 100.f});
    SelectRig r(&three);
    r.view->layout();
    // 75 px at 3 px per percent is 25 percent, a free spot between the dots at 0 and 50; the curve
    // added from this menu has to land there.
    const vecT<float> onLine{r.view->dotPosition(0).x + 75.f, r.view->dotPosition(0).y};
    r.rig->clickAt(onLine, HB_ViewControl::kModifierContext);
    const std::vector<std::string> items = r.rig->menuItems();
    EXPECT_NE(std::find(items.begin(), items.end(), "Add Morphed Curve"), items.end());
    ASSERT_TRUE(r.rig->chooseMenu("Add Empty Curve"));
    EXPECT_EQ(r.sent(3).position, 25.f);

    r.rig->clickAt(r.view->dotPosition(1), HB_ViewControl::kModifierContext);
    // The whole list is compared, so a dot's menu must not offer the commands for adding a curve.
    EXPECT_EQ(r.rig->menuItems(), (std::vector<std::string>{"Delete Curve", "Distribute Evenly", "Reverse Order"}));
    // Four curves are in use by now, so the rule that two must stay does not block the deletion.
    ASSERT_TRUE(r.rig->chooseMenu("Delete Curve"));
    EXPECT_EQ(r.sent(1).flags & CurveEntry::kUsed, 0u);
}

TEST(UnoSplineSelect, DamagedInputIsLoggedAndRepaired)
{
    SelectRig r;
    // Started after the rig is built, so messages from the setup are not counted.
    LogCapture log;
    ModuleDescriptor bad = oscillatorDescriptor();
    // The tag is what identifies a descriptor; a wrong one must be logged.
    bad.tag = 0;
    r.view->setParameterValue(Select::kPortDescriptor, &bad);
    EXPECT_EQ(curveeditortest::countLines(log, "HB_View_UnoSplineSelect::setParameterValue Port 0 is not an ModuleDescriptor"), 1);

    // The port takes a bare pointer without a length, so the buffer must have all eight entries
    // the selector reads.
    std::vector<CurveEntry> entries(8);
    // NaN would spread through every layout calculation, so it is replaced by 0; the 500 below is
    // cut to 100.
    entries[3] = {std::nanf(""), CurveEntry::kUsed | CurveEntry::kSelected};
    entries[5] = {500.f, CurveEntry::kSelected};
    r.view->setParameterValue(Select::kPortPositions, entries.data());
    EXPECT_EQ(curveeditortest::countLines(log, "numSelected > 1"), 1);
    // Entry 5 is selected but not used, so the selection may point at an entry missing from the
    // used list.
    EXPECT_EQ(r.view->getSelectedCurve(), 5) << "the last selected entry wins";
    EXPECT_EQ(r.view->listUsedCurves(), (std::vector<int>{0, 1, 3})) << "fewer than two used: 0 and 1 join";
    EXPECT_EQ(r.view->entry(3).position, 0.f);
    EXPECT_EQ(r.view->entry(5).position, 100.f);
    // Timer and drawing must also cope with the repaired entries, including the selected one that
    // is not in use.
    r.rig->tick(12);
    r.rig->paintAll();
}

} // namespace unosplineselecttest
