#include "Graphics/HB_View_ShapeView.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_X11_Context.h"
#include "Graphics/HB_Shape.h"
#include "Support/NativeMenuRig.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_DirtyRegions.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A shape with four named parameters and three colour slots that notes what the lab asks of it.
class LabRecordingShape : public HB_Shape
{
  public:
    LabRecordingShape(HB_ViewMan* viewMan, const char* name, bool editable = true) : HB_Shape(viewMan, 0)
    {
        setName(name);
        setSelectionFlags(editable, false, false);
    }
    int getNumColours() override { return 3; }
    int getParameterCount() override { return 4; }
    const char* getParameterName(int i) override
    {
        static const char* const names[] = {"a", "b", "c", "d"};
        return i >= 0 && i < 4 ? names[i] : nullptr;
    }
    void adjustParameter(int i, float delta) override { adjusted.emplace_back(i, delta); }
    void draw(HB_Context*, const HB_Rect& rect, HB_Colour*, HB_Colour*, float value, float, float) override
    {
        drawn.push_back({rect, value, {getColour(0), getColour(1), getColour(2)}});
    }

    struct Draw
    {
        HB_Rect rect;
        float value;
        std::vector<HB_Colour*> colours;
    };
    std::vector<std::pair<int, float>> adjusted;
    std::vector<Draw> drawn;
};

// An inspector colour editor: notes each request the lab sends it.
class LabColourEditor : public viewcoretest::TestControl
{
  public:
    LabColourEditor(HB_ViewMan* viewMan, const char* name) : TestControl(viewMan) { setName(name); }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_View_ShapeView::kMessageColourRequest)
            requests.emplace_back(value, static_cast<HB_Colour*>(data));
        TestControl::receiveMessage(sender, message, value, data);
    }
    std::vector<std::pair<int, HB_Colour*>> requests;
};

struct ShapeLabRig
{
    explicit ShapeLabRig(HB_Rect bounds = {10.f, 20.f, 300.f, 100.f})
    {
        root = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 1000.f, 1000.f});
        viewMan.addTopControl(root, false);
        lab = new HB_View_ShapeView(&viewMan, &bounds);
        root->addChildControl(lab);
        lab->setVisible(true);
    }
    LabRecordingShape* addShape(const char* name, bool editable = true)
    {
        auto* shape = new LabRecordingShape(&viewMan, name, editable);
        viewMan.addGraphic(shape);
        return shape;
    }
    HB_Colour* addColour(const char* name, uint32_t rgba)
    {
        auto* colour = new HB_Colour(&viewMan, name, rgba);
        viewMan.addColour(colour);
        return colour;
    }
    void paint()
    {
        window.clear();
        lab->draw(&window, lab->getBounds());
    }

    HB_ViewMan viewMan;
    viewcoretest::TestControl* root; // owned by the view manager
    HB_View_ShapeView* lab;          // owned by root
    PixelTestContext window{1000, 1000};
};

bool sameShapeRect(const HB_Rect& a, const HB_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

} // namespace

TEST(HB_View_ShapeView, LayoutPlacesThreeSquarePreviewsAndTwoStrips)
{
    struct Case
    {
        HB_Rect bounds;
        HB_Rect left, centre, right, parameters, colours;
    };
    const Case cases[] = {
        {{10.f, 20.f, 300.f, 100.f},
         {10.f, 20.f, 60.f, 60.f},
         {130.f, 20.f, 60.f, 60.f},
         {250.f, 20.f, 60.f, 60.f},
         {10.f, 80.f, 300.f, 24.f},
         {10.f, 104.f, 300.f, 16.f}},
        {{0.f, 0.f, 600.f, 400.f},
         {0.f, 0.f, 196.f, 196.f},
         {202.f, 0.f, 196.f, 196.f},
         {404.f, 0.f, 196.f, 196.f},
         {0.f, 196.f, 600.f, 123.f},
         {0.f, 319.f, 600.f, 81.f}},
    };
    for (const Case& c : cases)
    {
        ShapeLabRig rig(c.bounds);
        EXPECT_TRUE(sameShapeRect(rig.lab->getLeftPreview(), c.left)) << c.bounds.w;
        EXPECT_TRUE(sameShapeRect(rig.lab->getCentrePreview(), c.centre)) << c.bounds.w;
        EXPECT_TRUE(sameShapeRect(rig.lab->getRightPreview(), c.right)) << c.bounds.w;
        EXPECT_TRUE(sameShapeRect(rig.lab->getParameterStrip(), c.parameters)) << c.bounds.w;
        EXPECT_TRUE(sameShapeRect(rig.lab->getColourStrip(), c.colours)) << c.bounds.w;
        ASSERT_NE(rig.lab->getOffscreen(), nullptr);
        EXPECT_EQ(rig.lab->getOffscreen()->getWidth(), static_cast<int>(c.bounds.w));
    }
}

