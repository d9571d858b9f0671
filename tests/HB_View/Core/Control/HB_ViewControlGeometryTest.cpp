/*
 * Checks where controls end up in window coordinates after they are added, given margins, scaled,
 * moved or aligned, and which control a point or rectangle finds. All but the last test start from
 * a GeometryRig, a view manager without a bridge that holds one 400 by 300 root. Controls made by
 * the rig join the tree when a test adds them, and the order of adding matters to the hit tests.
 * Expected positions are window coordinates, even where a control was given relative ones.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Drawing/HB_Colour.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

using viewcoretest::TestControl;

namespace
{

// Serves both the colour and the graphic slots; the two counts passed to setup must match the
// number of names here.
const HB_Name32 kGeometrySlotNames[] = {"Back", "Front"};

// Two colour slots and two graphic slots, named alike.
class SlotControl : public TestControl
{
  public:
    SlotControl(HB_ViewMan* viewMan, HB_Rect bounds) : TestControl(viewMan, bounds)
    {
        setup(0, 0, nullptr, 0, nullptr, 2, kGeometrySlotNames, 2, kGeometrySlotNames, false);
    }
};

struct GeometryRig
{
    GeometryRig() { viewMan.addTopControl(root, false); }
    // The new control has no parent yet; each test has to hand it to the tree itself.
    TestControl* make(HB_Rect bounds) { return new TestControl(&viewMan, bounds); }

    // Must stay above root, whose initializer passes this member's address on; members are built
    // in the order they are declared.
    HB_ViewMan viewMan;
    TestControl* root = new TestControl(&viewMan, {0.f, 0.f, 400.f, 300.f}); // owned by the view manager
};

// Uses EXPECT rather than ASSERT, so one wrong number does not hide the other three.
void expectBounds(const HB_ViewControl* c, float x, float y, float w, float h)
{
    const HB_Rect& b = c->getBounds();
    EXPECT_FLOAT_EQ(b.x, x);
    EXPECT_FLOAT_EQ(b.y, y);
    EXPECT_FLOAT_EQ(b.w, w);
    EXPECT_FLOAT_EQ(b.h, h);
}

TEST(HB_ViewControlGeometry, RelativeChildrenLandInWindowCoordinatesWithTheirSubtree)
{
    GeometryRig rig;
    TestControl* parent = rig.make({100.f, 50.f, 80.f, 80.f});
    rig.root->addChildControl(parent, HB_ViewControl::kAllLayers, false);
    TestControl* child = rig.make({10.f, 10.f, 20.f, 20.f});
    // Joined to child before child itself has a place, so adding child must shift the whole
    // subtree and not just the one control.
    TestControl* grandChild = rig.make({2.f, 3.f, 4.f, 4.f});
    child->add(grandChild); // given relative to child
    // The last argument says that child's bounds are relative to parent: 100 + 10 and 50 + 10 give
    // 110, 60, and the grandchild follows at 110 + 2 and 60 + 3. The 2 is the layer mask read back
    // below.
    parent->addChildControl(child, 2, true);
    expectBounds(child, 110.f, 60.f, 20.f, 20.f);
    expectBounds(grandChild, 112.f, 63.f, 4.f, 4.f);
    EXPECT_EQ(child->getLayerMask(), 2u);
    // Relative positions are worked out against the parent, so 110 in the window is 10 again here.
    EXPECT_FLOAT_EQ(child->getRelativeX(), 10.f);
    EXPECT_FLOAT_EQ(child->getRelativeY(), 10.f);
}

TEST(HB_ViewControlGeometry, MarginsScaleAndMovesKeepTheSubtreeInPlace)
{
    GeometryRig rig;
    TestControl* c = rig.make({0.f, 0.f, 10.f, 10.f});
    rig.root->addChildControl(c);
    // The four numbers are margins, not a rectangle: each side moves out by 2, so 0 becomes -2 and
    // the width 10 + 2 + 2 = 14.
    c->setBounds(false, 2.f, 2.f, 2.f, 2.f);
    expectBounds(c, -2.f, -2.f, 14.f, 14.f);
    TestControl* d = rig.make({0.f, 0.f, 10.f, 10.f});
    rig.root->addChildControl(d);
    // Negative margins shrink. 10 - 4 - 4 would leave 2, so the size stops at 6, while the corner
    // still moves in by the full 4.
    d->setBounds(false, -4.f, -4.f, -4.f, -4.f);
    expectBounds(d, 4.f, 4.f, 6.f, 6.f); // never below 6 by 6

    TestControl* scaled = rig.make({0.f, 0.f, 40.f, 40.f});
    rig.root->addChildControl(scaled);
    TestControl* inner = rig.make({10.f, 10.f, 5.f, 5.f});
    scaled->addChildControl(inner);
    // The child's offset grows along with its size: 10 becomes 20 and 5 becomes 10.
    scaled->scaleBy(false, false, 2.f, 2.f);
    expectBounds(scaled, 0.f, 0.f, 80.f, 80.f);
    expectBounds(inner, 20.f, 20.f, 10.f, 10.f);

    const vecT<float> to{100.f, 100.f};
    // Takes the new corner, not a distance. The parent goes from 0, 0 to 100, 100 and carries the
    // child from 20 to 120.
    scaled->moveTo(&to, false);
    expectBounds(inner, 120.f, 120.f, 10.f, 10.f);
    const HB_Rect target{0.f, 0.f, 100.f, 50.f};
    // Centres the control in the target without resizing it: (100 - 10) / 2 = 45 and (50 - 10) / 2
    // = 20. The target is in window coordinates, so the parent's place at 100, 100 plays no part.
    inner->alignTo(&target, 21, false);
    expectBounds(inner, 45.f, 20.f, 10.f, 10.f);
}

TEST(HB_ViewControlGeometry, SelectionSpreadsMovesOnlyFromSelectedControls)
{
    GeometryRig rig;
    TestControl* a = rig.make({0.f, 0.f, 10.f, 10.f});
    TestControl* b = rig.make({50.f, 0.f, 10.f, 10.f});
    rig.root->addChildControl(a);
    rig.root->addChildControl(b);
    // Chains b behind a, but the chain is followed only once a itself carries the selected flag.
    a->setNextSelected(b);
    a->moveBy(false, true, 5.f, 0.f); // a not flagged selected: b stays
    expectBounds(b, 50.f, 0.f, 10.f, 10.f);
    a->setEditFlags(a->getEditFlags() | HB_ViewControl::kEditSelected);
    // The second move of a, which is why a ends at 10 while b has gone only from 50 to 55.
    a->moveBy(false, true, 5.f, 0.f);
    expectBounds(a, 10.f, 0.f, 10.f, 10.f);
    expectBounds(b, 55.f, 0.f, 10.f, 10.f);
}

TEST(HB_ViewControlGeometry, HidingClearsSelectionAndHidesTheSubtreeInItsLayers)
{
    GeometryRig rig;
    TestControl* c = rig.make({0.f, 0.f, 10.f, 10.f});
    rig.root->addChildControl(c, 1, false);
    TestControl* child = rig.make({0.f, 0.f, 5.f, 5.f});
    c->addChildControl(child, 4, false); // another layer: the parent's hiding reaches it anyway
    c->setEditFlags(c->getEditFlags() | HB_ViewControl::kEditSelected);
    // The mask 2 shares no bit with the control's layer 1, so the call changes nothing.
    c->setVisible(false, 2, false); // not in its layers
    EXPECT_TRUE(c->isVisible());
    c->setVisible(false, 1, false);
    EXPECT_FALSE(c->isVisible());
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(c->getEditFlags() & HB_ViewControl::kEditSelected, 0u);
    c->setVisible(true, 1, false);
    // This flag counts only when isVisible is asked with true; the plain visible state stays on.
    c->setEditFlags(c->getEditFlags() | HB_ViewControl::kEditHiddenWhileEditing);
    EXPECT_TRUE(c->isVisible(false));
    EXPECT_FALSE(c->isVisible(true));
}

TEST(HB_ViewControlGeometry, HitTestsPreferLaterSiblingsAndHigherLayers)
{
    GeometryRig rig;
    TestControl* first = rig.make({0.f, 0.f, 50.f, 50.f});
    TestControl* second = rig.make({20.f, 20.f, 50.f, 50.f});
    rig.root->addChildControl(first);
    rig.root->addChildControl(second);
    // Clears edit mode, in which points are searched by other rules, as the next test shows.
    for (HB_ViewControl* c : {static_cast<HB_ViewControl*>(rig.root), static_cast<HB_ViewControl*>(first),
                              static_cast<HB_ViewControl*>(second)})
        c->setEditFlags(0);
    const vecT<float> both{30.f, 30.f}, onlyFirst{5.f, 5.f}, edge{50.f, 50.f}, outside{500.f, 500.f};
    EXPECT_EQ(rig.root->getControlInPoint(&both, false, nullptr), second);
    EXPECT_EQ(rig.root->getControlInPoint(&onlyFirst, false, nullptr), first);
    EXPECT_EQ(rig.root->getControlInPoint(&edge, false, nullptr), second); // edges count
    EXPECT_EQ(rig.root->getControlInPoint(&outside, false, nullptr), nullptr);
    // A higher layer beats the order of siblings: first was added earlier and still wins now.
    first->setLayer(1);
    EXPECT_EQ(rig.root->getControlInPoint(&both, false, nullptr), first);
    second->setLayer(1);
    rig.viewMan.setControlOrder({second, first}); // same layer: the later place in the list wins
    EXPECT_EQ(rig.root->getControlInPoint(&both, false, nullptr), first);
    EXPECT_EQ(second->getSiblingInPoint(&both), first);
    second->setVisible(false);
    EXPECT_EQ(rig.root->getControlInPoint(&both, false, nullptr), first);
}

TEST(HB_ViewControlGeometry, EditModeSearchesChildrenOutsideTheirParent)
{
    GeometryRig rig;
    TestControl* box = rig.make({0.f, 0.f, 10.f, 10.f});
    rig.root->addChildControl(box);
    TestControl* stray = rig.make({100.f, 100.f, 10.f, 10.f}); // outside its parent
    box->addChildControl(stray);
    const vecT<float> p{105.f, 105.f};
    // The box is still in edit mode here, so its child is found although 105, 105 lies far outside
    // the box's own 10 by 10.
    EXPECT_EQ(box->getControlInPoint(&p, false, nullptr), stray);
    // Without edit mode the parent's bounds limit the search, and a point outside them finds
    // nothing below.
    box->setEditFlags(0);
    EXPECT_EQ(box->getControlInPoint(&p, false, nullptr), nullptr);

    HB_Rect extent{};
    box->setEditFlags(HB_ViewControl::kEditMode);
    // The extent takes in the stray child, so its width runs from 0 to 100 + 10 = 110.
    box->getExtent(&extent, false);
    EXPECT_FLOAT_EQ(extent.w, 110.f);
    const HB_Rect r{104.f, 104.f, 2.f, 2.f};
    EXPECT_EQ(box->getControlInRect(&r, false), stray);
}

TEST(HB_ViewControlGeometry, ColourSlotsCheckTheirIndexAndCopyByName)
{
    // Declared first so that it outlives the controls and the colour, which were all given its
    // address.
    HB_ViewMan viewMan;
    SlotControl a(&viewMan, {0.f, 0.f, 10.f, 10.f});
    SlotControl b(&viewMan, {0.f, 0.f, 10.f, 10.f});
    HB_Colour red(&viewMan, "Red", 0xFF0000FFu);
    LogCapture log;
    // With two slots the valid indexes are 0 and 1. Index 2 is logged and ignored, and both
    // getters answer null for it.
    a.setColour(&red, 2);
    EXPECT_TRUE(log.contains("Error! Index out of bounds in HB_ViewControl::setColour"));
    EXPECT_EQ(a.getColour(2), nullptr);
    EXPECT_EQ(a.getColourSlotName(2), nullptr);
    a.setColour(&red, 1);
    EXPECT_STREQ(a.getColourSlotName(1), "Front");
    // Slots are paired by name, so Front receives red and the empty Back stays empty.
    b.copyColoursFrom(&a);
    EXPECT_EQ(b.getColour(1), &red);
    EXPECT_EQ(b.getColour(0), nullptr);
    // Besides filling the slot, this makes the colour the editor's current one.
    a.setColourAndSelect(&red, 0);
    EXPECT_EQ(viewMan.getEditState().getEditorColour(), &red);
}

} // namespace
