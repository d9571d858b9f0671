/*
 * Tests HB_View_TreeGraph, which lists the children of a root control as rows and lets the user
 * select, hide, reorder and step into them. TreeRig builds a root view with three named rows and a
 * tree view beside them. Tests send mouse events at computed heights, then read the result from
 * the control tree, the selection and edit flags, or the scroll position. What a press does
 * depends on its x: the eye column lies at the left, the name in the middle and a square for
 * stepping inside at the right.
 */
#include "Scripts/HB_View_TreeGraph.h"

#include "Core/Layout/HB_RootView.h"
#include "Drawing/HB_Graphic.h"
#include "InspectorTestRig.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using inspectortest::InspectorRig;

namespace
{

// Stands in for a skin graphic and paints nothing; it counts its draws in an int owned by the
// test. That int must stay alive for as long as the graphic can be drawn.
class TreeTestGraphic : public HB_Graphic
{
  public:
    TreeTestGraphic(const char* name, int* draws) : HB_Graphic(nullptr, 0), mDraws(draws)
    {
        setName(name);
        setWidth(16.f);
        setHeight(16.f);
    }
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float) override
    {
        ++*mDraws;
    }

  private:
    int* mDraws;
};

// Three rows "A", "B", "C" under the skin's root view; the tree view fits five rows of 40.
struct TreeRig : InspectorRig
{
    TreeRig()
    {
        // The root view has to exist before the rows are added to it and before the tree view is
        // made to show them.
        viewMan->rebuildRootView();
        for (const char* name : {"A", "B", "C"})
        {
            auto* row = new viewcoretest::TestControl(viewMan.get(), {10.f, 10.f, 50.f, 30.f});
            row->setName(name);
            viewMan->getRootView()->addChildControl(row);
            rows.push_back(row);
        }
        // The height is a header of 24, five rows of 40 and one extra point, 225 in all. The top
        // is at 0, so heights in the view equal the y of the mouse events.
        const HB_Rect bounds{400.f, 0.f, 200.f, 24.f + 5 * 40.f + 1.f};
        tree = add(new HB_View_TreeGraph(viewMan.get(), &bounds));
    }
    // Walks the real sibling chain and joins the names, for example "ABC", so a move is checked in
    // the control tree and not in what the view displays.
    std::string order() const
    {
        std::string names;
        for (HB_Tree* c = viewMan->getRootView()->getFirstChild(); c; c = c->getNextSibling())
            names += c->getName();
        return names;
    }
    // A press on a row's name at height y (from the tree's top), a drag to y2, a release there.
    void pressDragRelease(float y, float y2, uint32_t modifiers = 0)
    {
        // x 500 lies on the row's name, clear of the eye column pressed at 410 and the square
        // pressed at 590.
        const vecT<float> a{500.f, y}, b{500.f, y2};
        tree->mouseDown(&a, modifiers);
        tree->mouseDrag(&b, modifiers);
        tree->mouseUp(&b, modifiers);
    }
    float rowMiddle(int k) const { return 24.f + 40.f * static_cast<float>(k) + 20.f; }

    std::vector<viewcoretest::TestControl*> rows;
    HB_View_TreeGraph* tree = nullptr;
};

} // namespace

TEST(HB_View_TreeGraph, DroppingARowMovesItAmongItsSiblings)
{
    // Row k covers 24 + 40k to 64 + 40k. For the second case A is dropped at 24 + 80 + 10 = 114; C
    // covers 104 to 144 with its middle at 124, so A lands before C and the order is "BAC". At 134
    // it lands after C.
    const struct
    {
        int from;
        float to; // height in the tree view
        const char* order;
    } cases[] = {
        {0, 24.f + 40.f * 0 + 20.f, "ABC"}, // dropped on itself
        {0, 24.f + 40.f * 2 + 10.f, "BAC"}, // upper half of C: before it
        {0, 24.f + 40.f * 2 + 30.f, "BCA"}, // lower half of C: after it
        {2, 24.f + 40.f * 0 + 5.f, "CAB"},
        {1, 24.f + 40.f * 4 + 5.f, "ABC"}, // below the rows: scrolls, moves nothing
    };
    for (const auto& c : cases)
    {
        // A new rig per case restores the order "ABC", which the expected strings take as their
        // start.
        TreeRig rig;
        rig.pressDragRelease(rig.rowMiddle(c.from), c.to);
        EXPECT_EQ(rig.order(), c.order) << c.from << " to " << c.to;
        EXPECT_EQ(rig.tree->getMode(), HB_View_TreeGraph::k_TreeViewPaintMode_Hide);
    }
}

