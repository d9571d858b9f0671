// The MSEG editor: binding of its block ports, point insertion and removal, snapping, the menu, the
// zoom limits, the time grid and the loop marker, driven as a user would.

#include "Controls/Envelopes/HB_View_MultiStage.h"

#include "Drawing/HB_Colour.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace multistageviewtest
{

using View = HB_View_MultiStage;

// The engine side keeps each envelope's block as opaque bytes.
struct MsegBridge : RigBridge
{
    // The names Env1 to Env8 have to match the parameter names that MsegRig writes into its skin.
    // The maximum of 560 is the declared byte size of a block, and each index is kept so that
    // later calls can be traced back to an envelope.
    MsegBridge()
    {
        for (int e = 0; e < 8; ++e)
        {
            HB_parameter p(("Env" + std::to_string(e + 1)).c_str(), "Envelope", k_complex, kUnitGeneric, 0.f,
                           560.f, 0.f);
            indexes[static_cast<size_t>(e)] = add(p, 1, 0.f);
            blocks[static_cast<size_t>(e)] = makeFreshMultiStageBlock();
        }
        phase = add(HB_parameter("Phase", "Phase", k_meter, kUnitGeneric, 0.f, 128.f, 0.f), 1, -1.f);
        publish();
    }
    int blockOf(int32_t index) const
    {
        for (int e = 0; e < 8; ++e)
            if (indexes[static_cast<size_t>(e)] == index) return e;
        // Tells both overrides that the index is no envelope and belongs to the base bridge.
        return -1;
    }
    const void* getParameterValue(int32_t index) override
    {
        const int e = blockOf(index);
        return e >= 0 ? static_cast<const void*>(&blocks[static_cast<size_t>(e)])
                      : RigBridge::getParameterValue(index);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        const int e = blockOf(index);
        if (e < 0) return RigBridge::view_setParameter(index, value);
        // Copies one whole block, so value must be non-null and at least that long.
        std::memcpy(&blocks[static_cast<size_t>(e)], value, sizeof(HB_MultiStageBlock));
        // Only what the view sends passes here; deliver() writes the block directly and leaves the
        // count alone. A test can thus tell an edit that was passed on from one that was refused.
        ++sends;
    }
    std::array<int32_t, 8> indexes{};
    std::array<HB_MultiStageBlock, 8> blocks{};
    int32_t phase = -1;
    int sends = 0;
};

// The editor at (10, 10), 266 x 100: a plot 256 pixels wide, 16 pixels per unit at 16 visible units.
struct MsegRig
{
    // Envelopes count from 0 but their ports and parameters from 1: envelope 4 binds port MSEG5 to
    // Env5. The skin lines follow the order of the vector, which lets a test bind ports out of
    // order.
    explicit MsegRig(const std::vector<int>& envelopes = {0}, const std::string& extra = "")
    {
        std::string skin = "CONTROL type='MultiStage' name='Env' parent='root' bounds='10 10 266 100'\n";
        for (int e : envelopes)
            skin += "PARAMETER control='Env' port='MSEG" + std::to_string(e + 1) +
                    "' module='Osc1' parameter='Env" + std::to_string(e + 1) + "'\n";
        skin += extra;
        ViewTestRig::Options options;
        options.bridge = &bridge;
        rig = std::make_unique<ViewTestRig>(skin, 286, 120, options);
        view = rig->controlAs<View>("Env");
    }
    void colour(int slot, uint32_t rgba)
    {
        // The view is given a bare pointer, so each colour gets its own allocation and keeps its
        // address when the vector grows.
        colours.push_back(std::make_unique<HB_Colour>());
        colours.back()->setRGBAHex(rgba);
        view->setColour(colours.back().get(), slot);
    }
    // Hands the view a block as the engine would.
    void deliver(int e, const HB_MultiStageBlock& block)
    {
        // The bridge's copy is set first and its address handed over, so both sides start from the
        // same data. If the view repairs the block, the bridge still holds the unrepaired one.
        bridge.blocks[static_cast<size_t>(e)] = block;
        view->setParameterValue(View::blockPort(e), &bridge.blocks[static_cast<size_t>(e)]);
    }
    // Uses the view's present scale, so a point computed before a zoom no longer marks the same
    // time and value afterwards.
    vecT<float> at(float t, float v) const { return {view->screenX(t), view->screenY(v)}; }
    const HB_MultiStageBlock& shown() const { return view->block(view->shownEnvelope()); }

    // The bridge and the colours are declared before the rig, so they outlive the controls that
    // refer to them.
    MsegBridge bridge;
    std::vector<std::unique_ptr<HB_Colour>> colours;
    std::unique_ptr<ViewTestRig> rig;
    View* view = nullptr;
};

// Points lie half a unit apart at level 0.5, so 31 segments end at time 15.5, still within the 16
// visible units. The loop spans the whole envelope, and the settings word stays 0 as in the fresh
// block, which means no snapping. At most 32 segments fit.
HB_MultiStageBlock blockOfSegments(int segments)
{
    HB_MultiStageBlock b = makeFreshMultiStageBlock();
    b.numSegments = segments;
    for (int i = 0; i <= segments; ++i)
        b.points[i] = {static_cast<float>(i) * 0.5f, 0.5f, 0.f, 0.f};
    b.loopStart = 0;
    b.loopEnd = segments;
    return b;
}

std::string imagePath(const char* name)
{
    return std::string(Q3_SOURCE_DIR) + "/tests/data/HB_View/Controls/MultiStage/" + name + ".png";
}

TEST(MultiStageView, FreshSlotsAndPorts)
{
    const HB_Rect bounds{0, 0, 200, 100};
    View view(nullptr, &bounds);
    EXPECT_EQ(view.getNumPorts(), 16);
    // Ports come in pairs, block then phase, so envelope e has its block at port 2e: port 8 is
    // envelope 4, named MSEG5.
    EXPECT_STREQ(view.getPortDescriptor(8)->name, "MSEG5");
    EXPECT_STREQ(view.getPortDescriptor(15)->name, "Phase8");
    EXPECT_EQ(view.getNumColourSlots(), 14);
    for (int e = 0; e < 8; ++e)
    {
        EXPECT_EQ(view.block(e).numSegments, 16);
        EXPECT_EQ(view.block(e).loopStart, 4);
        EXPECT_EQ(view.block(e).loopEnd, 12);
        EXPECT_FLOAT_EQ(view.block(e).points[7].bendY, -0.3f);
    }
    // This is the editor's mode before any block arrives; a delivered block brings its own in its
    // settings.
    EXPECT_EQ(view.editMode(), 1);
}

TEST(MultiStageView, TheFirstConnectedBlockPortPicksTheShownEnvelope)
{
    MsegRig only8({4});
    EXPECT_EQ(only8.view->shownEnvelope(), 4);
    MsegRig both({4, 0});
    // The skin binds envelope 4 first, yet 0 is shown: the order of the ports decides, not that of
    // the skin lines.
    EXPECT_EQ(both.view->shownEnvelope(), 0);
}

TEST(MultiStageView, LayersPickTheEnvelopeAfterTheLayerOffset)
{
    MsegRig m({0, 2}, "PROPERTY control='Env' name='layerOffset' id='0' value='2'\n");
    ASSERT_EQ(m.view->shownEnvelope(), 0);
    // The mask has one bit per layer. Bit 4 less the offset of 2 gives envelope 2.
    m.view->setVisible(true, 0x10u); // layer 4: envelope 2
    EXPECT_EQ(m.view->shownEnvelope(), 2);
    m.view->setVisible(true, 0x400u); // layer 10: envelope 8, none
    // Envelopes end at 7, so a layer that maps to 8 leaves the shown one unchanged.
    EXPECT_EQ(m.view->shownEnvelope(), 2);
}

TEST(MultiStageView, ReceivedSettingsAndBadBlocks)
{
    MsegRig m;
    HB_MultiStageBlock b = makeFreshMultiStageBlock();
    // Mode 7 is out of range and arrives as 2, while the two snap values pass unchanged.
    b.settings = 7 | (4 << 8) | (24 << 16);
    m.deliver(0, b);
    EXPECT_EQ(m.view->editMode(), 2);
    EXPECT_FLOAT_EQ(m.view->unitSnap(), 4.f);
    EXPECT_FLOAT_EQ(m.view->valueSnap(), 24.f);
    // counts and loops out of range are repaired on the way in
    b.numSegments = 90;
    b.loopStart = -3;
    b.loopEnd = 70;
    LogCapture log;
    m.deliver(0, b);
    // Only the limits are checked here; the exact repaired values are covered by the tests of the
    // block itself.
    EXPECT_LE(m.shown().numSegments, 32);
    EXPECT_GE(m.shown().loopStart, 0);
    EXPECT_LE(m.shown().loopEnd, m.shown().numSegments);
    m.view->setParameterValue(0, nullptr);
    EXPECT_TRUE(
        log.contains("HB_View_MultiStage::setParameterValue ( int inNumPort, void* inValue ) value NULL"));
}

TEST(MultiStageView, ADeclaredSizeAboveTheBlockReadsOnlyTheBlock)
{
    MsegRig m;
    // The parameter's maximum serves as the declared size. The bytes after the block are 0xff, so
    // the test supplies a buffer really as long as declared, with data only at its start.
    m.bridge.parameters[static_cast<size_t>(m.bridge.indexes[0])].maxValue = 4096.f;
    std::vector<uint8_t> big(4096, 0xff);
    HB_MultiStageBlock b = blockOfSegments(3);
    std::memcpy(big.data(), &b, sizeof b);
    m.view->setParameterValue(0, big.data());
    EXPECT_EQ(m.shown().numSegments, 3);
}

TEST(MultiStageView, CommandClickInsertsUpToThirtyTwoSegments)
{
    MsegRig m;
    // One segment below the limit, with the last point at 15.5, so the first click appends behind
    // it and the second finds the envelope full.
    m.deliver(0, blockOfSegments(31));
    const int before = m.bridge.sends;
    // At 16 pixels per unit 15.75 is exactly 252 pixels, so the whole-pixel pointer loses nothing
    // and the time can be compared exactly.
    m.rig->clickAt(m.at(15.75f, 0.9f), HB_ViewControl::kModifierCommand);
    EXPECT_EQ(m.shown().numSegments, 32);
    EXPECT_FLOAT_EQ(m.shown().points[32].x, 15.75f);
    EXPECT_EQ(m.bridge.sends, before + 1);
    m.rig->clickAt(m.at(15.9f, 0.1f), HB_ViewControl::kModifierCommand); // away from every point
    EXPECT_EQ(m.shown().numSegments, 32);
    // A refused insertion must not send the unchanged block either.
    EXPECT_EQ(m.bridge.sends, before + 1);
}

TEST(MultiStageView, PointZeroNeverGoes)
{
    MsegRig m;
    m.deliver(0, blockOfSegments(3));
    m.rig->clickAt(m.at(0.f, 0.5f), HB_ViewControl::kModifierCommand);
    EXPECT_EQ(m.shown().numSegments, 3);
    m.rig->clickAt(m.at(1.f, 0.5f), HB_ViewControl::kModifierCommand);
    // Points are half a unit apart, so time 1 is point 2, and the same click that point 0 ignored
    // removes it.
    EXPECT_EQ(m.shown().numSegments, 2);
    // dragging point 0 keeps it at time 0
    m.rig->dragFromTo(m.at(0.f, 0.5f), m.at(0.8f, 0.7f));
    EXPECT_FLOAT_EQ(m.shown().points[0].x, 0.f);
}

TEST(MultiStageView, UnitSnapLandsOnQuartersUnlessShiftIsHeld)
{
    for (const bool fine : {false, true})
    {
        MsegRig m;
        HB_MultiStageBlock b = blockOfSegments(2);
        b.points[1] = {1.f, 0.5f, 0.f, 0.f};
        // The neighbours at 0 and 6 leave room on both sides, so snapping alone decides where the
        // point lands.
        b.points[2] = {6.f, 0.5f, 0.f, 0.f};
        b.settings = 4 << 8; // edit mode 0, unit snap 4
        m.deliver(0, b);
        // straight to the control: the rig's pointer moves in whole pixels, 2.37 lies between two
        const vecT<float> from = m.at(1.f, 0.5f), to = m.at(2.37f, 0.5f);
        // The modifier is given with the press only and the later calls pass 0, so the fine mode
        // has to be latched at mouse down.
        ASSERT_TRUE(m.view->mouseDown(&from, fine ? HB_ViewControl::kModifierFine : 0u));
        m.view->mouseDrag(&to, 0);
        m.view->mouseUp(&to, 0);
        // Snapping works in quarters: 2.37 * 4 = 9.48 rounds to 9, which is 2.25.
        EXPECT_NEAR(m.shown().points[1].x, fine ? 2.37f : 2.25f, 1e-3f) << fine;
    }
}

TEST(MultiStageView, DoubleSizeIsOfferedOnlyWithinHalfTheAxis)
{
    MsegRig m;
    HB_MultiStageBlock b = blockOfSegments(2);
    // Doubled, 64.5 would be 129 and leave the axis of 128 units; the 64 used further down lands
    // exactly on its end.
    b.points[2].x = 64.5f;
    m.deliver(0, b);
    EXPECT_FALSE(m.view->offersDoubleSize());
    m.rig->clickAt(m.at(10.f, 0.95f), HB_ViewControl::kModifierContext);
    const std::vector<std::string> items = m.rig->menuItems();
    // The entry is left out of the menu altogether, while Half Size, which cannot overrun the
    // axis, stays.
    EXPECT_EQ(std::count(items.begin(), items.end(), "Double Size"), 0);
    EXPECT_EQ(std::count(items.begin(), items.end(), "Half Size"), 1);
    b.points[2].x = 64.f;
    m.deliver(0, b);
    EXPECT_TRUE(m.view->offersDoubleSize());
}

TEST(MultiStageView, MenuCommandsEditTheShownBlock)
{
    MsegRig m;
    m.deliver(0, blockOfSegments(4));
    // Far from the points, which end at time 2 and level 0.5, so the click opens the menu on empty
    // ground.
    const vecT<float> empty = m.at(10.f, 0.95f);
    m.rig->clickAt(empty, HB_ViewControl::kModifierContext);
    ASSERT_TRUE(m.rig->chooseMenu("Upside Down"));
    EXPECT_FLOAT_EQ(m.bridge.blocks[0].points[2].y, 0.5f);
    m.rig->clickAt(empty, HB_ViewControl::kModifierContext);
    ASSERT_TRUE(m.rig->chooseMenu("Unit Spacing"));
    // Point 3 moves from 1.5 to 3, its own index, since each segment becomes one unit long.
    EXPECT_FLOAT_EQ(m.bridge.blocks[0].points[3].x, 3.f);
    m.rig->clickAt(empty, HB_ViewControl::kModifierContext);
    ASSERT_TRUE(m.rig->chooseMenu("Unit snap 6"));
    EXPECT_FLOAT_EQ(m.view->unitSnap(), 6.f);
    // The unit snap sits in the second byte of the settings; reading it from the bridge shows that
    // the choice was sent and not just kept in the view.
    EXPECT_EQ((m.bridge.blocks[0].settings >> 8) & 0x7f, 6u);
}

TEST(MultiStageView, ZoomStopsAtOneAndAtTheWholeAxis)
{
    MsegRig m;
    m.deliver(0, blockOfSegments(2));
    const vecT<float> empty = m.at(10.f, 0.95f);
    // At a sixteenth of a unit per pixel each drag takes off 3.75 units, so 16 would be down to 1
    // after four; the remaining drags push against the limit.
    for (int i = 0; i < 12; ++i)
        m.rig->dragFromTo(empty, {empty.x, empty.y + 60.f}, 0, 1);
    EXPECT_FLOAT_EQ(m.view->visibleUnits(), 1.f);
    // Going back up takes about 34 such drags for the 127 units, so 60 run well into the upper
    // limit.
    for (int i = 0; i < 60; ++i)
        m.rig->dragFromTo(empty, {empty.x, empty.y - 60.f}, 0, 1);
    EXPECT_FLOAT_EQ(m.view->visibleUnits(), 128.f);
}

// Grid colour in the loop strip marks the major lines, which reach up through it.
TEST(MultiStageView, AVisibleSpanOfSixtyMakesEveryFourthLineMajor)
{
    MsegRig m;
    m.colour(View::kColourBackground, 0x101418ffu);
    m.colour(View::kColourGrid, 0x80c0ffffu);
    m.deliver(0, blockOfSegments(2));
    const vecT<float> empty = m.at(10.f, 0.95f);
    // drags of 44 pixels up add 2.75 units each: 16 -> 60
    for (int i = 0; i < 16; ++i)
        m.rig->dragFromTo(empty, {empty.x, empty.y - 44.f}, 0, 1);
    ASSERT_FLOAT_EQ(m.view->visibleUnits(), 60.f);
    m.rig->paintAll();
    // Six pixels above the plot lies inside the loop strip, where only the major lines are drawn.
    const float stripY = m.view->plotArea().y - 6.f;
    for (int i = 1; i <= 12; ++i)
    {
        // At 60 units a unit is about 4.3 pixels, so neighbouring lines fall on different pixels;
        // the half rounds to the nearest one.
        const auto x = static_cast<int>(m.view->screenX(static_cast<float>(i)) + 0.5f);
        const Pixel p = m.rig->context().pixel(x, static_cast<int>(stripY));
        EXPECT_EQ(p[2] > 100, i % 4 == 0) << i;
    }
}

TEST(MultiStageView, PicturesOfTheGridAndTheLoopMarker)
{
    MsegRig m;
    const std::pair<int, uint32_t> colours[] = {
        {View::kColourBackground, 0x181c22ffu}, {View::kColourBorder, 0x505860ffu},
        {View::kColourDot, 0xf0f0f0ffu},        {View::kColourLine, 0x60b0ffffu},
        {View::kColourText, 0xa0a8b0ffu},       {View::kColourGrid, 0x303840ffu},
        {View::kColourLoopRegion, 0x3060a0ffu}, {View::kColourLoopPoint, 0xffc040ffu},
        {View::kColourFill, 0x60b0ff40u}};
    for (const auto& [slot, rgba] : colours)
        m.colour(slot, rgba);
    HB_MultiStageBlock b = makeFreshMultiStageBlock();
    const float levels[] = {0.f, 0.9f, 0.6f, 0.7f, 0.3f, 0.5f, 0.2f, 0.f};
    b.numSegments = 7;
    for (int i = 0; i <= 7; ++i)
        b.points[i] = {static_cast<float>(2 * i), levels[i], 0.f, i % 2 ? 0.4f : -0.4f};
    b.loopStart = 2;
    b.loopEnd = 5;
    m.deliver(0, b);
    // The last point at 14 fits the default span, so the picture is taken at 16 pixels per unit.
    EXPECT_FLOAT_EQ(m.view->viewRange(), 16.f);
    m.rig->expectImage(imagePath("grid-and-region"));
    // a single loop point: a downward triangle 16 pixels wide
    b.loopStart = b.loopEnd = 3;
    m.deliver(0, b);
    m.rig->paintAll();
    // Loop point 3 stands at time 6, since the points are two units apart.
    const float xs = m.view->screenX(6.f);
    // Three pixels below the control's top edge, so the row crosses the marker in the strip above
    // the plot.
    const int row = static_cast<int>(m.view->getBounds().y) + 3;
    int marked = 0, left = 999, right = -1;
    for (int x = 10; x < 276; ++x)
    {
        const Pixel p = m.rig->context().pixel(x, row);
        // The region colour has red 0x30 and blue 0xa0. The grid fails on blue with 0x40, the
        // labels on red with 0xa0.
        if (p[2] >= 0x90 && p[0] < 0x40) // the region colour, not the grid's nor the labels'
        {
            ++marked;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // Fewer than the full 16 pixels are asked for because a downward triangle has already narrowed
    // at this row.
    EXPECT_GE(marked, 10);
    EXPECT_GE(left, static_cast<int>(xs) - 8);
    EXPECT_LE(right, static_cast<int>(xs) + 8);
    m.rig->expectImage(imagePath("loop-point"));
}

} // namespace multistageviewtest
