/*
 * Drives the composite view through its input calls (wheel, drag, keys, listener ports, context
 * menu) and checks what it shows, draws and samples. Each test builds a CompositeViewRig, which
 * places the view under a root control. Painting fills the view's offscreen buffer and sampling
 * reads from it, so a test that samples has to paint first. Menu entries are chosen by title after
 * openMenu has built the menu. InspectedGraphic and AdjustmentSliderFixture stand at the two ends
 * and record what the view sends them.
 */
#include "Scripts/HB_CompositeView.h"

#include "Drawing/HB_Graphic.h"
#include "Graphics/HB_View_SVG.h"
#include "Support/NativeMenuRig.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A listed graphic that notes where it is drawn.
class InspectedGraphic : public HB_Graphic
{
  public:
    // listed becomes the first selection flag, and stepping passes over a graphic that has it off.
    // The zoom test's expected rectangle follows from the 20 by 10 size.
    InspectedGraphic(HB_ViewMan* viewMan, const char* name, bool listed = true) : HB_Graphic(viewMan, 0)
    {
        setName(name);
        setWidth(20.f);
        setHeight(10.f);
        setSelectionFlags(listed, false, false);
    }
    void draw(HB_Context*, const HB_Rect& rect, HB_Colour*, HB_Colour*, float value, float, float) override
    {
        drawnAt.push_back(rect);
        drawnValue = value;
    }
    // Builds nothing and only counts, so a test can tell how many rebuilds an edit caused.
    bool rebuildImage(bool) override
    {
        ++rebuilds;
        return true;
    }
    std::vector<HB_Rect> drawnAt;
    float drawnValue = -1.f;
    int rebuilds = 0;
};

// The slider's part: a control on an adjustment port that takes its range.
class AdjustmentSliderFixture : public viewcoretest::TestControl, public HB_AdjustmentRangeTarget
{
  public:
    using TestControl::TestControl;
    void setValueRange(float minimum, float maximum, float defaultValue, float step) override
    {
        range = {minimum, maximum, defaultValue, step};
    }
    void setParameterValue(int i, const void* value) override
    {
        // The untyped pointer is taken to be a float, so this fixture fits only ports that carry
        // floats.
        shown.emplace_back(i, *static_cast<const float*>(value));
    }
    std::vector<float> range;
    std::vector<std::pair<int, float>> shown;
};

struct CompositeViewRig
{
    CompositeViewRig()
    {
        root = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 1000.f, 1000.f});
        viewMan.addTopControl(root, false);
        // The offset of 10, 20 keeps window and view coordinates apart, so mixing them up shows:
        // window point 15, 25 is view point 5, 5.
        const HB_Rect bounds{10.f, 20.f, 128.f, 128.f};
        view = new HB_CompositeView(&viewMan, &bounds);
        root->addChildControl(view);
        view->setVisible(true);
    }
    InspectedGraphic* add(const char* name, bool listed = true)
    {
        auto* g = new InspectedGraphic(&viewMan, name, listed);
        viewMan.addGraphic(g);
        return g;
    }
    void paint() { view->draw(&window, view->getBounds()); }
    // One premultiplied pixel of the view's buffer, in buffer pixels.
    void setBufferPixel(int x, int y, uint32_t bytesRGBA)
    {
        // Splitting from the top byte down puts 0xFF0000FF into memory as R, G, B, A on any
        // machine; copying the integer itself would depend on its byte order.
        const uint8_t bytes[4] = {uint8_t(bytesRGBA >> 24), uint8_t(bytesRGBA >> 16), uint8_t(bytesRGBA >> 8),
                                  uint8_t(bytesRGBA)};
        // The buffer is used without a null check, so paint() must have run before. Rows are a
        // stride apart, which need not equal the width.
        HB_Context* buffer = view->getOffscreen();
        std::memcpy(&buffer->getPixels()[y * buffer->getStride() + x], bytes, 4);
    }
    void openMenu()
    {
        const vecT<float> p{50.f, 50.f};
        view->mouseDown(&p, HB_ViewControl::kModifierContext);
    }

    HB_ViewMan viewMan;
    viewcoretest::TestControl* root;
    HB_CompositeView* view;
    PixelTestContext window{400, 400};
};

} // namespace

