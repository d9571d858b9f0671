/*
 * Drives the control that edits stacks of layers as a user would, with mouse presses, drags and
 * menu picks, and reads the results from layer bounds, written script text and the log.
 * StackControlRig holds a view manager, a root control and the control under test, and can give it
 * a stack of selected image layers. Tests that use the control bar paint first, and a menu has to
 * be opened again before each choice. StackNodeViewFixture stands in for a node view and notes
 * which trees it is handed.
 */
#include "Scripts/HB_ViewGraphicControl.h"

#include "Graphics/HB_View_StackGraphic.h"
#include "Graphics/HB_View_StackLayers.h"
#include "Support/NativeMenuRig.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The node view's part: it takes the stack's tree and notes redraws.
class StackNodeViewFixture : public viewcoretest::TestControl, public HB_StackNodeClient
{
  public:
    StackNodeViewFixture(HB_ViewMan* viewMan, const char* name) : TestControl(viewMan) { setName(name); }
    const char* getTypeName() const override { return "NodeView"; }
    void setRootNode(HB_ViewNode* root) override { roots.push_back(root); }
    void invalidate() override { ++redraws; }
    // Roots are kept in order of arrival, so a test can tell how often a tree was handed over as
    // well as which one.
    std::vector<HB_ViewNode*> roots;
    int redraws = 0;
};

// A graphic that draws nothing, for layers.
class StackControlPicture : public HB_Graphic
{
  public:
    StackControlPicture(HB_ViewMan* viewMan, const char* name) : HB_Graphic(viewMan, 0)
    {
        setName(name);
        setWidth(20.f);
        setHeight(20.f);
        setSelectionFlags(true, false, false);
    }
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float) override {}
};

struct StackControlRig
{
    StackControlRig()
    {
        // Root and control both start at the origin, so a mouse point reads the same in either.
        root = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 1000.f, 1000.f});
        viewMan.addTopControl(root, false);
        const HB_Rect bounds{0.f, 0.f, 200.f, 200.f};
        control = new HB_ViewGraphicControl(&viewMan, &bounds);
        root->addChildControl(control);
        control->setVisible(true);
    }
    // A stack of image layers with these bounds, every one selected, edited by the control.
    HB_View_StackGraphic* editStackOf(std::initializer_list<HB_Rect> layers)
    {
        // An empty list gives a stack with an empty workbench, which the menu tests use to see a
        // first layer appear.
        auto* stack = new HB_View_StackGraphic(&viewMan, 0);
        stack->setWorkbench(new HB_View_StackFolder());
        viewMan.addGraphic(stack);
        for (const HB_Rect& r : layers)
        {
            auto* image = new HB_View_StackImage();
            image->setBounds(r);
            stack->getWorkbench()->add(image);
            // Drags act on the selected layers, so the layers are selected before the control gets
            // the stack.
            image->setSelected(true);
            images.push_back(image);
        }
        control->setStack(stack);
        return stack;
    }
    void paint() { control->draw(&window, control->getBounds()); }
    void drag(vecT<float> from, vecT<float> to, uint32_t modifiers = 0)
    {
        // The modifiers go with the press only and the move is sent with none, so the control has
        // to settle the kind of drag at the press. No release is sent; the next drag simply starts
        // with a new press.
        control->mouseDown(&from, modifiers);
        control->mouseDrag(&to, 0);
    }
    void openContextMenu()
    {
        const vecT<float> p{100.f, 100.f};
        control->mouseDown(&p, HB_ViewControl::kModifierContext);
    }
    int countGraphics(const char* typeName)
    {
        int n = 0;
        // The list links tree nodes, so each is cast before it is asked for its type name; a node
        // that is no graphic is passed over.
        for (HB_Tree* node = viewMan.getGraphicList(); node; node = node->getNextSibling())
            if (auto* g = dynamic_cast<HB_Graphic*>(node); g && std::string(g->getTypeName()) == typeName) ++n;
        return n;
    }

    // Declared first, so it is destroyed after the members below it.
    HB_ViewMan viewMan;
    viewcoretest::TestControl* root;
    HB_ViewGraphicControl* control;
    std::vector<HB_View_StackImage*> images; // owned by the stack
    PixelTestContext window{400, 400};
};