TEST(HB_View_TreeGraph, PressesSelectHideAndStep)
{
    TreeRig rig;
    rig.pressDragRelease(rig.rowMiddle(0), rig.rowMiddle(0));
    EXPECT_TRUE(rig.rows[0]->isSelected());
    // A shift drag adds the rows it passes to the selection, so A stays selected from the plain
    // press before. A shift press on a row already selected takes it out again, as the next step
    // shows for C.
    rig.pressDragRelease(rig.rowMiddle(1), rig.rowMiddle(2), HB_ViewControl::kModifierFine); // shift paints
    EXPECT_TRUE(rig.rows[0]->isSelected());
    EXPECT_TRUE(rig.rows[1]->isSelected());
    EXPECT_TRUE(rig.rows[2]->isSelected());
    rig.pressDragRelease(rig.rowMiddle(2), rig.rowMiddle(2), HB_ViewControl::kModifierFine);
    EXPECT_FALSE(rig.rows[2]->isSelected());

    // the eye column hides, and a drag over the eyes hides the rows it passes
    const vecT<float> eye{410.f, rig.rowMiddle(0)}, eyeBelow{410.f, rig.rowMiddle(1)};
    EXPECT_TRUE(rig.tree->mouseDown(&eye, 0));
    rig.tree->mouseDrag(&eyeBelow, 0);
    rig.tree->mouseUp(&eyeBelow, 0);
    EXPECT_TRUE(rig.rows[0]->getEditFlags() & HB_ViewControl::kEditHiddenWhileEditing);
    EXPECT_TRUE(rig.rows[1]->getEditFlags() & HB_ViewControl::kEditHiddenWhileEditing);
    // getRowAt() measures from below the header: 45 / 40 falls in row 1, and height 0 is the first
    // row.
    EXPECT_EQ(rig.tree->getRowAt(nullptr, 45.f), rig.rows[1]); // hidden in the editor keeps its row
    EXPECT_TRUE(rig.tree->mouseDown(&eye, 0));
    EXPECT_FALSE(rig.rows[0]->getEditFlags() & HB_ViewControl::kEditHiddenWhileEditing);

    const vecT<float> header{500.f, 10.f};
    // A press on the header steps up to the parent of the shown root. At the top there is none, so
    // the root must stay as it is and not become null.
    EXPECT_FALSE(rig.tree->mouseDown(&header, 0));
    EXPECT_EQ(rig.tree->getRoot(), rig.viewMan->getRootView()); // the top: nothing above it

    auto* child = new viewcoretest::TestControl(rig.viewMan.get(), {12.f, 12.f, 5.f, 5.f});
    rig.rows[1]->addChildControl(child);
    const vecT<float> square{590.f, rig.rowMiddle(1)};
    // Stepping into B makes it the shown root, so its child becomes the first row. The header
    // press below leads back up.
    EXPECT_FALSE(rig.tree->mouseDown(&square, 0));
    EXPECT_EQ(rig.tree->getRoot(), rig.rows[1]);
    EXPECT_EQ(rig.tree->getRowAt(nullptr, 0.f), child);
    EXPECT_FALSE(rig.tree->mouseDown(&header, 0));
    EXPECT_EQ(rig.tree->getRoot(), rig.viewMan->getRootView());
}

TEST(HB_View_TreeGraph, ScrollStaysWithinTheRows)
{
    TreeRig rig;
    rig.tree->mouseWheel(0, -10, 0, nullptr, 0);
    EXPECT_EQ(rig.tree->getScroll(), 0); // fewer rows than fit
    for (int k = 0; k < 6; ++k)
    {
        auto* row = new viewcoretest::TestControl(rig.viewMan.get(), {10.f, 10.f, 50.f, 30.f});
        rig.viewMan->getRootView()->addChildControl(row);
    }
    rig.tree->mouseWheel(0, -3, 0, nullptr, 0);
    EXPECT_EQ(rig.tree->getScroll(), 3);
    rig.tree->mouseWheel(0, -30, 0, nullptr, 0);
    // The limit is rows minus rows that fit, 9 - 5 = 4. Scroll was 3, and 30 more would give 33,
    // which is held at 4.
    EXPECT_EQ(rig.tree->getScroll(), 4); // nine rows, five fit
}

TEST(HB_View_TreeGraph, AHiddenRowDrawsTheEmptyGraphicAndDeletedRowsAreLetGo)
{
    TreeRig rig;
    int eyes = 0, empties = 0;
    // The tree view finds its pictures by the names "eye" and "empty", so these two counters tell
    // how many rows were drawn as visible and how many as hidden.
    rig.viewMan->addGraphic(new TreeTestGraphic("eye", &eyes));
    rig.viewMan->addGraphic(new TreeTestGraphic("empty", &empties));
    rig.rows[1]->setEditFlags(rig.rows[1]->getEditFlags() | HB_ViewControl::kEditHiddenWhileEditing);
    PixelTestContext context(600, 300);
    rig.tree->draw(&context, rig.tree->getBounds());
    EXPECT_EQ(eyes, 2);
    EXPECT_EQ(empties, 1);

    const vecT<float> press{500.f, rig.rowMiddle(0)};
    rig.tree->mouseDown(&press, 0); // A is dragged now
    rig.rows[0]->unlink();
    delete rig.rows[0];
    // With A gone, B and C are rows 0 and 1. The height is 84 + 10 = 94, in the lower half of C,
    // where a drop would count as a move if the tree view still held the deleted row.
    const vecT<float> release{500.f, rig.rowMiddle(1) + 10.f};
    rig.tree->mouseUp(&release, 0);
    EXPECT_EQ(rig.order(), "BC");
}