TEST(HB_CompositeView, ZoomStepsScaleTheGraphicAndItsPercentText)
{
    CompositeViewRig rig;
    InspectedGraphic* g = rig.add("g");
    rig.view->showGraphic(g);
    struct Case
    {
        uint32_t modifiers;
        int steps;
        float zoom;
        const char* text;
    };
    // The cases run on one view, so each zoom starts from the one before. A plain step adds 1;
    // with the three modifiers, in the order listed, it adds 0.1, 0.01 and 0.001, so -4 + 5 * 0.1
    // = -3.5. The percentage is 2 to the power of zoom / 4, rounded: 2^(-3.5 / 4) = 0.545 gives 55
    // %.
    const Case cases[] = {
        {0, 4, 4.f, "200 %"},
        {0, -8, -4.f, "50 %"},
        {HB_ViewControl::kModifierFine, 5, -3.5f, "55 %"},
        {HB_ViewControl::kModifierCoarse, 50, -3.f, "59 %"},
        {HB_ViewControl::kModifierCommand, 1000, -2.f, "71 %"},
        {0, 100, 10.f, "566 %"}, // the largest zoom
    };
    for (const Case& c : cases)
    {
        rig.view->mouseWheel(0, c.steps, c.modifiers, nullptr, 0);
        EXPECT_NEAR(rig.view->getZoom(), c.zoom, 1e-3f) << c.steps;
        EXPECT_EQ(rig.view->getZoomText(), c.text) << c.steps;
    }
    // Takes the zoom back from 10 to 0, so the four steps that follow give 200 % again.
    rig.view->doubleClick(nullptr, 0);
    rig.view->mouseWheel(0, 4, 0, nullptr, 0);
    rig.paint();
    ASSERT_FALSE(g->drawnAt.empty());
    const HB_Rect at = g->drawnAt.back();
    EXPECT_NEAR(at.w, 40.f, 1e-3f); // twice its size, centred in the view's buffer
    EXPECT_NEAR(at.h, 20.f, 1e-3f);
    // Buffer coordinates, without the view's own offset: (128 - 40) / 2 = 44 across and (128 - 20)
    // / 2 = 54 down.
    EXPECT_NEAR(at.x, 44.f, 1e-3f);
    EXPECT_NEAR(at.y, 54.f, 1e-3f);
}

TEST(HB_CompositeView, DragsPanAndADoubleClickResets)
{
    CompositeViewRig rig;
    const vecT<float> a{30.f, 30.f}, b{40.f, 25.f};
    EXPECT_TRUE(rig.view->mouseDown(&a, 0));
    rig.view->mouseDrag(&b, 0);
    // The pan is the pointer's way from press to drag: 40 - 30 = 10 and 25 - 30 = -5.
    EXPECT_EQ(rig.view->getPan().x, 10.f);
    EXPECT_EQ(rig.view->getPan().y, -5.f);
    EXPECT_TRUE(rig.view->handleKeyEvent('+', 0));
    // The index starts at -1, which means the whole graphic, so one + gives 0, the first shape. It
    // moves even though no graphic is shown here. Going down it stops at -1, however often minus
    // is pressed.
    EXPECT_EQ(rig.view->getPathToDraw(), 0);
    for (int i = 0; i < 3; ++i) rig.view->handleKeyEvent('-', 0);
    EXPECT_EQ(rig.view->getPathToDraw(), -1);
    EXPECT_FALSE(rig.view->handleKeyEvent('x', 0));
    // Moves the index off -1 again; otherwise the last check would hold even if the double click
    // did not reset it.
    rig.view->handleKeyEvent('+', 0);
    rig.view->doubleClick(&a, 0);
    EXPECT_EQ(rig.view->getPan().x, 0.f);
    EXPECT_EQ(rig.view->getPathToDraw(), -1);
}

