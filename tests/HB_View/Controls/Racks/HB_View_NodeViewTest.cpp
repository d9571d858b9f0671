/*
 * Sends wheel, drag, double-click and typed input to a node list control and checks the scroll
 * position, the elements behind the list and one painted picture. NodeRig holds the simulated view
 * and the element tree, which the control reaches through a raw root pointer. Tests that send
 * input build the tree and set the root first. Row order is read back through the control's static
 * row counter, which needs neither the control nor its scroll position.
 */
#include "Controls/Racks/HB_View_NodeView.h"

#include "Graphics/HB_View_StackElement.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

template <class Element> Element* addElement(HB_Tree* parent, const std::string& name)
{
    auto* element = new Element();
    element->setName(name.c_str());
    parent->add(element);
    return element;
}

// Rows start at y 24 and are 40 high, so a 240 high control holds five whole rows: the fifth ends
// at 224, a sixth would need 264.
struct NodeRig
{
    NodeRig() : rig("CONTROL type='NodeView' name='Nodes' parent='root' bounds='0 0 240 240'\n", 240, 240)
    {
        view = rig.controlAs<HB_View_NodeView>("Nodes");
        root->setName("Stack");
    }
    // Members are destroyed in reverse order, so root goes before rig and the control in it.
    // Clearing the pointer first keeps the control from holding a freed tree meanwhile.
    ~NodeRig() { view->setRootNode(nullptr); }
    // The middle of list row i, at x.
    static vecT<float> row(int i, float x = 120.f) { return {x, 24.f + 40.f * static_cast<float>(i) + 20.f}; }
    // Asks for row 0, 1, 2 and so on, counting from the root again each time, and stops when the
    // returned count no longer exceeds the index. It passes root itself, so it works without
    // setRootNode.
    std::vector<std::string> listed()
    {
        std::vector<std::string> names;
        for (int i = 0;; ++i)
        {
            HB_ViewNode* node = nullptr;
            if (HB_View_NodeView::countRows(root.get(), 0, HB_View_NodeView::kDepthLimit, &node, i, nullptr) <= i) break;
            names.push_back(node->getName());
        }
        return names;
    }

    ViewTestRig rig;
    HB_View_NodeView* view = nullptr;
    std::unique_ptr<HB_View_StackFolder> root = std::make_unique<HB_View_StackFolder>();
};

} // namespace

TEST(HB_View_NodeView, ShowsFiveRowsAndScrollsNoFurtherThanTheLastChild)
{
    NodeRig n;
    for (int k = 0; k < 12; ++k) addElement<HB_View_StackImage>(n.root.get(), "Layer " + std::to_string(k));
    n.view->setRootNode(n.root.get());
    const vecT<float> at{100.f, 100.f};
    // Twenty steps are more than the list has; the position stops at 12 - 5 = 7.
    n.view->mouseWheel(0, -20, 0, &at, 0);
    EXPECT_EQ(n.view->getScrollPosition(), 7) << "12 nodes, 5 rows";
    int depth = -1;
    // nodeAtRow takes y from the top of the first row, without the 24 offset. 160 begins the fifth
    // row, index 7 + 4 = 11; 200 is already past it.
    EXPECT_STREQ(n.view->nodeAtRow(4 * 40.f, &depth)->getName(), "Layer 11");
    EXPECT_EQ(n.view->nodeAtRow(5 * 40.f, &depth), nullptr);
    n.view->mouseWheel(0, 30, 0, &at, 0);
    EXPECT_EQ(n.view->getScrollPosition(), 0);
}

TEST(HB_View_NodeView, AnEyeDragHidesEveryNodePassed)
{
    NodeRig n;
    std::vector<HB_View_StackImage*> images;
    for (int k = 0; k < 4; ++k) images.push_back(addElement<HB_View_StackImage>(n.root.get(), "L" + std::to_string(k)));
    images[3]->setHidden(true);
    n.view->setRootNode(n.root.get());
    // The start at x 10 makes this an eye drag; the end at x 200 shows that later rows count at
    // any x.
    n.rig.dragFromTo(NodeRig::row(0, 10.f), NodeRig::row(2, 200.f));
    EXPECT_TRUE(images[0]->isHidden());
    EXPECT_TRUE(images[1]->isHidden());
    EXPECT_TRUE(images[2]->isHidden()) << "wherever in the row";
    n.rig.dragFromTo(NodeRig::row(3, 10.f), NodeRig::row(1, 10.f));
    EXPECT_FALSE(images[3]->isHidden()) << "starting on a hidden node shows";
    EXPECT_FALSE(images[1]->isHidden());
}

