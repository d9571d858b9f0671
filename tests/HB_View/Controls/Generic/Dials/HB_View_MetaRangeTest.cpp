// The meta range: offset ranges that follow the target (without touching the shared parameter
// descriptions), the markers' hit zones, fine and scale drags, the shared double-click cycle, the
// meta source read from the slot name, its line, and the designer's slot binding.

#include "Controls/Generic/Dials/HB_View_MetaRange.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using basiccontrolstest::floatRange;
using basiccontrolstest::FrameRecordingGraphic;
using basiccontrolstest::Rig;

namespace
{

// A strip of 167 x 40 at the origin: the marker track runs from 3.5 over 160 px.
struct MetaRangeRig : Rig
{
    // Registers the parameters first, because connecting a port needs their ids. The defaults give
    // a target of 0..127 and the slot number 23; tests pass other values to change the offset
    // range, the meta source or the distance between the marker tips.
    explicit MetaRangeRig(float targetMin = 0.f, float targetMax = 127.f, const char* upperName = "ML23",
                          float height = 40.f)
    {
        for (const char* name : {"X_1", "Y_1", "X_2", "Y_2", "X_3", "Y_3", "X_4", "Y_4"})
        {
            const int32_t id = bridge.add(floatRange(name, -100.f, 100.f), 0, 0.f);
            if (std::string(name) == "Y_1") metaSource = id;
        }
        upper = bridge.add(floatRange(upperName, -100.f, 100.f, 50.f), 0, 0.f);
        lower = bridge.add(floatRange("MR23", -100.f, 100.f, -50.f), 0, 0.f);
        // The slot's value is the id of the target parameter, with -1 for no target.
        slot = bridge.add(HB_parameter("MT23", "MT23", k_target, kUnitGeneric, -1.f, 100.f, -1.f), 0, -1.f);
        target = bridge.add(floatRange("Cut", targetMin, targetMax), 1, 20.f);
        range = make<HB_View_MetaRange>({0.f, 0.f, 167.f, height});
        range->connectParameterPort(HB_View_MetaRange::kPortUpper, info(upper));
        range->connectParameterPort(HB_View_MetaRange::kPortLower, info(lower));
        range->connectParameterPort(HB_View_MetaRange::kPortParam, info(slot));
    }
    // This rig's members are destroyed before those of Rig, so without the reset the scale would
    // be freed while the view manager still exists.
    ~MetaRangeRig() { viewMan.reset(); }
    // Writes the target's id into the slot, then runs one tick so that the strip has taken it up
    // before the test goes on.
    void assignTarget()
    {
        hostSets(slot, static_cast<float>(target));
        range->timer();
    }
    // The strip gets a raw pointer and the rig keeps ownership. A second call would free the first
    // graphic, so call it once per rig.
    void withScale(int graphic, float width = 320.f, float height = 20.f)
    {
        scale = std::make_unique<FrameRecordingGraphic>(viewMan.get());
        scale->setWidth(width);
        scale->setHeight(height);
        range->setGraphic(scale.get(), graphic);
    }
    int32_t metaSource, upper, lower, slot, target;
    HB_View_MetaRange* range;
    std::unique_ptr<FrameRecordingGraphic> scale;
};

// Keeps the end points and width of each line instead of painting it, so the meta line can be
// measured in exact coordinates.
class LineRecordingContext : public PixelTestContext
{
  public:
    LineRecordingContext() : PixelTestContext(167, 40) {}
    void drawLine(const vec2& from, const vec2& to, float width) override
    {
        lines.push_back({from.x, from.y, to.x, to.y, width});
    }
    std::vector<std::array<float, 5>> lines;
};

} // namespace