TEST(HB_CompositeView, SteppingWrapsThroughListedGraphicsByName)
{
    CompositeViewRig rig;
    // A button reports both its press and its release. Only the press may step, or one click would
    // move on by two graphics.
    const float press = 1.f, release = 0.f;
    rig.view->listenerValueChanged(HB_CompositeView::kListenNextGraphic, &press, nullptr);
    EXPECT_EQ(rig.view->getEditGraphic(), nullptr); // none: nothing changes
    InspectedGraphic* b = rig.add("b");
    rig.view->showNextGraphic();
    EXPECT_EQ(rig.view->getEditGraphic(), b);
    rig.view->showNextGraphic();
    EXPECT_EQ(rig.view->getEditGraphic(), b); // one graphic: it stays
    // Added after b, yet stepped through before it: the order is A, b, c by name, not by creation.
    // The hidden graphic between them is never reached.
    InspectedGraphic* a = rig.add("A");
    rig.add("hidden", false);
    InspectedGraphic* c = rig.add("c");
    rig.view->showGraphic(a);
    rig.view->listenerValueChanged(HB_CompositeView::kListenNextGraphic, &release, nullptr);
    EXPECT_EQ(rig.view->getEditGraphic(), a);
    rig.view->listenerValueChanged(HB_CompositeView::kListenNextGraphic, &press, nullptr);
    EXPECT_EQ(rig.view->getEditGraphic(), b);
    // Code 29 steps forward, here from b to c. Code 28 further down steps back, and from the first
    // graphic it wraps to the last.
    rig.view->handleKeyEvent(29, 0);
    EXPECT_EQ(rig.view->getEditGraphic(), c);
    rig.view->showNextGraphic();
    EXPECT_EQ(rig.view->getEditGraphic(), a);
    rig.view->handleKeyEvent(28, 0);
    EXPECT_EQ(rig.view->getEditGraphic(), c);
    // Stepping also updates the recent graphic in the view manager's edit state, as choosing from
    // the menu does.
    EXPECT_EQ(rig.viewMan.getEditState().getRecentGraphic(), c);
}

TEST(HB_CompositeView, SamplingAveragesTheSpotUnderThePointer)
{
    struct Case
    {
        float guiScale;
        int32_t size;
        const char* text;
    };
    // Buffer pixels around the point's pixel P: P opaque red, its four neighbours opaque black,
    // the diagonals opaque green (outside a 3-pixel spot), and blue where the view unit would
    // wrongly be read as a buffer pixel.
    const Case cases[] = {{1.f, 1, "FF0000FF"}, {1.f, 3, "330000FF"}, {2.f, 1, "FF0000FF"}, {2.f, 3, "330000FF"}};
    for (const Case& c : cases)
    {
        CompositeViewRig rig;
        // Set before the first paint, which sizes the buffer: at scale 2 it is 256 pixels wide.
        rig.viewMan.setGUIScale(c.guiScale);
        rig.view->showGraphic(rig.add("g"));
        rig.paint();
        ASSERT_NE(rig.view->getOffscreen(), nullptr);
        ASSERT_EQ(rig.view->getOffscreen()->getWidth(), static_cast<int>(128 * c.guiScale));
        // The same spot in buffer pixels: view point 20, 30 is pixel 40, 60 at scale 2.
        const int px = static_cast<int>(20 * c.guiScale), py = static_cast<int>(30 * c.guiScale);
        // Has to come before the red pixel. At scale 1 both calls hit the same pixel, and the red
        // must win there.
        rig.setBufferPixel(20, 30, 0x0000FFFFu);
        rig.setBufferPixel(px, py, 0xFF0000FFu);
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) rig.setBufferPixel(px + dx, py + dy, 0x000000FFu);
        for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, 1}, {1, -1}, {-1, 1}})
            rig.setBufferPixel(px + dx, py + dy, 0x00FF00FFu);
        rig.openMenu();
        char title[16];
        std::snprintf(title, sizeof title, "%d Pixels", c.size);
        ASSERT_TRUE(nativemenurig::choose(rig.viewMan, title, "Sample Size"));
        // Entering the view is enough to take a sample. The point is in window coordinates, hence
        // the view's origin of 10, 20 added to 20, 30.
        EXPECT_TRUE(rig.view->mouseEnter({}, {10.f + 20.f, 20.f + 30.f}));
        // A 3-pixel spot averages five pixels, one red and four black: 255 / 5 = 51, which is 33
        // in hex, while alpha stays at 255. A green part other than 00 would mean that the corners
        // were counted.
        EXPECT_STREQ(rig.view->getSampleText(), c.text) << c.guiScale << " " << c.size;
    }
    CompositeViewRig rig;
    rig.view->showGraphic(rig.add("g"));
    rig.paint();
    // The graphic is centred and does not reach this corner, so the buffer is clear there. Alpha 0
    // gives an empty text, not 00000000.
    rig.view->sampleColour({15.f, 25.f}); // a transparent spot
    EXPECT_STREQ(rig.view->getSampleText(), "");
    rig.setBufferPixel(5, 5, 0x80000080u); // half-transparent red: shown as its premultiplied bytes
    rig.view->sampleColour({15.f, 25.f});
    EXPECT_STREQ(rig.view->getSampleText(), "80000080");
    rig.view->mouseExit({}, {});
    EXPECT_STREQ(rig.view->getSampleText(), "");
    // A float this large does not fit an int, and converting it would be undefined behaviour, so
    // the range has to be tested before any cast to a pixel index.
    rig.view->sampleColour({-1.0e30f, 25.f}); // far outside: nothing read
    EXPECT_STREQ(rig.view->getSampleText(), "");
}