bool stackRectIs(const HB_Rect& a, const HB_Rect& b)
{
    // Exact comparison is fine for the small whole numbers used here, which floats hold without
    // rounding.
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string stackControlOutput(HB_ViewGraphicControl& control)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    control.outputControl(file);
    control.outputProperties(file);
    // The buffer and its size are only set reliably once the stream is closed. The buffer then
    // belongs to the caller and is freed after the text is copied.
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

TEST(HB_ViewGraphicControl, ControlBarDragsMoveResizeAndSetTheValue)
{
    StackControlRig rig;
    rig.editStackOf({{0.f, 0.f, 15.f, 30.f}, {20.f, 20.f, 40.f, 40.f}});
    rig.paint(); // the control bar exists from the first draw on
    // The union of both layers: the second one reaches from 20 to 60 in each direction.
    EXPECT_TRUE(stackRectIs(rig.control->getSelectionBounds(), {0.f, 0.f, 60.f, 60.f}));

    // "w" dragged down 30: the narrowest (15) may only lose 5
    rig.drag({100.f, 20.f}, {100.f, 50.f});
    EXPECT_EQ(rig.control->getDragMode(), HB_ViewGraphicControl::k_GraphicControlDrag_ControlProperty);
    // The minimum width is 10. The first layer can give up 5 of its 15, and the second loses the
    // same 5, from 40 to 35, so their difference in width is kept.
    EXPECT_EQ(rig.images[0]->getBounds().w, 10.f);
    EXPECT_EQ(rig.images[1]->getBounds().w, 35.f);
    EXPECT_EQ(rig.images[1]->getBounds().x, 20.f); // not centred

    // "x" dragged up 4 moves right by 4
    rig.drag({20.f, 20.f}, {20.f, 16.f});
    EXPECT_EQ(rig.images[0]->getBounds().x, 4.f);

    // "value": up 3 raises it by 3, and it never leaves 0..100
    const std::pair<float, float> moves[] = {{17.f, 3.f}, {-500.f, 100.f}, {1000.f, 0.f}};
    // Each drag starts at y 20 and goes on from the value the one before left: 20 - 17 adds 3,
    // then 520 upwards stops at 100, then 980 downwards stops at 0.
    for (const auto& [toY, expected] : moves)
    {
        rig.drag({180.f, 20.f}, {180.f, toY});
        EXPECT_EQ(rig.control->getValue(), expected) << toY;
        rig.paint();
    }
}

TEST(HB_ViewGraphicControl, PlainDragsMoveAndOptionDragsResizeAboutTheCentre)
{
    StackControlRig rig;
    rig.editStackOf({{50.f, 50.f, 40.f, 40.f}});
    rig.paint();
    // Without a modifier the layer follows the mouse: 50 + 5 across and 50 - 3 down.
    rig.drag({100.f, 100.f}, {105.f, 97.f});
    EXPECT_TRUE(stackRectIs(rig.images[0]->getBounds(), {55.f, 47.f, 40.f, 40.f}));
    rig.drag({100.f, 100.f}, {104.f, 98.f}, HB_ViewControl::kModifierCoarse); // option: by (dx, -dy)
    // The move of (4, -2) adds 4 to the width and 2 to the height. The centre stays at (75, 67),
    // so x becomes 75 - 22 = 53 and y becomes 67 - 21 = 46.
    EXPECT_TRUE(stackRectIs(rig.images[0]->getBounds(), {53.f, 46.f, 44.f, 42.f}));
    // Dragging down shrinks. The 50 would take the 44 by 42 layer below zero, so both sides stop
    // at the minimum.
    rig.drag({100.f, 100.f}, {100.f, 150.f}, HB_ViewControl::kModifierCoarse | HB_ViewControl::kModifierFine);
    EXPECT_EQ(rig.images[0]->getBounds().w, 10.f); // uniform, and never below 10
    EXPECT_EQ(rig.images[0]->getBounds().h, 10.f);
}

TEST(HB_ViewGraphicControl, BlendModeTextsAndTheirScriptLine)
{
    struct Case
    {
        const char* text;
        int32_t mode;
        const char* written; // null: no line
    };
    // A mode can be given by name or by number, and a number that has a name is written as the
    // name. Unknown text becomes -1, which is written as a number like 99. Mode 0 gets no line.
    const Case cases[] = {
        {"Multiply", 2, "value='Multiply'"}, {"7", 7, "value='Colour Dodge'"}, {"Selected", 0, nullptr},
        {"bogus", -1, "value='-1'"},         {"99", 99, "value='99'"},
    };
    for (const Case& c : cases)
    {
        StackControlRig rig;
        rig.control->setProperty("blendMode", 0, c.text);
        EXPECT_EQ(rig.control->getBlendMode(), c.mode) << c.text;
        const std::string out = stackControlOutput(*rig.control);
        if (c.written)
            EXPECT_NE(out.find(std::string("name='blendMode' id='0' ") + c.written), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("blendMode"), std::string::npos) << out;
        if (!c.written) continue;
        // what is written reads back as the same mode
        std::string text = std::string(c.written).substr(7);
        // The substr above dropped the seven characters of "value='", which leaves the closing
        // quote to be removed here.
        text.pop_back();
        StackControlRig again;
        again.control->setProperty("blendMode", 0, text.c_str());
        EXPECT_EQ(again.control->getBlendMode(), c.mode) << text;
    }
}

TEST(HB_ViewGraphicControl, AddNewCreatesOnlyBlurAndHsvLayers)
{
    // The menu offers all ten entries, so choosing any of them succeeds, but only the first two
    // make a graphic and a layer.
    const char* entries[] = {"blur", "hsv", "gamma", "noise", "b+c", "turbulence", "gradient", "mask", "glow", "texture"};
    for (const char* entry : entries)
    {
        StackControlRig rig;
        HB_View_StackGraphic* stack = rig.editStackOf({});
        rig.openContextMenu();
        ASSERT_TRUE(nativemenurig::choose(rig.viewMan, entry, "Add New...")) << entry;
        const bool makes = std::string(entry) == "blur" || std::string(entry) == "hsv";
        // The type name of the new graphic equals the menu entry, so the entry serves as the name
        // to count.
        EXPECT_EQ(rig.countGraphics(entry), makes ? 1 : 0) << entry;
        HB_View_StackElement* layer = stack->getWorkbench()->firstChildElement();
        EXPECT_EQ(layer != nullptr, makes) << entry;
        if (layer)
        {
            EXPECT_TRUE(layer->isSelected());
        }
    }
}

TEST(HB_ViewGraphicControl, StacksAndFoldersAreMadeWithOrWithoutANodeView)
{
    {
        StackControlRig rig; // no node view: nothing to hand the tree to
        rig.openContextMenu();
        // Zero means the entry is not offered: without a stack there is nothing to put a folder
        // in.
        EXPECT_EQ(nativemenurig::findEntry(rig.viewMan, "New Folder"), 0);
        ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "New Stack"));
        ASSERT_NE(rig.control->getStack(), nullptr);
        EXPECT_EQ(rig.countGraphics("stack"), 1);
        rig.openContextMenu();
        ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "New Folder"));
        // The new folder is selected as soon as it is made.
        EXPECT_NE(rig.control->getStack()->getSelectedElement(), nullptr);
    }
    StackControlRig rig;
    auto* nodes = new StackNodeViewFixture(&rig.viewMan, "Tree");
    // The property below finds the node view by its name, so it has to be in the tree first.
    rig.root->addChildControl(nodes);
    rig.control->setProperty("clientNodeView", 1, "Tree");
    ASSERT_EQ(rig.control->getClientNodeView(), nodes);
    rig.openContextMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "New Stack"));
    ASSERT_EQ(nodes->roots.size(), 1u);
    // What is handed over is the workbench, the top folder of the stack, not the stack graphic.
    EXPECT_EQ(nodes->roots[0], rig.control->getStack()->getWorkbench());
    // Capturing starts after the stack was made, so the message looked for below stems from adding
    // the folder.
    LogCapture log;
    rig.openContextMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "New Folder"));
    EXPECT_GT(nodes->redraws, 0);
    EXPECT_TRUE(log.contains("HB_ViewGraphicControl::StackHasChanged()")); // the folder reports to the control
    EXPECT_NE(stackControlOutput(*rig.control).find("name='clientNodeView' id='1' value='Tree'"), std::string::npos);

    // choosing the stack again hands its tree over again
    rig.openContextMenu();
    // The empty submenu name picks the entry that switches to a stack; the same name under
    // "Stacks" would add it as a layer.
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, rig.control->getStack()->getName(), ""));
    EXPECT_EQ(nodes->roots.size(), 2u);
}