TEST(HB_View_MetaRange, TheOffsetsRangeFollowsTheTargetAndPicksTheScale)
{
    // The offsets reach as far as the target's span in both directions: 50 - (-50) gives
    // -100..100, and 127 - 0 gives -127..127. A target range that goes below zero counts as
    // bipolar.
    const struct
    {
        float targetMin, targetMax, offsetMax;
        bool bipolar;
        int drawn;
    } cases[] = {{-50.f, 50.f, 100.f, true, HB_View_MetaRange::kGraphicBiPolar},
                 {0.f, 127.f, 127.f, false, HB_View_MetaRange::kGraphicUniPolar}};
    for (const auto& c : cases)
    {
        MetaRangeRig rig(c.targetMin, c.targetMax);
        // The graphic is set for the expected kind only, so its one recorded call proves that the
        // strip chose that kind.
        rig.withScale(c.drawn);
        rig.assignTarget();
        EXPECT_EQ(rig.range->isBipolar(), c.bipolar) << c.targetMax;
        for (float v : {rig.range->getUpperMax(), rig.range->getLowerMax()}) EXPECT_EQ(v, c.offsetMax);
        for (float v : {rig.range->getUpperMin(), rig.range->getLowerMin()}) EXPECT_EQ(v, -c.offsetMax);
        PixelTestContext context(167, 40);
        rig.range->draw(&context, rig.range->getBounds());
        EXPECT_EQ(rig.scale->calls.size(), 1u) << "the scale of the target's kind is drawn";
        // The shared descriptions stay as the engine made them.
        EXPECT_EQ(rig.info(rig.upper)->maxValue, 100.f);
        EXPECT_EQ(rig.info(rig.lower)->minValue, -100.f);
    }
}

TEST(HB_View_MetaRange, OffsetsOutsideANewTargetsRangeAreClamped)
{
    MetaRangeRig rig(-50.f, 50.f);
    const float outside = 200.f;
    rig.range->setParameterValue(HB_View_MetaRange::kPortUpper, &outside);
    // The target's span of 100 allows offsets of -100..100, so the 200 is pulled in to 100, both
    // in the marker and in the port's value.
    rig.assignTarget();
    EXPECT_EQ(rig.range->getUpperValue(), 100.f);
    EXPECT_EQ(rig.range->getValue(HB_View_MetaRange::kPortUpper), 100.f);
    const float none = -1.f;
    // Clearing the slot works at once, without a tick: the offset range falls back to 100 and the
    // upper offset to 0.
    rig.range->setParameterValue(HB_View_MetaRange::kPortParam, &none);
    EXPECT_EQ(rig.range->getTarget(), nullptr);
    EXPECT_EQ(rig.range->getUpperMax(), 100.f);
    EXPECT_EQ(rig.range->getUpperValue(), 0.f);
}

TEST(HB_View_MetaRange, TheNearerMarkerTipWinsAndATieGoesToTheLowerOne)
{
    MetaRangeRig rig;
    rig.hostSets(rig.upper, 0.f); // both markers at x = 83.5
    rig.hostSets(rig.lower, 0.f);
    // The tips are at (83.5, 0) and (83.5, 40), and the distance counts in both directions: (80.5,
    // 33) is 3 across and 7 up from the lower tip, about 7.6. A tip 9 away is still caught, one 12
    // away is not.
    const struct
    {
        vecT<float> at;
        int32_t zone;
    } cases[] = {{{83.5f, 9.f}, HB_View_MetaRange::kZoneUpper},  // 9 from the top tip, 31 from the bottom
                 {{92.5f, 0.f}, HB_View_MetaRange::kZoneUpper},  // 9 to the side of the top tip
                 {{83.5f, 28.f}, HB_View_MetaRange::kZoneNone},  // 12 from the bottom tip: too far
                 {{80.5f, 33.f}, HB_View_MetaRange::kZoneLower}, // 7.6 from the bottom tip
                 {{83.5f, 20.f}, HB_View_MetaRange::kZoneNone},  // 20 from both: no marker, no target
                 {{10.f, 2.f}, HB_View_MetaRange::kZoneNone}};
    for (const auto& c : cases) EXPECT_EQ(rig.range->getHitZone(c.at), c.zone) << c.at.x << "," << c.at.y;

    // A height of 16 brings both tips within reach of the midpoint; at 40 the midpoint hits
    // neither, so a tie could not be seen there.
    MetaRangeRig tie(0.f, 127.f, "ML23", 16.f);
    tie.hostSets(tie.upper, 0.f);
    tie.hostSets(tie.lower, 0.f);
    EXPECT_EQ(tie.range->getHitZone({83.5f, 8.f}), HB_View_MetaRange::kZoneLower) << "8 from each tip";
}