TEST(HB_CompositeView, SampleHexCopiesOnlyAText)
{
    CompositeViewRig rig;
    rig.view->showGraphic(rig.add("g"));
    rig.paint();
    rig.openMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Sample Hex"));
    EXPECT_EQ(rig.viewMan.getClipboard().getNumItems(), 0u); // empty sample: clipboard untouched
    rig.setBufferPixel(5, 5, 0x102030FFu);
    rig.view->sampleColour({15.f, 25.f});
    // Held as a copy, so the comparison at the end does not depend on the view keeping its sample
    // while the menu is open.
    const std::string sampled = rig.view->getSampleText();
    ASSERT_FALSE(sampled.empty());
    rig.openMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Sample Hex"));
    EXPECT_EQ(rig.viewMan.getClipboard().getText(HB_Clipboard::kText).value_or(""), sampled);
}

TEST(HB_CompositeView, AdjustmentsAreEditedCopiedPastedAndReset)
{
    CompositeViewRig rig;
    InspectedGraphic* base = rig.add("base");
    auto* linked = new InspectedGraphic(&rig.viewMan, "linked");
    base->add(linked); // adjustments add up the chain
    InspectedGraphic* other = rig.add("other");
    AdjustmentSliderFixture slider(&rig.viewMan);
    HB_ViewControl::ListenLink link{&viewcoretest::kTestPorts[0], &slider};
    rig.view->setListenPortLink(HB_CompositeView::kListenFirstAdjustment, &link);

    base->setOwnAdjustment(HB_Graphic::kExposure, 1.f);
    rig.view->showGraphic(linked);
    EXPECT_EQ(slider.range, (std::vector<float>{-12.f, 12.f, 0.f, 0.01f}));
    // The slider is sent the sum along the chain, 1 from base and 0 from linked, not the graphic's
    // own value.
    EXPECT_EQ(slider.shown.back(), (std::pair<int, float>{0, 1.f}));
    const float two = 2.f;
    // An edit is stored as the shown graphic's own value, so linked holds 2 and reads 2 + 1 = 3
    // with its base.
    rig.view->listenerValueChanged(HB_CompositeView::kListenFirstAdjustment, &two, nullptr);
    EXPECT_EQ(linked->getAdjustment(HB_Graphic::kExposure), 3.f);
    // The count runs from the start of the test, so exactly 1 also means that merely showing the
    // graphic rebuilt nothing.
    EXPECT_EQ(linked->rebuilds, 1);

    rig.openMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Copy Adjustments"));
    rig.view->showGraphic(other);
    rig.openMenu();
    // This graphic has no adjustments yet: the copy entry is still listed, but disabled. Pasting
    // works, as the copied values outlast the change of graphic.
    EXPECT_TRUE(rig.viewMan.getNativeMenuEntry(nativemenurig::findEntry(rig.viewMan, "Copy Adjustments"))->flags &
                kNativeMenuDisabled);
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Paste Adjustments"));
    EXPECT_EQ(other->getAdjustment(HB_Graphic::kExposure), 3.f); // the summed value, stored as its own
    EXPECT_EQ(slider.shown.back(), (std::pair<int, float>{0, 3.f}));

    rig.view->showGraphic(linked);
    rig.openMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "Reset Adjustments"));
    EXPECT_EQ(linked->getAdjustment(HB_Graphic::kExposure), 1.f); // the base keeps its own
    // Takes the link off while link and slider still exist. Locals are destroyed in reverse order,
    // so the rig and its view outlive both.
    rig.view->setListenPortLink(HB_CompositeView::kListenFirstAdjustment, nullptr);
}