TEST(HB_View_ShapeView, CellsAreFoundByColumnAndClampedAtTheRightEdge)
{
    const HB_Rect strip{10.f, 80.f, 300.f, 24.f};
    const std::pair<float, int> cases[] = {{10.f, 0}, {84.f, 0}, {85.f, 1}, {309.f, 3}, {310.f, 3}};
    for (const auto& [x, cell] : cases) EXPECT_EQ(HB_View_ShapeView::cellIndex(strip, 4, {x, 90.f}), cell) << x;
    EXPECT_EQ(HB_View_ShapeView::cellIndex(strip, 0, {100.f, 90.f}), -1);
    EXPECT_EQ(HB_View_ShapeView::cellIndex({0.f, 0.f, 0.f, 10.f}, 3, {0.f, 5.f}), 0); // no width: no division
}

TEST(HB_View_ShapeView, DraggingAndWheelingOverACellAdjustThatParameter)
{
    ShapeLabRig rig;
    LabRecordingShape* shape = rig.addShape("shape");
    rig.lab->selectShape(shape);
    const vecT<float> press{310.f, 90.f}; // the strip's right edge: the last cell
    EXPECT_TRUE(rig.lab->mouseDown(&press, 0));
    const vecT<float> up5{310.f, 85.f}, sideways{200.f, 85.f}, down2{200.f, 87.f};
    rig.lab->mouseDrag(&up5, 0);
    rig.lab->mouseDrag(&sideways, 0);
    rig.lab->mouseUp(&down2, 0);
    const vecT<float> overCell1{100.f, 90.f};
    rig.lab->mouseWheel(0, -3, 0, &overCell1, 0);
    EXPECT_EQ(shape->adjusted, (std::vector<std::pair<int, float>>{{3, 0.f}, {3, 5.f}, {3, -2.f}, {1, -3.f}}));

    // the wheel outside the strip changes nothing and does not go on to the parent
    const vecT<float> overPreview{40.f, 40.f};
    rig.lab->mouseWheel(0, 2, 0, &overPreview, 0);
    EXPECT_EQ(shape->adjusted.size(), 4u);
}

TEST(HB_View_ShapeView, StepsThroughEditableShapesByNameIgnoringCase)
{
    ShapeLabRig rig;
    LabRecordingShape* beta = rig.addShape("beta");
    LabRecordingShape* alpha = rig.addShape("Alpha");
    rig.addShape("hidden", false); // not selectable: not the skin's
    LabRecordingShape* gamma = rig.addShape("gamma");
    const float next = 1.f, release = 0.f;

    rig.lab->selectShape(alpha);
    rig.lab->listenerValueChanged(HB_View_ShapeView::kListenNextGraphic, &next, nullptr);
    EXPECT_EQ(rig.lab->getShape(), beta);
    rig.lab->listenerValueChanged(HB_View_ShapeView::kListenNextGraphic, &release, nullptr);
    EXPECT_EQ(rig.lab->getShape(), beta);
    rig.lab->selectShape(gamma);
    rig.lab->listenerValueChanged(HB_View_ShapeView::kListenNextGraphic, &next, nullptr);
    EXPECT_EQ(rig.lab->getShape(), alpha);
    rig.lab->listenerValueChanged(HB_View_ShapeView::kListenPrevGraphic, &next, nullptr);
    EXPECT_EQ(rig.lab->getShape(), gamma);
    EXPECT_EQ(rig.viewMan.getEditState().getLastShapeLabShape(), gamma);
}