TEST(HB_ViewGraphicControl, NodeViewsAreAttachedByNameOrMenuAndForgottenWhenTheyGo)
{
    StackControlRig rig;
    auto* nodes = new StackNodeViewFixture(&rig.viewMan, "Tree");
    rig.root->addChildControl(nodes);
    // A name that matches no control attaches nothing, and no line is written for it either.
    rig.control->setProperty("clientNodeView", 1, "Missing");
    EXPECT_EQ(rig.control->getClientNodeView(), nullptr);
    EXPECT_EQ(stackControlOutput(*rig.control).find("clientNodeView"), std::string::npos);

    rig.control->performEditMenu({10.f, 10.f}, true);
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Tree", "Attach NodeView"));
    EXPECT_EQ(rig.control->getClientNodeView(), nodes);

    // Unlinked before it is deleted, so the tree is not left with a pointer to it.
    nodes->unlink();
    delete nodes;
    EXPECT_EQ(rig.control->getClientNodeView(), nullptr);
    rig.openContextMenu();
    // A new stack hands its tree to an attached node view, so a pointer kept to the deleted one
    // would be used here.
    EXPECT_TRUE(nativemenurig::choose(rig.viewMan, "New Stack")); // nothing left to reach
}

TEST(HB_ViewGraphicControl, AddedGraphicsBecomeSelectedLayersOrFillTheSlot)
{
    StackControlRig rig;
    auto* picture = new StackControlPicture(&rig.viewMan, "pic");
    rig.viewMan.addGraphic(picture);
    rig.openContextMenu();
    EXPECT_EQ(nativemenurig::findEntry(rig.viewMan, "pic"), 0); // "Add Graphic" needs a stack
    HB_View_StackGraphic* stack = rig.editStackOf({});
    rig.openContextMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "pic"));
    // The cast also checks the kind of layer: a graphic picked from the menu has to arrive as an
    // image layer.
    auto* layer = dynamic_cast<HB_View_StackImage*>(stack->getWorkbench()->firstChildElement());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getGraphic(), picture);
    EXPECT_TRUE(layer->isSelected());
    // The control is 200 wide and the picture 20, so (200 - 20) / 2 = 90 on both axes.
    EXPECT_TRUE(stackRectIs(layer->getBounds(), {90.f, 90.f, 20.f, 20.f})); // centred in the control
}

