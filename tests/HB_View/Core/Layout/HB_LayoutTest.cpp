/*
 * Checks where the line flow, the stack, the spacer's properties and the column helper put things,
 * against coordinates worked out by hand. A typical test declares a LayoutRig, builds a layout on
 * its view manager, adds controls through the rig, calls layout and compares the children's
 * bounds. Two tests go on to move the layout's own bounds and call realignToOrigin, which carries
 * the children along without arranging them anew. The rig has to be declared ahead of the layouts,
 * because locals are destroyed in reverse order and the layouts were built on its view manager.
 */
#include "Core/Layout/HB_Layout.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Layout/HB_LayoutStack.h"

#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using viewcoretest::TestControl;

namespace
{

// A plain control that a stack may size.
class ResizableControl : public TestControl, public HB_Layout::ResizeSetable
{
  public:
    ResizableControl(HB_ViewMan* viewMan, HB_Rect bounds) : TestControl(viewMan, bounds) {}
};

struct LayoutRig
{
    // The child is made with new and handed to the layout; the rig keeps no pointer to delete it
    // by, so callers use the returned pointer only to look at or adjust the child. Visibility is
    // set after the add, so a hidden child still sits in the layout's list.
    template <typename Child> Child* addTo(HB_Layout::Base* layout, HB_Rect bounds, bool visible = true)
    {
        auto* child = new Child(&viewMan, bounds);
        layout->add(child);
        child->setVisible(visible);
        return child;
    }
    // The item starts at 0,0, so any other position found later was given by the layout or written
    // by the test itself.
    TestControl* addItem(HB_Layout::Base* layout, float w, float h, bool visible = true)
    {
        return addTo<TestControl>(layout, {0.f, 0.f, w, h}, visible);
    }
    // Flexible along the vertical axis only. The starting height of 20 is a placeholder that a
    // vertical stack replaces with a share of its free length.
    ResizableControl* addFlexible(HB_Layout::Base* layout, float weight)
    {
        auto* child = addTo<ResizableControl>(layout, {0.f, 0.f, 20.f, 20.f});
        child->setResizeTypeV(HB_Layout::kFlexible);
        child->setWeightV(weight);
        return child;
    }