TEST(HB_CompositeView, TheMenuShowsGraphicsAndTheRecentOne)
{
    CompositeViewRig rig;
    rig.openMenu();
    // findEntry answers 0 when the menu has no such title.
    EXPECT_EQ(nativemenurig::findEntry(rig.viewMan, "Sample Hex"), 0); // only with a graphic shown
    InspectedGraphic* g = rig.add("pick");
    // Opened anew because the graphic was added after the first menu had been built.
    rig.openMenu();
    ASSERT_TRUE(nativemenurig::choose(rig.viewMan, "pick"));
    EXPECT_EQ(rig.view->getEditGraphic(), g);
    EXPECT_EQ(rig.viewMan.getEditState().getRecentGraphic(), g);
}

TEST(HB_CompositeView, PlusAndMinusDrawOneShapeOfAnSvgGraphic)
{
    CompositeViewRig rig;
    HB_View_SVG svg("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                    "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/>"
                    "<rect x='10' y='0' width='10' height='10' fill='#0000ff'/></svg>");
    rig.view->showGraphic(&svg);
    // the graphic lands centred: buffer (54, 59), window (64, 79)
    using Rgb = std::array<uint8_t, 3>;
    const auto rgb = [](Pixel p) { return Rgb{p[0], p[1], p[2]}; };
    const auto shown = [&rig, &rgb]
    {
        // Cleared before each paint, so a shape left over from the step before cannot pass for a
        // freshly drawn one.
        rig.window.clear();
        rig.paint();
        // Both points lie in the middle of a shape: 64 + 5 = 69 and 64 + 15 = 79 across, 79 + 5 =
        // 84 down.
        return std::pair{rgb(rig.window.pixel(69, 84)), rgb(rig.window.pixel(79, 84))};
    };
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, ground{0, 0, 0};
    EXPECT_EQ(shown(), (std::pair{red, blue}));
    rig.view->handleKeyEvent('+', 0); // the first shape alone
    EXPECT_EQ(shown(), (std::pair{red, ground}));
    rig.view->handleKeyEvent('+', 0);
    EXPECT_EQ(shown(), (std::pair{ground, blue}));
    PixelTestContext elsewhere(20, 10); // drawn anywhere else, the document is whole again
    // The view still has the second shape selected at this point. Red in the left half shows that
    // the choice belongs to the view's drawing and does not stay behind in the graphic.
    svg.drawDefault(&elsewhere, {0.f, 0.f, 20.f, 10.f}, 0.f);
    EXPECT_EQ(rgb(elsewhere.pixel(15, 5)), blue);
    EXPECT_EQ(rgb(elsewhere.pixel(5, 5)), red);
    // svg was declared after rig and is destroyed before it, so the view has to let go of it here.
    rig.view->showGraphic(nullptr);
}