TEST(HB_View_NodeView, DropsInsertBeforeIntoOrAfterTheNodeUnderThePointer)
{
    NodeRig n;
    addElement<HB_View_StackImage>(n.root.get(), "A");
    auto* full = addElement<HB_View_StackFolder>(n.root.get(), "Full");
    addElement<HB_View_StackImage>(full, "F1");
    addElement<HB_View_StackFolder>(n.root.get(), "Empty");
    addElement<HB_View_StackImage>(n.root.get(), "B");
    n.view->setRootNode(n.root.get());
    ASSERT_EQ(n.listed(), (std::vector<std::string>{"A", "Full", "F1", "Empty", "B"}));
    const auto move = [&n](int from, vecT<float> to) { n.rig.dragFromTo(NodeRig::row(from), to); };
    // y is 72, which is 8 into row 1 (64 to 104). Row numbers refer to the list before the move.
    move(4, {120.f, 24.f + 40.f * 1.f + 8.f}); // B onto the upper half of Full
    EXPECT_EQ(n.listed(), (std::vector<std::string>{"A", "B", "Full", "F1", "Empty"}));
    move(0, {120.f, 24.f + 40.f * 2.f + 32.f}); // A onto the lower half of Full: before its first child
    EXPECT_EQ(n.listed(), (std::vector<std::string>{"B", "Full", "A", "F1", "Empty"}));
    move(0, {120.f, 24.f + 40.f * 4.f + 32.f}); // B into the empty folder
    EXPECT_EQ(n.listed(), (std::vector<std::string>{"Full", "A", "F1", "Empty", "B"}));
    // The flat list cannot tell a child of Empty from a sibling after it, so the tree is walked:
    // Full, its sibling Empty, then the child B.
    EXPECT_STREQ(n.root->getFirstChild()->getNextSibling()->getFirstChild()->getName(), "B");

    LogCapture log;
    // Row 1 is now A, a child of Full. Accepting the drop would put Full inside itself, so the
    // order must stay unchanged.
    move(0, {120.f, 24.f + 40.f * 1.f + 8.f}); // a folder onto its own descendant
    EXPECT_TRUE(log.contains("Collision: on same!"));
    EXPECT_EQ(n.listed(), (std::vector<std::string>{"Full", "A", "F1", "Empty", "B"}));
}

TEST(HB_View_NodeView, NodesDeeperThanNineAreNotListed)
{
    NodeRig n;
    HB_Tree* parent = n.root.get();
    // Each folder becomes the parent of the next, so D0 has depth 0 and the leaf depth 12. Depths
    // 0 to 9 give the ten names expected.
    for (int depth = 0; depth < 12; ++depth) parent = addElement<HB_View_StackFolder>(parent, "D" + std::to_string(depth));
    addElement<HB_View_StackImage>(parent, "leaf");
    const std::vector<std::string> listed = n.listed();
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed.back(), "D9");
}

TEST(HB_View_NodeView, ADoubleClickRenamesFoldersOnly)
{
    NodeRig n;
    addElement<HB_View_StackImage>(n.root.get(), "Picture");
    auto* folder = addElement<HB_View_StackFolder>(n.root.get(), "Group");
    n.view->setRootNode(n.root.get());
    n.rig.doubleClickAt(NodeRig::row(0));
    EXPECT_FALSE(n.rig.viewMan().input.has_value()) << "an image cannot be renamed";
    n.rig.doubleClickAt(NodeRig::row(1));
    ASSERT_TRUE(n.rig.viewMan().input.has_value());
    EXPECT_STREQ(n.rig.viewMan().input->text, "Group");
    ASSERT_TRUE(n.rig.type("Shadows"));
    EXPECT_STREQ(folder->getName(), "Shadows");
}

TEST(HB_View_NodeView, ThePictureOfAStack)
{
    NodeRig n;
    n.rig.read("COLOUR name='NodeBack' rgba='2a2e34ff'\nCOLOUR name='NodeText' rgba='e8e8e8ff'\n"
               "COLOUR name='NodeCell' rgba='343a42ff'\nCOLOUR name='NodeSel' rgba='3d5a80ff'\n"
               "COLOUR name='NodeLine' rgba='50565eff'\n"
               "PROPERTY control='Nodes' name='colours' id='0' value='NodeBack'\n"
               "PROPERTY control='Nodes' name='colours' id='1' value='NodeLine'\n"
               "PROPERTY control='Nodes' name='colours' id='2' value='NodeText'\n"
               "PROPERTY control='Nodes' name='colours' id='3' value='NodeCell'\n"
               "PROPERTY control='Nodes' name='colours' id='4' value='NodeSel'\n");
    addElement<HB_View_StackImage>(n.root.get(), "Background");
    auto* group = addElement<HB_View_StackFolder>(n.root.get(), "Lights");
    addElement<HB_View_StackImage>(group, "Glow")->setSelected(true);
    addElement<HB_View_StackImage>(group, "Rim");
    n.view->setRootNode(n.root.get());
    n.rig.expectImage("tests/data/HB_View/NodeView/stack.png");
}