    HB_ViewMan viewMan;
};

void expectAt(const HB_ViewControl* c, float x, float y)
{
    EXPECT_FLOAT_EQ(c->getBounds().x, x);
    EXPECT_FLOAT_EQ(c->getBounds().y, y);
}

// The flow is 100 wide. 30 + 5 + 40 = 75 fits, but 75 + 5 + 50 = 130 does not, so the third item
// opens a second line.
TEST(HB_LayoutLineFlow, LinesBreakWhereTheNextItemPassesTheRightEdge)
{
    struct Case
    {
        int32_t alignLine;
        float firstLineX, secondLineX;
    };
    // The alignments 0, 1 and 2 mean left, centre and right, applied to each line by its own free
    // width. The first line has 25 left over: half is 12.5, and 10 + 12.5 = 22.5 lands on the
    // whole pixel 23. The second has 50 left over, giving 10 + 25 = 35 and 10 + 50 = 60.
    for (const Case& c : {Case{0, 10.f, 10.f}, Case{1, 23.f, 35.f}, Case{2, 35.f, 60.f}})
    {
        LayoutRig rig;
        const HB_Rect bounds{10.f, 20.f, 100.f, 5.f};
        HB_Layout::LineFlow flow(&rig.viewMan, &bounds);
        flow.itemSpacing = 5.f;
        flow.alignLine = c.alignLine;
        // With 0 the items sit at the top of their line. This matters because they are 10 high in
        // a line of 16.
        flow.alignItemV = 0;
        TestControl* a = rig.addItem(&flow, 30.f, 10.f);
        TestControl* b = rig.addItem(&flow, 40.f, 10.f);
        TestControl* d = rig.addItem(&flow, 50.f, 10.f);
        flow.layout(nullptr, &bounds);
        SCOPED_TRACE(c.alignLine);
        expectAt(a, c.firstLineX, 20.f);
        expectAt(b, c.firstLineX + 35.f, 20.f);
        // A line is 16 high although its items are only 10, so the second starts at 20 + 16 and
        // two lines make 32. The height of 5 passed in the bounds is replaced by that sum.
        expectAt(d, c.secondLineX, 36.f);
        EXPECT_FLOAT_EQ(flow.getBounds().h, 32.f);
        EXPECT_FALSE(flow.isLayoutDirty());
    }
}

// An item too wide for the flow is neither shrunk nor dropped: it starts at the left edge and runs
// past the right one. Nothing joins it, so the 20 wide item between two such items also ends up
// alone, and three lines of 16 give 48.
TEST(HB_LayoutLineFlow, ItemsWiderThanTheFlowTakeALineOfTheirOwn)
{
    LayoutRig rig;
    const HB_Rect bounds{0.f, 0.f, 100.f, 5.f};
    HB_Layout::LineFlow flow(&rig.viewMan, &bounds);
    flow.alignLine = 0;
    TestControl* wide = rig.addItem(&flow, 150.f, 16.f);
    TestControl* small = rig.addItem(&flow, 20.f, 16.f);
    TestControl* wider = rig.addItem(&flow, 300.f, 16.f);
    flow.layout(nullptr, &bounds);
    expectAt(wide, 0.f, 0.f);
    expectAt(small, 0.f, 16.f);
    expectAt(wider, 0.f, 32.f);
    EXPECT_FLOAT_EQ(flow.getBounds().h, 48.f);
}

// Two reasons for having nothing to place: at width 100 the only item is hidden, at width 0.5 the
// item is visible but the flow is narrower than a pixel. In both the height drops from 50 to 0.
TEST(HB_LayoutLineFlow, EmptyOrTooNarrowFlowsGetNoHeightAndLeaveChildrenAlone)
{
    for (float width : {100.f, 0.5f})
    {
        LayoutRig rig;
        const HB_Rect bounds{0.f, 0.f, width, 50.f};
        HB_Layout::LineFlow flow(&rig.viewMan, &bounds);
        TestControl* item = rig.addItem(&flow, 20.f, 10.f, width < 1.f);
        // A marker other than 0, since a flow starting at 0 that did place the item would
        // otherwise go unnoticed.
        item->getBoundsPointer()->x = 7.f;
        flow.layout(nullptr, &bounds);
        EXPECT_FLOAT_EQ(flow.getBounds().h, 0.f);
        EXPECT_FLOAT_EQ(item->getBounds().x, 7.f);
    }
}

// In flow mode 1 the children are taken two by two in the order they were added, so adding or
// removing one child shifts the pairing of those after it. The item spacing goes between pairs,
// not inside one: the second half of the first pair stands at 20, directly after the first.
TEST(HB_LayoutLineFlow, PairsStayTogetherAndSkipWholeWhenTheirFirstIsHidden)
{
    LayoutRig rig;
    const HB_Rect bounds{0.f, 0.f, 100.f, 5.f};
    HB_Layout::LineFlow flow(&rig.viewMan, &bounds);
    flow.flowMode = 1;
    flow.alignLine = 0;
    flow.alignItemV = 0;
    flow.itemSpacing = 5.f;
    TestControl* a1 = rig.addItem(&flow, 20.f, 10.f);
    TestControl* b1 = rig.addItem(&flow, 30.f, 10.f);
    rig.addItem(&flow, 20.f, 10.f, false); // hides its pair
    // Visible itself, yet it must keep its marker position because the first of its pair is
    // hidden. The skipped pair takes no room either, or the next pair would land a line lower than
    // 16.
    TestControl* hiddenB = rig.addItem(&flow, 30.f, 10.f);
    hiddenB->getBoundsPointer()->x = 77.f;
    TestControl* a2 = rig.addItem(&flow, 20.f, 10.f);
    TestControl* b2 = rig.addItem(&flow, 30.f, 10.f);
    // The seventh child has no partner, so it is not placed and adds nothing to the height.
    TestControl* odd = rig.addItem(&flow, 10.f, 10.f);
    odd->getBoundsPointer()->x = 99.f;
    flow.layout(nullptr, &bounds);
    expectAt(a1, 0.f, 0.f);
    expectAt(b1, 20.f, 0.f);
    EXPECT_FLOAT_EQ(hiddenB->getBounds().x, 77.f);
    expectAt(a2, 0.f, 16.f); // 50 + 5 + 50 passes 100
    expectAt(b2, 20.f, 16.f);
    EXPECT_FLOAT_EQ(odd->getBounds().x, 99.f);
    EXPECT_FLOAT_EQ(flow.getBounds().h, 32.f);
}

TEST(HB_LayoutLineFlow, RealignMovesTheArrangementRigidly)
{
    LayoutRig rig;
    const HB_Rect bounds{0.f, 0.f, 100.f, 5.f};
    HB_Layout::LineFlow flow(&rig.viewMan, &bounds);
    flow.alignLine = 0;
    TestControl* a = rig.addItem(&flow, 30.f, 16.f);
    TestControl* b = rig.addItem(&flow, 30.f, 16.f);
    flow.layout(nullptr, &bounds);
    // Writing through the pointer moves only the flow; the children stay behind until
    // realignToOrigin shifts them by the same 10 and 20.
    flow.getBoundsPointer()->x += 10.f;
    flow.getBoundsPointer()->y += 20.f;
    flow.realignToOrigin();
    expectAt(a, 10.f, 20.f);
    expectAt(b, 40.f, 20.f);
}

// The inner height is 200 - 2 * 10 = 180. Two gaps of 5 and the fixed 40 leave 130, shared 100 to
// 300: 32.5 and 97.5. The first share is cut to 32 and the last flexible child gets 130 - 32 = 98,
// so the column ends exactly at the lower margin, 192 + 98 = 290.
TEST(HB_LayoutStack, FlexibleChildrenShareTheFreeLengthByWeight)
{
    LayoutRig rig;
    const HB_Rect bounds{0.f, 100.f, 120.f, 200.f};
    HB_Layout::Stack stack(&rig.viewMan, &bounds);
    stack.marginH = stack.marginV = 10.f;
    stack.spacing = 5.f;
    TestControl* fixed = rig.addItem(&stack, 30.f, 40.f);
    ResizableControl* light = rig.addFlexible(&stack, 100.f);
    ResizableControl* heavy = rig.addFlexible(&stack, 300.f);
    stack.layout(nullptr, &bounds);
    EXPECT_FLOAT_EQ(light->getBounds().h, 32.f);
    EXPECT_FLOAT_EQ(heavy->getBounds().h, 98.f); // takes the remainder
    EXPECT_FLOAT_EQ(fixed->getBounds().y, 110.f);
    EXPECT_FLOAT_EQ(light->getBounds().y, 155.f);
    EXPECT_FLOAT_EQ(heavy->getBounds().y, 192.f);
    EXPECT_FLOAT_EQ(fixed->getBounds().x, 10.f + 35.f); // centred in the inner width 100
}

// Dividing by a weight sum of zero or less would give infinite or negative heights. Here 0 and -50
// count alike, and each child gets half of the 100.
TEST(HB_LayoutStack, WeightsOfZeroOrBelowStillGiveFiniteShares)
{
    LayoutRig rig;
    const HB_Rect bounds{0.f, 0.f, 50.f, 100.f};
    HB_Layout::Stack stack(&rig.viewMan, &bounds);
    ResizableControl* zero = rig.addFlexible(&stack, 0.f);
    ResizableControl* negative = rig.addFlexible(&stack, -50.f);
    stack.layout(nullptr, &bounds);
    EXPECT_FLOAT_EQ(zero->getBounds().h, 50.f);
    EXPECT_FLOAT_EQ(negative->getBounds().h, 50.f);
}

TEST(HB_LayoutStack, CrossAlignmentAndStretching)
{
    struct Case
    {
        int32_t alignCross;
        bool flexibleAcross;
        float x, w;
    };
    // The inner width is 110 - 2 * 5 = 100, so a child 30 wide has 70 to spare: x is 5, 5 + 35 or
    // 5 + 70. A child flexible across fills the inner width instead, which leaves the alignment
    // nothing to decide.
    for (const Case& c : {Case{0, false, 5.f, 30.f}, Case{1, false, 40.f, 30.f}, Case{2, false, 75.f, 30.f},
                          Case{1, true, 5.f, 100.f}})
    {
        LayoutRig rig;
        const HB_Rect bounds{0.f, 0.f, 110.f, 100.f};
        HB_Layout::Stack stack(&rig.viewMan, &bounds);
        stack.marginH = 5.f;
        stack.alignCross = c.alignCross;
        auto* child = rig.addTo<ResizableControl>(&stack, {0.f, 0.f, 30.f, 10.f});
        child->setResizeTypeH(c.flexibleAcross ? HB_Layout::kFlexible : HB_Layout::kFixed);
        stack.layout(nullptr, &bounds);
        SCOPED_TRACE(c.alignCross);
        EXPECT_FLOAT_EQ(child->getBounds().x, c.x);
        EXPECT_FLOAT_EQ(child->getBounds().w, c.w);
    }
}

TEST(HB_LayoutStack, FitToContentAndNestedLayoutsBecomeDirty)
{
    LayoutRig rig;
    const HB_Rect bounds{0.f, 0.f, 50.f, 500.f};
    HB_Layout::Stack stack(&rig.viewMan, &bounds);
    stack.marginH = stack.marginV = 4.f;
    stack.spacing = 2.f;
    stack.setFitToContent(true);
    rig.addItem(&stack, 10.f, 10.f);
    const HB_Rect nestedBounds{0.f, 0.f, 10.f, 20.f};
    auto* nested = new HB_Layout::Stack(&rig.viewMan, &nestedBounds);
    stack.add(nested);
    nested->setVisible(true);
    stack.layout(nullptr, &bounds);
    // Margins 4 + 4, the item's 10, the gap of 2 and the nested stack's 20 make 40; the 500 passed
    // in is not kept.
    EXPECT_FLOAT_EQ(stack.getBounds().h, 40.f);
    // The outer pass places the nested stack but leaves it marked dirty, so its own children still
    // need a layout call of their own.
    EXPECT_TRUE(nested->isLayoutDirty());
    EXPECT_FALSE(stack.isLayoutDirty());
    rig.addItem(nested, 5.f, 5.f);
    EXPECT_TRUE(nested->isLayoutDirty());
}

// With orientation 1 the horizontal resize type decides the share along the stack: 100 - 40 leaves
// 60 for the flexible child. The cross alignment now works on y.
TEST(HB_LayoutStack, HorizontalStackSwapsTheAxes)
{
    LayoutRig rig;
    const HB_Rect bounds{0.f, 0.f, 100.f, 30.f};
    HB_Layout::Stack stack(&rig.viewMan, &bounds);
    stack.orientation = 1;
    stack.alignCross = 0;
    TestControl* fixed = rig.addItem(&stack, 40.f, 10.f);
    auto* flexible = rig.addTo<ResizableControl>(&stack, {0.f, 0.f, 5.f, 10.f});
    flexible->setResizeTypeH(HB_Layout::kFlexible);
    stack.layout(nullptr, &bounds);
    expectAt(fixed, 0.f, 0.f);
    expectAt(flexible, 40.f, 0.f);
    EXPECT_FLOAT_EQ(flexible->getBounds().w, 60.f);
}

TEST(HB_Layout, DistributeColumnsBySpans)
{
    LayoutRig rig;
    const HB_Rect start{0.f, 0.f, 1.f, 1.f};
    HB_Layout::Stack a(&rig.viewMan, &start), b(&rig.viewMan, &start), c(&rig.viewMan, &start),
        hidden(&rig.viewMan, &start);
    // As the results show, the second number is the gap between columns and the fourth the inset
    // at top and bottom: y is 3 and the height 50 - 2 * 3 = 44.
    const float metrics[4] = {0.f, 10.f, 0.f, 3.f};
    // The spans add up to 4 columns with 3 gaps, so one column is (400 - 30) / 4 = 92.5 wide. The
    // first is cut to 92, and the next starts at 92 + 10 = 102. A span of 2 includes the gap it
    // bridges: 185 + 10 = 195. The layout with span 0 is hidden and costs no gap.
    HB_Layout::distributeColumns(metrics, {{1, &a}, {0, &hidden}, {2, &b}, {1, &c}}, {0.f, 0.f, 400.f, 50.f});
    EXPECT_FLOAT_EQ(a.getBounds().w, 92.f);
    EXPECT_FLOAT_EQ(b.getBounds().x, 102.f);
    EXPECT_FLOAT_EQ(b.getBounds().w, 195.f);
    EXPECT_FLOAT_EQ(c.getBounds().x, 307.f);
    EXPECT_FLOAT_EQ(c.getBounds().y, 3.f);
    EXPECT_FLOAT_EQ(c.getBounds().h, 44.f);
    EXPECT_FALSE(hidden.isLayoutVisible());

    HB_Layout::distributeColumns(metrics, {{0, &a}}, {0.f, 0.f, 400.f, 50.f});
    EXPECT_TRUE(a.isLayoutVisible()); // all spans 0 change nothing
}

// The spacer lists two properties of its own, then the four resize ones, so the resize entries
// begin at index 2.
TEST(HB_Layout, ResizePropertiesFollowTheControlsOwn)
{
    LayoutRig rig;
    const HB_Rect bounds{0.f, 0.f, 10.f, 10.f};
    HB_Layout::Spacer spacer(&rig.viewMan, &bounds);
    HB_View_Property::Descriptor buffer[HB_View_Property::kMaxDescriptors];
    ASSERT_EQ(spacer.getPropertyDescriptors(buffer), 6);
    EXPECT_STREQ(buffer[1].name, "Line Align");
    EXPECT_STREQ(buffer[2].name, "Resize Type H");
    EXPECT_STREQ(buffer[5].name, "Weight V");
    // Set after the descriptors were fetched: the value pointer leads to the live field, not to a
    // copy.
    spacer.setWeightV(250.f);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(buffer[5].value), 250.f);
    // The second argument is the number of entries already in the buffer; four are appended behind
    // them and the new total comes back.
    EXPECT_EQ(spacer.appendProperties(buffer, 3, nullptr, 0), 7);
}

} // namespace