TEST(HB_View_ShapeView, EqualNamesAreAllReachedAndNoShapesShowTheEmptyLab)
{
    {
        ShapeLabRig rig;
        LabRecordingShape* first = rig.addShape("twin");
        LabRecordingShape* second = rig.addShape("TWIN");
        rig.lab->showNextShape();
        EXPECT_EQ(rig.lab->getShape(), first);
        rig.lab->showNextShape();
        EXPECT_EQ(rig.lab->getShape(), second);
        rig.lab->showNextShape();
        EXPECT_EQ(rig.lab->getShape(), first);
    }
    ShapeLabRig rig;
    rig.lab->showNextShape();
    EXPECT_EQ(rig.lab->getShape(), nullptr);
    rig.paint();

    // the lab shows the sentence and nothing else
    HB_X11_Context expected(300, 100);
    expected.setFontSize(24.f);
    expected.setRGBA32(0xFFFFFF40u);
    expected.drawTextNative("no shape selected", {0.f, 0.f, 300.f, 100.f}, 1, 1);
    int differing = 0, covered = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
        {
            const uint32_t want = expected.getPixels()[y * 300 + x];
            Pixel got = rig.window.pixel(x + 10, y + 20);
            uint32_t word = 0;
            std::memcpy(&word, got.data(), 4);
            differing += word != want;
            covered += want != 0;
        }
    EXPECT_GT(covered, 0);
    EXPECT_EQ(differing, 0);
}

TEST(HB_View_ShapeView, PreviewsDrawTheShapeAtZeroTheValueAndOne)
{
    ShapeLabRig rig;
    LabRecordingShape* shape = rig.addShape("shape");
    rig.lab->selectShape(shape);
    const float value = 0.3f, half = 0.5f;
    rig.lab->listenerValueChanged(HB_View_ShapeView::kListenValue, &value, nullptr);
    rig.lab->listenerValueChanged(HB_View_ShapeView::kListenPreviewWidth, &half, nullptr);
    EXPECT_EQ(shape->getWidth(), 36.f);
    rig.paint();
    ASSERT_EQ(shape->drawn.size(), 3u);
    EXPECT_EQ(shape->drawn[0].value, 0.f);
    EXPECT_EQ(shape->drawn[1].value, 1.f);
    EXPECT_EQ(shape->drawn[2].value, 0.3f);
    // the width input insets the centre by 12 each side; the height input (0) to a fifth
    EXPECT_TRUE(sameShapeRect(shape->drawn[2].rect, {142.f, 44.f, 36.f, 12.f}));

    // inputs that are not numbers leave the shape's size alone
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rig.lab->listenerValueChanged(HB_View_ShapeView::kListenPreviewWidth, &nan, nullptr);
    EXPECT_EQ(shape->getWidth(), 36.f);
}