TEST(HB_View_MetaRange, FineDragsMoveHundredthsAndScaleDragsMoveTheTargetAgainstThePointer)
{
    MetaRangeRig rig;
    rig.hostSets(rig.upper, 10.f);
    // There is no target yet, so the offset range is -100..100 and xu is 3.5 + 160 * 110 / 200 =
    // 91.5. Pressing at y = 2 catches the upper marker. The drag ends 37 px from the press, and at
    // 0.01 per pixel 10 becomes 10.37.
    const float xu = 3.5f + 160.f * (10.f + 100.f) / 200.f;
    Rig::drag(rig.range, {xu, 2.f}, {{xu + 20.f, 2.f}, {xu + 37.f, 2.f}}, HB_ViewControl::kModifierFine);
    EXPECT_NEAR(rig.value(rig.upper), 10.37f, 1e-4f);

    rig.withScale(HB_View_MetaRange::kGraphicUniPolar);
    rig.assignTarget(); // target 20 of 0..127; offsets now -127..127
    const float before = rig.value(rig.target);
    // At y = 20 both tips are too far away, so the drag takes the scale. 16 of the track's 160 px
    // are a tenth of 127, or 12.7, and dragging right lowers the target from 20 to 7.3.
    Rig::drag(rig.range, {60.f, 20.f}, {{76.f, 20.f}});
    EXPECT_NEAR(rig.value(rig.target), before - 16.f * 127.f / 160.f, 1e-3f);
    rig.range->timer();
    // A fine scale drag also moves 0.01 per pixel, whatever the target's span: 3 px take off 0.03.
    Rig::drag(rig.range, {90.f, 20.f}, {{93.f, 20.f}}, HB_ViewControl::kModifierFine);
    EXPECT_NEAR(rig.value(rig.target), before - 16.f * 127.f / 160.f - 0.03f, 1e-3f);
}

TEST(HB_View_MetaRange, DoubleClicksCycleThreeSettingsSharedByEveryStrip)
{
    MetaRangeRig rig;
    rig.assignTarget(); // 20 in 0..127
    auto* second = rig.make<HB_View_MetaRange>({0.f, 50.f, 167.f, 40.f});
    second->connectParameterPort(HB_View_MetaRange::kPortUpper, rig.info(rig.upper));
    second->connectParameterPort(HB_View_MetaRange::kPortLower, rig.info(rig.lower));
    second->connectParameterPort(HB_View_MetaRange::kPortParam, rig.info(rig.slot));
    // The slot was set before this strip was connected, so it needs a tick of its own to take up
    // the target.
    second->timer();
    // The counter is static and outlives a test, so it is reset here; otherwise the first setting
    // would depend on which tests ran before.
    HB_View_MetaRange::doubleClickCycle() = 0;
    const vecT<float> p{80.f, 20.f};
    // With the target at 20 in 0..127, -20 reaches its bottom and 107 its top. The settings are
    // both offsets at zero, then upper down with lower up, then the reverse. The second strip
    // carries on where the first stopped.
    const struct
    {
        HB_View_MetaRange* strip;
        float upper, lower;
    } steps[] = {{rig.range, 0.f, 0.f}, {rig.range, -20.f, 107.f}, {second, 107.f, -20.f}, {second, 0.f, 0.f}};
    for (const auto& s : steps)
    {
        s.strip->doubleClick(&p, 0);
        EXPECT_FLOAT_EQ(rig.value(rig.upper), s.upper);
        EXPECT_FLOAT_EQ(rig.value(rig.lower), s.lower);
    }
}