// A plain control with children of its own (a knob's companion holds a mini knob and a display):
// the layouts carry its children along wherever they place it, as a layout's children follow
// their container.
TEST(HB_Layout, ThePlacedControlsChildrenKeepTheirPlaceInIt)
{
    struct Case
    {
        const char* what;
        std::function<HB_Layout::Base*(HB_ViewMan*, const HB_Rect*)> make;
        float x, y; // where the holder lands
    };
    // The bounds start at 10,120. The column centres the 30 wide holder in 100 and puts it below
    // the 40 high item and a gap of 2; the flow puts it beside the 30 wide item on the same line.
    const Case cases[] = {
        {"column", [](HB_ViewMan* v, const HB_Rect* b) { return new HB_Layout::Stack(v, b); }, 10.f + 35.f, 120.f + 40.f + 2.f},
        {"line flow",
         [](HB_ViewMan* v, const HB_Rect* b)
         {
             auto* flow = new HB_Layout::LineFlow(v, b);
             flow->alignLine = 0;
             flow->alignItemV = 0;
             flow->itemSpacing = 2.f;
             return flow;
         },
         10.f + 30.f + 2.f, 120.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LayoutRig rig;
        const HB_Rect bounds{10.f, 120.f, 100.f, 200.f};
        std::unique_ptr<HB_Layout::Base> layout(c.make(&rig.viewMan, &bounds));
        // The cast gives null for the line flow, whose factory has already set the same gap of 2.
        if (auto* stack = dynamic_cast<HB_Layout::Stack*>(layout.get())) stack->spacing = 2.f;
        rig.addItem(layout.get(), 30.f, 40.f);
        TestControl* holder = rig.addItem(layout.get(), 30.f, 16.f);
        auto* inner = new TestControl(&rig.viewMan, {2.f, 3.f, 10.f, 10.f});
        holder->addChildControl(inner, HB_ViewControl::kAllLayers, true);
        // Its 1,1 counts from the inner control, not from the holder, so it ends up 2 + 1 and 3 +
        // 1 away from the holder.
        auto* innermost = new TestControl(&rig.viewMan, {1.f, 1.f, 4.f, 4.f});
        inner->addChildControl(innermost, HB_ViewControl::kAllLayers, true);
        layout->layout(nullptr, &bounds);
        expectAt(holder, c.x, c.y);
        expectAt(inner, c.x + 2.f, c.y + 3.f);
        expectAt(innermost, c.x + 3.f, c.y + 4.f);

        layout->getBoundsPointer()->x += 7.f; // moved as a whole, then realigned
        layout->realignToOrigin();
        expectAt(holder, c.x + 7.f, c.y);
        expectAt(inner, c.x + 9.f, c.y + 3.f);
        // The bounds passed in still say x = 10 while the layout stands at 17; the expected
        // positions follow the layout's own place.
        layout->layout(nullptr, &bounds); // arranged again where it stands: nothing moves twice
        expectAt(inner, c.x + 9.f, c.y + 3.f);
    }
}