TEST(HB_View_ShapeView, HoveringAColourCellHighlightsItsSlotsForOnePaint)
{
    ShapeLabRig rig;
    HB_Colour* invisible = rig.addColour("invisible", 0x00000000u);
    HB_Colour* transWhite = rig.addColour("trans white", 0xFFFFFF80u);
    HB_Colour* red = rig.addColour("red", 0xFF0000FFu);
    HB_Colour* blue = rig.addColour("blue", 0x0000FFFFu);
    LabRecordingShape* shape = rig.addShape("shape");
    shape->setColour(0, red);
    shape->setColour(2, blue);
    rig.lab->selectShape(shape);
    EXPECT_TRUE(rig.lab->mouseEnter({0.f, 0.f}, {160.f, 110.f})); // colour cell 1 of 3
    EXPECT_EQ(rig.lab->getHoveredColour(), 1);
    bool asked = false;
    for (int k = 0; k < HB_DirtyRegions::kNumSlots; ++k)
        asked |= rig.viewMan.getDirtyRegions().takeSlot(k).w > 0.f;
    EXPECT_TRUE(asked); // the new hover asks for a paint
    rig.paint();
    for (int k = 0; k < HB_DirtyRegions::kNumSlots; ++k) // the paint's own slot changes ask for none
        EXPECT_EQ(rig.viewMan.getDirtyRegions().getSlot(k).w, 0.f) << k;
    ASSERT_FALSE(shape->drawn.empty());
    for (const auto& d : shape->drawn)
        EXPECT_EQ(d.colours, (std::vector<HB_Colour*>{invisible, transWhite, invisible}));
    EXPECT_EQ(shape->getColour(0), red);
    EXPECT_EQ(shape->getColour(1), nullptr);
    EXPECT_EQ(shape->getColour(2), blue);
    rig.lab->mouseExit({}, {});
    EXPECT_EQ(rig.lab->getHoveredColour(), -1);
}

TEST(HB_View_ShapeView, ColourEditorsFollowTheShapeAndAssignItsSlots)
{
    ShapeLabRig rig;
    auto* editor1 = new LabColourEditor(&rig.viewMan, "*i*Col_Co1");
    auto* editor4 = new LabColourEditor(&rig.viewMan, "*i*Col_Co4");
    rig.root->addChildControl(editor1);
    rig.root->addChildControl(editor4);
    HB_Colour* green = rig.addColour("green", 0x00FF00FFu);
    LabRecordingShape* shape = rig.addShape("shape");
    shape->setColour(0, green);
    LogCapture log;
    rig.lab->selectShape(shape);
    EXPECT_EQ(editor1->requests, (std::vector<std::pair<int, HB_Colour*>>{{0, green}}));
    EXPECT_EQ(editor4->requests, (std::vector<std::pair<int, HB_Colour*>>{{3, nullptr}})); // past the slots
    EXPECT_TRUE(log.contains("no colour view *i*Col_Co2"));

    rig.lab->receiveMessage(editor1, HB_View_ShapeView::kMessageColourAssigned, 2, green);
    EXPECT_EQ(shape->getColour(2), green);
    rig.lab->receiveMessage(editor1, HB_View_ShapeView::kMessageColourAssigned, 3, green); // no such slot
    EXPECT_EQ(shape->getColour(2), green);
}

TEST(HB_View_ShapeView, TheColourMenuAssignsSkinColoursToTheClickedSlot)
{
    ShapeLabRig rig;
    HB_Colour* red = rig.addColour("red", 0xFF0000FFu);
    rig.addColour("defaultText", 0xFFFFFFFFu);
    LabRecordingShape* shape = rig.addShape("shape");
    rig.lab->selectShape(shape);
    const vecT<float> onCell2{260.f, 110.f};
    EXPECT_FALSE(rig.lab->mouseDown(&onCell2, 0));
    EXPECT_NE(nativemenurig::findEntry(rig.viewMan, "defaultText", "Default"), 0);
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "red"));
    EXPECT_EQ(shape->getColour(2), red);
    EXPECT_EQ(rig.viewMan.getEditState().getRecentColour(), red);

    rig.lab->mouseDown(&onCell2, 0);
    EXPECT_NE(nativemenurig::findEntry(rig.viewMan, "red"), 0); // the recent colour heads the menu too
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "None"));
    EXPECT_EQ(shape->getColour(2), nullptr);
}