TEST(HB_View_MetaRange, TheSlotNameChoosesTheMetaSource)
{
    // Exactly two digits must follow the letters, and the first picks one of eight sources: 88
    // passes, 95 does not. Three digits, a sign or a single digit give no source.
    const struct
    {
        const char* name;
        bool hasSource;
    } cases[] = {{"ML23", true}, {"ML11", true}, {"ML88", true}, {"ML95", false},
                 {"ML123", false}, {"ML-15", false}, {"ML9", false}, {"Depth", false}};
    for (const auto& c : cases)
    {
        MetaRangeRig rig(0.f, 127.f, c.name);
        EXPECT_EQ(rig.range->getMetaSource() != nullptr, c.hasSource) << c.name;
    }
    MetaRangeRig rig;
    ASSERT_NE(rig.range->getMetaSource(), nullptr);
    EXPECT_EQ(rig.range->getMetaSource()->paramNumber, rig.metaSource) << "ML23: metaparameter 2, Y_1";
}

TEST(HB_View_MetaRange, TheMetaLineShowsHowFarTheSourceMovesTheTarget)
{
    MetaRangeRig rig(-100.f, 100.f);
    rig.assignTarget(); // offsets -200..200
    rig.hostSets(rig.upper, 40.f);
    // The source is not connected to any of the strip's ports, so its new value is only picked up
    // by the tick that follows.
    rig.bridge.values[static_cast<size_t>(rig.metaSource)] = 50.f;
    rig.range->timer();
    HB_Colour white;
    white.setRGBA(1.f, 1.f, 1.f, 1.f);
    rig.range->setColour(&white, HB_View_MetaRange::kColourMetaLine);
    LineRecordingContext context;
    rig.range->draw(&context, rig.range->getBounds());
    ASSERT_EQ(context.lines.size(), 1u);
    EXPECT_FLOAT_EQ(context.lines[0][0], 83.5f);
    // A source of 50 out of 100 passes on half of the upper offset, 20 of 40. On the offset range
    // of 400 that is a twentieth of the 160 px track, so the line runs 8 px to the right from the
    // centre at 83.5.
    EXPECT_NEAR(context.lines[0][2] - context.lines[0][0], 160.f * 50.f * (40.f / 200.f) * 0.005f, 1e-4f);
}

TEST(HB_View_MetaRange, TheDesignerBindsASlotByItsTwoDigits)
{
    const struct
    {
        const char* typed;
        bool binds;
    } cases[] = {{"23", true}, {"9", false}, {"89", false}, {"x", false}};
    for (const auto& c : cases)
    {
        // The script connects no ports, so a binding found below must come from the typed digits.
        ViewTestRig rig("CONTROL type='MetaRange' name='Range' parent='root' bounds='10 10 167 40'\n", 200, 60,
                        {.parameters = [](RigBridge& b)
                         {
                             for (const char* name : {"ML23", "MR23"}) b.add(floatRange(name, -100.f, 100.f), 0, 0.f);
                             b.add(HB_parameter("MT23", "MT23", k_target, kUnitGeneric, -1.f, 10.f, -1.f), 0, -1.f);
                         }});
        auto* range = rig.controlAs<HB_View_MetaRange>("Range");
        ASSERT_NE(range, nullptr);
        // Edit mode changes what a double click does: it opens the slot input instead of stepping
        // through the offset settings.
        range->setEditFlags(HB_ViewControl::kEditMode);
        const vecT<float> p{50.f, 20.f};
        range->doubleClick(&p, 0);
        ASSERT_TRUE(rig.type(c.typed)) << "the double click opens the slot input";
        // One entry binds all three ports or none, so a rejected one must not leave the strip
        // partly connected.
        for (int port : {HB_View_MetaRange::kPortUpper, HB_View_MetaRange::kPortLower, HB_View_MetaRange::kPortParam})
            EXPECT_EQ(range->getParamInfo(port) != nullptr, c.binds) << c.typed << " port " << port;
        if (c.binds)
        {
            EXPECT_STREQ(range->getParamInfo(HB_View_MetaRange::kPortParam)->shortName, "MT23");
        }
    }
}