TEST(HB_ViewGraphicControl, AStackIsNeverALayerOfItself)
{
    StackControlRig rig;
    for (int i = 0; i < 2; ++i)
    {
        rig.openContextMenu();
        ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "New Stack"));
    }
    // Each new stack becomes the current one, so after two rounds the control edits "Stack 2".
    HB_View_StackGraphic* second = rig.control->getStack();
    ASSERT_STREQ(second->getName(), "Stack 2");
    rig.openContextMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Stack 1", "Stacks")); // another stack: a fine layer
    EXPECT_NE(second->getWorkbench()->firstChildElement(), nullptr);
    LogCapture log;
    rig.openContextMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Stack 2", "Stacks"));
    rig.openContextMenu();
    // This switches the control to Stack 1, which is still empty, while Stack 2 already holds
    // Stack 1 as a layer.
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Stack 1", ""));
    HB_View_StackGraphic* first = rig.control->getStack();
    rig.openContextMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Stack 2", "Stacks")); // it draws the first one
    // Adding Stack 2 here would close a ring, 1 drawing 2 and 2 drawing 1, and drawing would never
    // finish. The layer is refused before it is made, so the workbench stays empty.
    EXPECT_EQ(first->getWorkbench()->firstChildElement(), nullptr);
    EXPECT_TRUE(log.contains("refused: Stack 2 would draw the stack it is added to"));
    rig.paint(); // and painting ends
}