TEST(HB_View_ShapeView, TheLabMenuCreatesShowsAndSetsOptions)
{
    ShapeLabRig rig;
    LabRecordingShape* known = rig.addShape("known");
    known->setPathIndex(3);
    const vecT<float> onPreview{40.f, 40.f};
    rig.lab->mouseDown(&onPreview, 0);
    EXPECT_EQ(nativemenurig::itemsOf(rig.viewMan, "Create new"),
              (std::vector<std::string>{"Circ Shape", "Ticks", "Rot Triangle", "Star Shape", "Rounded Rect",
                                        "Cell Shape", "Captioned Rect", "Hexrect", "HB_MiterTest", "HB_RingTest"}));
    EXPECT_EQ(nativemenurig::itemsOf(rig.viewMan, "Panes"), (std::vector<std::string>{"known"}));
    EXPECT_EQ(nativemenurig::findEntry(rig.viewMan, "Duplicate"), 0); // only with a shape shown
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Star Shape", "Create new"));
    HB_Shape* made = rig.lab->getShape();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, known);
    EXPECT_EQ(made->getPathIndex(), 1);
    EXPECT_TRUE(made->getSelectionFlag());
    EXPECT_TRUE(made->isOutputEnabled());
    EXPECT_EQ(rig.viewMan.getGraphic(made->getName()), made);

    rig.lab->mouseDown(&onPreview, 0);
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "known", "Panes"));
    EXPECT_EQ(rig.lab->getShape(), known);

    // each tolerance item paints with its tolerance
    const std::pair<const char*, float> tolerances[] = {
        {"Off", 0.f}, {"1/16th pixel", 0.0625f}, {"1/8th pixel", 0.125f}, {"1/4th pixel", 0.25f}, {"1/2th pixel", 0.5f}};
    for (const auto& [title, tolerance] : tolerances)
    {
        rig.lab->mouseDown(&onPreview, 0);
        ASSERT_TRUE(nativemenurig::choose(rig.viewMan, title, "Optimize Tolerance"));
        rig.paint();
        EXPECT_EQ(rig.lab->getOffscreen()->getSimplifyTolerance(), tolerance) << title;
    }
}

TEST(HB_View_ShapeView, SupersizeTwiceRestoresTheParentsSize)
{
    ShapeLabRig rig;
    auto* frame = new viewcoretest::TestControl(&rig.viewMan, {0.f, 0.f, 400.f, 200.f});
    rig.root->addChildControl(frame);
    const HB_Rect bounds{0.f, 0.f, 300.f, 100.f};
    auto* lab = new HB_View_ShapeView(&rig.viewMan, &bounds);
    frame->addChildControl(lab);
    const vecT<float> onPreview{30.f, 30.f};
    lab->mouseDown(&onPreview, 0);
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Supersize"));
    EXPECT_TRUE(lab->isSupersized());
    EXPECT_EQ(frame->getBounds().w, 800.f);
    EXPECT_EQ(lab->getLeftPreview().w, 160.f); // the previews follow the doubled lab (600 by 200)
    lab->mouseDown(&onPreview, 0);
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Supersize"));
    EXPECT_FALSE(lab->isSupersized());
    EXPECT_TRUE(sameShapeRect(frame->getBounds(), {0.f, 0.f, 400.f, 200.f}));
}

TEST(HB_View_ShapeView, BoundsOutsideTheUsualSizesStaySafe)
{
    {
        ShapeLabRig rig({0.f, 0.f, 1.0e9f, 50.f});
        ASSERT_NE(rig.lab->getOffscreen(), nullptr);
        EXPECT_EQ(rig.lab->getOffscreen()->getWidth(), HB_ViewMan::kMaxOffscreenSide);
    }
    ShapeLabRig rig({5.f, 5.f, 6.f, 6.f}); // the smallest control: no room for previews
    EXPECT_EQ(rig.lab->getCentrePreview().w, 0.f);
    LabRecordingShape* shape = rig.addShape("shape");
    rig.lab->selectShape(shape);
    rig.paint();
    EXPECT_EQ(shape->drawn.size(), 3u);
    const vecT<float> inStrip{8.f, 8.f};
    rig.lab->mouseDown(&inStrip, 0);
    expectPremultiplied(rig.window);
}
