// The curve editor view: its tables, binding through the module descriptor, what it takes from and
// sends to the module's curve parameters, and the gesture bookkeeping it keeps around its controller.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/CurveEditorTestRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace unosplineeditortest
{

using View = HB_UnorderedSplineEditor;
using UnoSpline::Array;


using curveeditortest::CurveModuleBridge;
constexpr auto putName = CurveModuleBridge::putName;
using curveeditortest::straightCurve;

// Names a parameter for the positions, curves, pre-listen and first guide. The names for guides 2
// and 3 are left unset, which is why their ports must stay unbound.
ModuleDescriptor envelopeDescriptor()
{
    ModuleDescriptor d;
    d.curveCount = 8;
    putName(d.listenModule, "Osc1");
    putName(d.listenParameter, "Listen");
    putName(d.curveModule, "Osc1");
    // The view fills in the curve's number counted from 1, so curve index 0 belongs to "Curve1".
    putName(d.curveParameterFormat, "Curve%d");
    putName(d.positionsParameter, "CrvPos");
    putName(d.preListenParameter, "PreList");
    putName(d.guideModule, "Osc1");
    putName(d.guideParameter[0], "Guide1");
    d.gridXMin = 2, d.gridXMax = 8, d.gridXDefault = 4;
    // The straight curves used in these tests lack the loop region bit and count as waveforms, so
    // this kind makes the view convert them before it sends them.
    d.curveKind = ModuleDescriptor::kKindEnvelope;
    return d;
}

// A module as the engine shows it: descriptor, positions, eight curves, pre-listen, switch and guide.
struct CurveBridge : CurveModuleBridge
{
    // The order of the calls fixes the curve slots: the eight module curves take 0 to 7, the
    // pre-listen curve 8 and the guide 9. The body writes slots 8 and 9 by number, so an addCurve
    // put in between would move them.
    explicit CurveBridge(ModuleDescriptor d = envelopeDescriptor(), float positionsBytes = 64.f)
        : CurveModuleBridge(8, positionsBytes)
    {
        descriptor = d;
        // The first Y is a tenth of the index, so a test can tell from one value which curve
        // arrived: 0 for curve 1, 0.1 for curve 2.
        for (int i = 0; i < 8; ++i) curves[size_t(i)] = straightCurve(0.1f * static_cast<float>(i), 1.f);
        preListenIndex = addCurve("PreList", "PreListen");
        listenIndex = add(HB_parameter("Listen", "Listen", k_int, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
        guideIndex = addCurve("Guide1");
        curves[8] = straightCurve(0.f, 0.f);   // pre-listen
        curves[9] = straightCurve(0.5f, 0.5f); // guide 1
        // Three used entries at 0, 10 and 20. The bound on size() matters because one test builds
        // the bridge with no position bytes and so with an empty table.
        for (size_t i = 0; i < positions.size() && i < 3; ++i) positions[i] = {static_cast<float>(i) * 10.f, CurveEntry::kUsed};
        if (!positions.empty()) positions[0].flags |= CurveEntry::kSelected;
        publish();
    }
    int32_t preListenIndex, listenIndex, guideIndex;
};

// A controller that records what the view hands it and edits the curve it is given.
struct FakeController : Abstract_UNO_EditController
{
    void prepare(HB_ViewMan*, const std::vector<HB_Colour*>&, const std::vector<HB_Graphic*>&) override {}
    // Keeps the view's pointer to the curve, not a copy. An edit made through it is an edit of the
    // view's own curve, which the view can then send.
    void setFrame(const HB_Rect& rect, Array* c, Array*, float, float) override
    {
        frame = rect;
        curve = c;
    }
    CurveFrame* getActiveFrame(vecT<float>, ToolChain*) override { return nullptr; }
    bool buildContextMenu(vecT<float>, std::vector<int32_t>&, std::map<int32_t, std::string>&) override { return false; }
    bool mouseDown(vecT<float>, bool, bool, bool) override { return true; }
    void mouseDrag(vecT<float>, float tx, float ty) override
    {
        travel = {tx, ty};
        // Moves the second point to a fixed height wherever the mouse is, so the test can look for
        // 0.25 in the module.
        if (curve) curve->points[1].XY.y = 0.25f;
    }
    void mouseUp(vecT<float>, bool m) override { moved = m; }
    bool wantsDoubleClick(vecT<float>) override { return true; }
    void doubleClick(vecT<float>) override { ++doubleClicks; }
    bool mouseMoved(vecT<float>, vecT<float>&) override { return false; }
    // Accepts one key and refuses the rest, which gives the tests both answers.
    bool handleKey(int key, uint32_t) override { return key == '+'; }
    void draw(HB_Context*) override { ++draws; }
    bool setToolCode(int32_t code, int32_t value) override
    {
        // Records the codes the view passes on, so a test can also show that a code was kept back.
        codes.emplace_back(code, value);
        return true;
    }
    void updatePaletteItems(std::vector<PaletteItem>&) override {}
    bool testToolCode(int32_t, int32_t) override { return true; }
    bool getInfoTexts(std::string&, std::string&) override { return false; }
    const std::vector<CursorHint>& collectCursorHints(vecT<float>) override { return hints; }
    Array* getActiveCurve() override { return curve; }
    Array* getCurve() override { return curve; }
    Array* getCurveAt(vecT<float>) override { return curve; }
    int getGuideIndex() override { return guide; }
    int32_t getToolCode() override { return 0; }
    void setActiveTool(Abstract_UNO_Edit*) override {}
    Abstract_UNO_Edit* getActiveTool() override { return nullptr; }
    void setGrid(Abstract_UNO_Grid* g) override { grid = g; }
    void prepareCurve(Array*) override {}

    HB_Rect frame{};
    Array* curve = nullptr;
    Abstract_UNO_Grid* grid = nullptr;
    vecT<float> travel{};
    bool moved = false;
    int doubleClicks = 0, draws = 0, guide = -1;
    std::vector<CursorHint> hints;
    std::vector<std::pair<int32_t, int32_t>> codes;
};

const char* const kSkin = "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n"
                          "PARAMETER control='Curves' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n"
                          "PARAMETER control='Curves' port='Curve Positions' module='Osc1' parameter='CrvPos'\n";
// As the product's skin binds it: the descriptor alone, which names everything else.
const char* const kDescriptorOnlySkin =
    "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n"
    "PARAMETER control='Curves' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n";

// Binds a view to a CurveBridge and puts a FakeController in place of its edit controller. Tests
// act on the view or the rig and read the effect from the controller and the bridge.
struct EditorRig
{
    // Uses the rig's own bridge unless the caller passes one. A passed bridge must outlive the
    // rig, so the tests declare it first.
    explicit EditorRig(CurveBridge* useBridge = nullptr, const char* skin = kSkin)
        : bridge(useBridge ? useBridge : &ownBridge)
    {
        ViewTestRig::Options options;
        options.bridge = bridge;
        rig = std::make_unique<ViewTestRig>(skin, 420, 220, options);
        view = rig->controlAs<View>("Curves");
        auto fake = std::make_unique<FakeController>();
        // The raw pointer is taken before the move, as the view owns the controller afterwards. It
        // must not be used once the test installs another edit controller.
        controller = fake.get();
        view->installController(View::kEditController, std::move(fake));
        // One tick with the new controller in place, before the test looks at anything.
        rig->tick();
    }
    vecT<float> inside() const { return {200.f, 100.f}; }

    // Declared ahead of rig, so it is destroyed after the rig that holds a pointer to it.
    CurveBridge ownBridge;
    CurveBridge* bridge;
    std::unique_ptr<ViewTestRig> rig;
    View* view = nullptr;
    FakeController* controller = nullptr;
};

TEST(UnoSplineEditor, TablesOfTheSkinType)
{
    EditorRig r;
    ASSERT_NE(r.view, nullptr);
    EXPECT_STREQ(r.view->getTypeName(), "UnoSplineWave");
    EXPECT_EQ(r.view->getNumPorts(), 9);
    EXPECT_STREQ(r.view->getPortDescriptor(8)->name, "Pre Listen Switch");
    EXPECT_EQ(r.view->getNumColourSlots(), 26);
    EXPECT_STREQ(r.view->getColourSlotName(25), "X_Meter");
    // The array has room for the largest descriptor table; the returned count of 19 makes index 18
    // the last valid entry.
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    ASSERT_EQ(r.view->getPropertyDescriptors(d), 19);
    EXPECT_STREQ(d[18].name, "Mouse Travel");
    EXPECT_EQ(d[18].min, 50.f);
    EXPECT_EQ(d[18].max, 500.f);
    EXPECT_EQ(d[18].defaultValue, 200.f);
    EXPECT_EQ(r.view->settings().regionSize, 12.f) << "initial value differs from the default";
    EXPECT_EQ(r.view->getCursorNames().size(), 26u);
    EXPECT_EQ(r.view->getCursorNames().back(), "UnoSplineWave.MoveRegionRight");

    // Built without a view manager or skin, so what it shows are the constructor's defaults: two
    // curves, a three-point edit curve and a seven-point morph target. The guide starts equal to
    // the edit curve.
    View fresh(nullptr, &r.view->getBounds());
    EXPECT_STREQ(fresh.getName(), "SplineWave");
    EXPECT_EQ(fresh.getDescriptor().curveCount, 2);
    EXPECT_EQ(fresh.getEditCurve().pointCount(), 3);
    EXPECT_EQ(fresh.getMorphTarget().pointCount(), 7);
    EXPECT_FALSE(Array::isDifferent(fresh.getGuide(2), fresh.getEditCurve()));
}

// The parameter a port is bound to; -1 for none, so a missing binding fails instead of crashing.
int32_t boundParameter(View& view, int port)
{
    const HB_parameter* p = view.getParamInfo(port);
    return p ? p->paramNumber : -1;
}

TEST(UnoSplineEditor, DescriptorBindsTheNamedParametersOnly)
{
    for (const char* skin : {kSkin, kDescriptorOnlySkin})
    {
        SCOPED_TRACE(skin);
        // Opened before the rig, because the log lines of interest would appear while the view
        // binds its ports.
        LogCapture log;
        EditorRig r(nullptr, skin);
        ASSERT_NE(r.view, nullptr);
        const CurveBridge& b = *r.bridge;
        EXPECT_EQ(r.view->getDescriptor().curveCount, 8);
        // One table serves both skins: the descriptor alone must lead to the same bindings as the
        // skin that also names the positions.
        const struct
        {
            int port;
            int32_t parameter;
            const char* what;
        } ports[] = {{View::kPortPositions, b.positionsIndex, "positions"},
                     {View::kPortEditCurve, b.curveIndex[0], "edit curve"},
                     {View::kPortMorphTarget, b.curveIndex[1], "morph target: the next used curve"},
                     {View::kPortPreListenCurve, b.preListenIndex, "pre-listen curve"},
                     {View::kPortPreListenSwitch, b.listenIndex, "pre-listen switch"},
                     {View::kPortGuide1, b.guideIndex, "guide 1"},
                     {View::kPortGuide2, -1, "guide 2: not named"},
                     {View::kPortGuide3, -1, "guide 3: not named"}};
        for (const auto& p : ports)
            EXPECT_EQ(boundParameter(*r.view, p.port), p.parameter) << p.what;
        // Ports without a name must be skipped quietly; looking up guides 2 and 3 all the same
        // would leave this line.
        EXPECT_EQ(curveeditortest::countLines(log, "ParamInfo == nullptr"), 0);
        EXPECT_EQ(r.view->getEditCurve().points[0].XY.y, 0.f) << "curve 1 arrived";
        EXPECT_EQ(r.view->getMorphTarget().points[0].XY.y, 0.1f) << "curve 2 arrived";
    }
}

TEST(UnoSplineEditor, WrongRecordOnTheCurvePortIsLoggedAndIgnored)
{
    EditorRig r;
    LogCapture log;
    // A copy of the curve before the refused record, since getEditCurve() would show the changed
    // one later.
    const Array before = r.view->getEditCurve();
    Array wrong = straightCurve(0.9f, 0.9f);
    // Only the tag is wrong. The points are valid and differ from the current curve, so a record
    // taken by mistake would show in the comparison below.
    wrong.tag = 0x12345678;
    r.view->setParameterValue(View::kPortEditCurve, &wrong);
    EXPECT_EQ(curveeditortest::countLines(log, "HB_UnorderedSplineEditor::setParameterValue Port 3 is not an Unordered Spline 12345678 vs "
                       "553A3A41"),
              1);
    EXPECT_FALSE(Array::isDifferent(before, r.view->getEditCurve()));

    // a short data block bound to a guide port is never read as a curve
    const HB_parameter shortBlock("Small", "Small", k_complex, kUnitGeneric, 0.f, 16.f, 0.f);
    HB_parameter small = shortBlock;
    // Borrows the number of the descriptor's parameter, so the small block refers to a parameter
    // that exists in the bridge.
    small.paramNumber = r.bridge->descriptorIndex;
    const Array guideBefore = r.view->getGuide(1);
    ASSERT_TRUE(r.view->connectParameterPort(View::kPortGuide2, &small));
    // The record passed is a whole curve with a valid tag. Only the bound parameter's size of 16
    // bytes speaks against it, so a check of the tag alone would let it through.
    Array tagged = straightCurve(0.3f, 0.3f);
    r.view->setParameterValue(View::kPortGuide2, &tagged);
    EXPECT_EQ(curveeditortest::countLines(log, "Port 6 holds 16 bytes, not a curve"), 1) << "the record with a curve tag";
    EXPECT_FALSE(Array::isDifferent(guideBefore, r.view->getGuide(1)));

    ModuleDescriptor bad = envelopeDescriptor();
    bad.tag = 0;
    // The changed count shows whether the record was taken: 8 must remain, where an accepted
    // descriptor would give 3.
    bad.curveCount = 3;
    r.view->setParameterValue(View::kPortDescriptor, &bad);
    EXPECT_EQ(curveeditortest::countLines(log, "Port 0 is not an ModuleDescriptor"), 1);
    EXPECT_EQ(r.view->getDescriptor().curveCount, 8);
}

TEST(UnoSplineEditor, DamagedCurvesAreRepairedOnArrival)
{
    EditorRig r;
    // Each case spoils one thing, the point count or the X of the second point, and leaves the
    // other at its valid value.
    struct Case
    {
        const char* what;
        int32_t numPoints;
        float x1;
    };
    const Case cases[] = {{"count past the slots", 100000, 1.f},
                          {"negative count", -5, 1.f},
                          {"NaN coordinate", 2, std::nanf("")},
                          {"zero X extent", 2, 0.f}};
    for (const Case& c : cases)
    {
        Array damaged = straightCurve(0.2f, 0.8f);
        damaged.numPoints = c.numPoints;
        damaged.points[1].XY.x = c.x1;
        // The morph target port serves here, and the repair is judged on the copy the view keeps.
        r.view->setParameterValue(View::kPortMorphTarget, &damaged);
        const Array& got = r.view->getMorphTarget();
        EXPECT_GE(got.numPoints, 0) << c.what;
        // The stored count itself must be within the slots, because loops and drawing code rely on
        // it as an index bound.
        EXPECT_LE(got.numPoints, Array::kNumSlots) << c.what;
        for (int i = 0; i < got.pointCount(); ++i)
            EXPECT_TRUE(std::isfinite(got.points[i].XY.x) && std::isfinite(got.points[i].XY.y)) << c.what;
        r.rig->tick(); // and the view draws it without trouble
    }
}

TEST(UnoSplineEditor, PositionEntriesAreBoundedByTheTable)
{
    // A positions parameter claiming far more bytes than any module has curves.
    CurveBridge huge(envelopeDescriptor(), 8.f * 100000.f);
    EditorRig r(&huge);
    // 800000 bytes at eight per entry would be 100000 entries; the view keeps no more than its own
    // maximum.
    EXPECT_EQ(r.view->getCurvePositions().size(), static_cast<size_t>(View::kMaxCurveEntries));
    EXPECT_EQ(r.view->listUsedCurves(), (std::vector<int>{0, 1, 2}));

    // Zero bytes give a table without entries. Selecting curve 5 must then neither index it nor
    // find a morph partner.
    CurveBridge none(envelopeDescriptor(), 0.f);
    EditorRig empty(&none);
    EXPECT_TRUE(empty.view->getCurvePositions().empty());
    empty.view->selectCurve(5, true);
    EXPECT_EQ(empty.view->getMorphPartner(), -1);
}

TEST(UnoSplineEditor, EnvelopeDescriptorMarksWaveformCurvesOnce)
{
    LogCapture log;
    // The capture is already open at this point, so the two sends below are the second and third;
    // each warning must still appear once.
    EditorRig r; // binding sends the curves once
    r.view->sendCurves();
    r.view->sendCurves();
    EXPECT_EQ(curveeditortest::countLines(log, "editCurve is waveform but should be envelope"), 1);
    EXPECT_EQ(curveeditortest::countLines(log, "morphTarget is waveform but should be envelope"), 1);
    // The bit is set in the view's curve before it is sent. That is also why the warning does not
    // return: on the next send the curve is already an envelope.
    EXPECT_NE(r.bridge->curves[0].modeBits & UnoSpline::kModeLoopRegion, 0u) << "the module got the envelope";
}

TEST(UnoSplineEditor, LastUsedCurveHasNoPartnerAndLeavesMorph)
{
    EditorRig r;
    // Morph mode needs a controller of its own, or there would be nothing to switch to in the next
    // line.
    r.view->installController(View::kMorphController, std::make_unique<FakeController>());
    r.view->performPaletteItem(ToolCode::Morph, 1);
    ASSERT_EQ(r.view->getControllerKind(), View::kMorphController);
    // Curve 1 moves from 10 to 50, behind curve 2 at 20. The partner is the next used curve by
    // position and not by index, so curve 2 now leads to curve 1.
    r.bridge->positions[1].position = 50.f; // order by position: 0, 2, 1
    r.view->setParameterValue(View::kPortPositions, r.bridge->positions.data());
    r.rig->tick();
    r.view->selectCurve(2, true);
    EXPECT_EQ(r.view->getMorphPartner(), 1);
    EXPECT_EQ(r.view->getControllerKind(), View::kMorphController);
    // Curve 1 is now the last in order. Without a partner there is nothing to morph to, so the
    // view falls back to the edit controller.
    r.view->selectCurve(1, true);
    EXPECT_EQ(r.view->getMorphPartner(), -1);
    EXPECT_EQ(r.view->getControllerKind(), View::kEditController);
    // Selecting moves the selected flag: entry 1 gains it, and entry 0, which had it from the
    // start, keeps only the used flag.
    EXPECT_EQ(r.bridge->positions[1].flags, CurveEntry::kUsed | CurveEntry::kSelected) << "sent to the module";
    EXPECT_EQ(r.bridge->positions[0].flags, CurveEntry::kUsed);
    EXPECT_EQ(r.view->getParamInfo(View::kPortEditCurve)->paramNumber, r.bridge->curveIndex[1]);
}

// Hidden, the editor's timer rests while nothing waits for it; positions the module sends while it
// is hidden still select the flagged curve and bind it, and then it rests again.
TEST(UnoSplineEditor, AHiddenEditorRestsAndStillTakesTheModulesPositions)
{
    EditorRig r;
    // Lets the work of the first ticks finish while the editor is visible, so that only the hiding
    // is tested below.
    r.rig->tick(12);
    // Walks the view manager's linked list of timer clients; a resting editor is not in it.
    const auto onChain = [&r]
    {
        for (HB_ViewControl* c = r.rig->viewMan().getTimerChainHead(); c; c = c->getTimerNext())
            if (c == r.view) return true;
        return false;
    };
    r.view->setVisible(false);
    r.rig->tick();
    EXPECT_FALSE(onChain()) << "nothing waits: it rests";
    // Curve 0 is selected at the start, so beginning with 2 makes both rounds a real change.
    for (const size_t selected : {size_t(2), size_t(0)})
    {
        SCOPED_TRACE(selected);
        // Writes all three used entries, so that one alone carries the selected flag.
        for (size_t i = 0; i < 3; ++i)
            r.bridge->positions[i].flags = CurveEntry::kUsed | (i == selected ? CurveEntry::kSelected : 0);
        r.view->setParameterValue(View::kPortPositions, r.bridge->positions.data());
        // The first tick takes the positions and rebinds the edit port; the second, after the
        // checks, is the one after which the editor must be off the chain again.
        r.rig->tick();
        EXPECT_EQ(r.view->getSelectedCurve(), static_cast<int>(selected));
        EXPECT_EQ(r.view->getParamInfo(View::kPortEditCurve)->paramNumber, r.bridge->curveIndex[selected]);
        r.rig->tick();
        EXPECT_FALSE(onChain()) << "done: it rests again";
    }
}

TEST(UnoSplineEditor, SecondDoubleClickOnTheSameSpotIsRefusedOnce)
{
    EditorRig r;
    const vecT<float> at = r.inside();
    r.view->doubleClick(&at, 0);
    // The second click falls on the spot remembered from the first and is refused, so the count
    // stays at 1. The refusal also forgets the spot, and the third click gets through.
    r.view->doubleClick(&at, 0);
    EXPECT_EQ(r.controller->doubleClicks, 1);
    r.view->doubleClick(&at, 0);
    EXPECT_EQ(r.controller->doubleClicks, 2) << "the refusal resets the spot";

    // Removes the fake, so r.controller must not be read from here on.
    r.view->installController(View::kEditController, nullptr);
    LogCapture log;
    // A new spot is needed: the third click was accepted at the old one, and another click there
    // would be refused before the missing controller is noticed.
    const vecT<float> elsewhere{150.f, 90.f};
    r.view->doubleClick(&elsewhere, 0);
    EXPECT_EQ(curveeditortest::countLines(log, "Doubleclick but no Controller"), 1);
}

TEST(UnoSplineEditor, WheelZoomsAroundThePointer)
{
    EditorRig r;
    // The curve area starts at x = 20, the control's left edge of 10 plus an inset of 10. The
    // pointer is at fraction 0, so the view's start stays fixed and the end alone moves.
    const vecT<float> leftEdge{20.f, 100.f};
    r.view->mouseWheel(0, 1, 0, &leftEdge, 0);
    EXPECT_EQ(r.view->getViewStart(), 0.f);
    EXPECT_FLOAT_EQ(r.view->getViewEnd(), 0.75f);
    r.view->mouseWheel(0, -1, 0, &leftEdge, 0);
    EXPECT_EQ(r.view->getViewStart(), 0.f);
    EXPECT_FLOAT_EQ(r.view->getViewEnd(), 1.f);
    // The area is 380 wide, so 210 is 190 in, or fraction 0.5. One step hides a quarter of the
    // range, and half of that goes at each side: 0.125 to 0.875.
    const vecT<float> middle{210.f, 100.f};
    r.view->mouseWheel(0, 1, 0, &middle, 0);
    EXPECT_FLOAT_EQ(r.view->getViewStart(), 0.125f);
    EXPECT_FLOAT_EQ(r.view->getViewEnd(), 0.875f);
    r.view->mouseWheel(0, 0, 0, &middle, 0);
    EXPECT_FLOAT_EQ(r.view->getViewStart(), 0.125f) << "a horizontal wheel changes nothing";
}

TEST(UnoSplineEditor, DragEditsGoBackToTheModule)
{
    EditorRig r;
    const int before = r.bridge->sendsTo[r.bridge->curveIndex[0]];
    // The pointer goes 100 px right and 50 px up. Divided by the mouse travel of 200 these are 0.5
    // and 0.25, so upward movement counts as positive Y.
    r.rig->dragFromTo({200.f, 100.f}, {300.f, 50.f}, 0, 2);
    EXPECT_FLOAT_EQ(r.controller->travel.x, 0.5f) << "100 px at the default mouse travel of 200";
    EXPECT_FLOAT_EQ(r.controller->travel.y, 0.25f);
    EXPECT_TRUE(r.controller->moved);
    // Only growth is required, as the number of sends during a drag depends on how many moves and
    // ticks it takes.
    EXPECT_GT(r.bridge->sendsTo[r.bridge->curveIndex[0]], before);
    EXPECT_FLOAT_EQ(r.bridge->curves[0].points[1].XY.y, 0.25f);
    EXPECT_EQ(r.controller->frame.x, 20.f) << "bounds inset by 10";
    EXPECT_EQ(r.controller->frame.w, 380.f);

    // Both keys are pressed before the count is compared. A send for the refused key would
    // therefore make it two instead of one.
    const int keySends = r.bridge->sendsTo[r.bridge->curveIndex[0]];
    EXPECT_FALSE(r.view->handleKeyEvent('x', 0));
    EXPECT_TRUE(r.view->handleKeyEvent('+', 0));
    EXPECT_EQ(r.bridge->sendsTo[r.bridge->curveIndex[0]], keySends + 1);
}

// The view's own Edit controller: a drag on the module's curve moves its point and the moved
// curve goes back to the module's parameter.
TEST(UnoSplineEditor, EditControllerDragReachesTheModule)
{
    CurveBridge bridge;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    ViewTestRig rig(kSkin, 420, 220, options);
    View* view = rig.controlAs<View>("Curves");
    // The editor must tick and paint before the drag, since its controller has no tools to offer
    // until it has painted.
    rig.tick(3);
    rig.paintAll();
    ASSERT_NE(view->getController(), nullptr);
    ASSERT_EQ(view->getEditCurve().points[1].XY.y, 1.f) << "curve 1 arrived";
    // The inset area runs from y = 20 to 200, so Y 1 is at the top and 54 of 180 px are 0.3. The
    // point therefore ends at 1 - 0.3 = 0.7.
    rig.dragFromTo({400.f, 20.f}, {400.f, 74.f}); // the last point (1, 1) down by 54 of 180 px
    EXPECT_NEAR(view->getEditCurve().points[1].XY.y, 0.7f, 1e-5f);
    EXPECT_NEAR(bridge.curves[0].points[1].XY.y, 0.7f, 1e-5f);
    EXPECT_FLOAT_EQ(bridge.curves[0].points[0].XY.y, 0.f) << "the other point stays";
}

TEST(UnoSplineEditor, SwitchAndDescriptorChangesReachTheController)
{
    EditorRig r;
    const int32_t preListen = r.bridge->preListenIndex;
    const int before = r.bridge->sendsTo[preListen];
    // The two values lie on either side of the rounding limit: 0.4 becomes 0 and leaves
    // pre-listening off, 0.5 becomes 1 and turns it on.
    const float off = 0.4f, on = 0.5f; // rounded half up
    r.view->setParameterValue(View::kPortPreListenSwitch, &off);
    EXPECT_FALSE(r.view->isPreListening());
    EXPECT_EQ(r.bridge->sendsTo[preListen], before);
    // the module names its pre-listen record; the edited curve has a name of its own
    Array& played = *r.bridge->curveOf(preListen);
    std::snprintf(played.name, sizeof(played.name), "PreListen");
    ASSERT_NE(r.controller->curve, nullptr);
    std::snprintf(r.controller->curve->name, sizeof(played.name), "Edited");
    // The controller's curve is the view's own, so this height is what the pre-listen port must
    // receive when the switch goes on.
    r.controller->curve->points[1].XY.y = 0.75f;
    r.view->setParameterValue(View::kPortPreListenSwitch, &on);
    EXPECT_TRUE(r.view->isPreListening());
    EXPECT_EQ(r.bridge->sendsTo[preListen], before + 1) << "the current curve goes to the pre-listen port";
    EXPECT_FLOAT_EQ(played.points[1].XY.y, 0.75f);
    // The points are taken over but not the name: the sent record carries the module's name, and
    // the edited curve must not be renamed on the way.
    EXPECT_STREQ(played.name, "PreListen") << "under the module's name";
    EXPECT_STREQ(r.controller->curve->name, "Edited");

    ModuleDescriptor same = r.view->getDescriptor();
    // Five differs from the descriptor's default of 4, so a grid set back by the same descriptor
    // would show.
    r.view->getNormalizedGrid().columnsPerUnit = 5;
    r.view->setParameterValue(View::kPortDescriptor, &same);
    EXPECT_EQ(r.view->getNormalizedGrid().columnsPerUnit, 5) << "same module: the grid stays";
    ModuleDescriptor other = same;
    // With another listen module and another default the record no longer matches the current one,
    // and the grid takes the new default of 8.
    putName(other.listenModule, "Osc2");
    other.gridXDefault = 8;
    r.view->setParameterValue(View::kPortDescriptor, &other);
    EXPECT_EQ(r.view->getNormalizedGrid().columnsPerUnit, 8);

    EXPECT_TRUE(r.view->performPaletteItem(200, 1)) << "codes above 127 are answered and ignored";
    // The list holds each code the fake was given, so an empty one means that 200 never got past
    // the view.
    EXPECT_TRUE(r.controller->codes.empty());
}

TEST(UnoSplineEditor, ControllersShareTheNormalizedGridWhoseLabelsFollowTheCurveKind)
{
    EditorRig r;
    UNO_Grid_NormalizedAdjustable& grid = r.view->getNormalizedGrid();
    // Compares addresses: the controller must hold the view's own grid and not a copy, or changes
    // to the grid would not reach it.
    EXPECT_EQ(r.controller->grid, &grid);
    // The cast gives both pointers the same base type; the logarithmic grid must be a different
    // object.
    EXPECT_NE(static_cast<Abstract_UNO_Grid*>(&r.view->getLogarithmicGrid()), r.controller->grid);

    char label[16];
    Array waveform = straightCurve(0.f, 1.f);
    r.view->setParameterValue(View::kPortEditCurve, &waveform);
    // Columns count from 0 and labels from 1, so column 5 reads 6.
    grid.getColumnLabel(5, label, sizeof label);
    EXPECT_STREQ(label, "6") << "waveform: plain column numbers";

    Array envelope = straightCurve(0.f, 1.f);
    envelope.modeBits |= UnoSpline::kModeLoopRegion;
    r.view->setParameterValue(View::kPortEditCurve, &envelope);
    // The descriptor sets four columns per unit. Column 5 is one whole cycle plus one column, and
    // with both parts counted from 1 that reads 2.2.
    grid.getColumnLabel(5, label, sizeof label);
    EXPECT_STREQ(label, "2.2") << "envelope: cycle.division";

    // The record still carries the envelope bit but has a wrong tag. The valid waveform goes in
    // first, so a label of 2.2 afterwards would mean that the mode was read from the refused
    // record.
    envelope.tag = 0x12345678;
    r.view->setParameterValue(View::kPortEditCurve, &waveform);
    r.view->setParameterValue(View::kPortEditCurve, &envelope);
    grid.getColumnLabel(5, label, sizeof label);
    EXPECT_STREQ(label, "6") << "a refused record leaves the labels of the curve kept";
}

// An editor on a panel not shown yet has never painted, so its controller has no tools to offer: its
// palette, taller than its place as the product's are, rests rather than being laid out again every
// tick (each layout pulls the lower items back into view and they glide out again).
TEST(UnoSplineEditor, AnEditorNeverPaintedLeavesItsPaletteAtRest)
{
    CurveModuleBridge bridge(1, 64.f);
    bridge.publish();
    ViewTestRig::Options options;
    options.bridge = &bridge;
    ViewTestRig rig("CONTROL type='Layout-Stack' name='Panel' parent='root' bounds='0 0 420 320'\n", 420, 320,
                    options);
    // The panel is hidden before the editor and palette are read into it, so neither is shown at
    // any time.
    rig.control("Panel")->setVisible(false);
    rig.read("CONTROL type='UnoSplineWave' name='Curves' parent='Panel' bounds='10 10 400 200'\n"
             "PARAMETER control='Curves' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n"
             "CONTROL type='Palette' name='Tools' parent='Panel' bounds='10 220 276 90'\n"
             "PROPERTY control='Tools' name='Cell Width' id='0' value='88'\n"
             "PROPERTY control='Tools' name='Cell Height' id='0' value='20'\n"
             "PROPERTY control='Tools' name='client' id='0' value='Curves'\n");
    rig.tick(100); // the items' first fade-in
    // From here on nothing should ask for a repaint; the same count after 20 more ticks shows that
    // the palette no longer moves.
    const int settled = rig.viewMan().dirtyRequests;
    rig.tick(20);
    EXPECT_EQ(rig.viewMan().dirtyRequests, settled);
}

// With the help on, a hint wider than the editor goes on over further lines of the hint box instead
// of being cut at the editor's right edge: the box grows by a line.
TEST(UnoSplineEditor, AHintWiderThanTheEditorGoesOnOverFurtherLines)
{
    static const char kLong[] =
        "Click & drag: Select points horizontally. With Shift: Add more points. Click only: Deselect all.";
    // Builds a new editor for each hint, shows the hint and returns the top row of its box. The
    // box ends at the editor's lower edge, so a smaller result means a taller box.
    auto boxTop = [](const char* hint) {
        EditorRig r;
        r.view->performPaletteItem(ToolCode::Help, 1);
        // The fake returns these hints for whatever position it is asked about, so the view shows
        // exactly the text under test.
        r.controller->hints = {CursorHint{hint, 14, "System.Arrow"}};
        r.rig->paintAll();
        r.rig->hover({200.f, 40.f}); // upper half: the box sits at the bottom
        // The hover chooses the hint, and the second paint puts its box into the pixels that are
        // scanned below.
        r.rig->paintAll();
        // the editor spans 10 to 210; a row of the box shows its grey 64 between the letters
        auto inBox = [&](int y) {
            // Counts the pixels whose first channel is 64 across the editor's width. More than 40
            // of 400 are enough, as letters cover part of a text row but not all of it.
            int grey = 0;
            for (int x = 10; x < 410; ++x) grey += r.rig->context().pixel(x, y)[0] == 64;
            return grey > 40;
        };
        // Starts just below the editor's last row and climbs while the row above still belongs to
        // the box, but not past the editor's top at 10.
        int top = 210;
        while (top > 10 && inBox(top - 1)) --top;
        return top;
    };
    // The box ends at 210, so a top of 190 is one line of 20 px; a second line brings it to 170 or
    // higher up.
    EXPECT_EQ(boxTop("Short hint."), 190) << "one line";
    EXPECT_LE(boxTop(kLong), 170) << "two lines at least";
}

} // namespace unosplineeditortest
