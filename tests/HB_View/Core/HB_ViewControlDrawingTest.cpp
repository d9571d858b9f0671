/*
 * Draws controls into a context that records calls, and checks the lock overlay, the edit frame,
 * the walk over a dirty rectangle and the clipping of redraws. DrawRig joins a parameter table, a
 * view manager and a 64 by 64 root control; a test hangs its own controls below the root, sets
 * their flags and calls the drawing or redraw methods. Results are read from the context's lists
 * or from counters and bounds, not from pixels.
 */
#include "Core/HB_ViewControl.h"

#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/HB_ViewMan.h"

#include <gtest/gtest.h>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// Records what the markers ask of the context.
class RecordingContext : public PixelTestContext
{
  public:
    RecordingContext() : PixelTestContext(64, 64) {}
    // The colour is kept as state, so that drawText() and strokeRect() can store the one in force
    // at that moment. Passing it on keeps the base context in step.
    void setRGBA32(uint32_t word) override
    {
        colour = word;
        PixelTestContext::setRGBA32(word);
    }
    void setFontSize(float size) override { fontSize = size; }
    void drawText(const char* text, const HB_Rect&, int, int) override
    {
        texts.push_back({text, colour, fontSize});
    }
    void strokeRect(const HB_Rect& r, float width) override { frames.push_back({r, colour, width}); }
    void fillRect(const HB_Rect& r) override { fills.push_back(r); }

    struct Text
    {
        std::string text;
        uint32_t colour;
        float size;
    };
    struct Frame
    {
        HB_Rect rect;
        uint32_t colour;
        float width;
    };
    uint32_t colour = 0;
    float fontSize = 0.f;
    std::vector<Text> texts;
    std::vector<Frame> frames;
    std::vector<HB_Rect> fills;
};

class DrawCountingControl : public TestControl
{
  public:
    using TestControl::TestControl;
    void draw(HB_Context*, const HB_Rect&) override { ++drawn; }
    void setPageContainer() { mIsPageContainer = true; }
    int drawn = 0;
};

// Members are destroyed in reverse order, so viewMan goes before the bridge it points to. Keep
// bridge declared first.
struct DrawRig
{
    DrawRig()
    {
        cut = bridge.add(floatParameter("Cut", 0.f, 10.f), 1, 1.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        root = new DrawCountingControl(viewMan.get(), {0.f, 0.f, 64.f, 64.f});
        viewMan->addTopControl(root, false);
    }
    TableBridge bridge;
    int32_t cut;
    std::unique_ptr<HB_ViewMan> viewMan;
    DrawCountingControl* root; // owned by the view manager
    RecordingContext context;
};

TEST(HB_ViewControlDrawing, ALockedParameterShowsTheWordWithoutALockGraphic)
{
    DrawRig rig;
    auto* knob = new DrawCountingControl(rig.viewMan.get(), {4.f, 4.f, 20.f, 20.f});
    rig.root->addChildControl(knob);
    knob->connectParameterPort(0, rig.bridge.getParamInfo(rig.cut, false));
    knob->drawOverlay(&rig.context);
    EXPECT_TRUE(rig.context.texts.empty()); // not locked
    rig.bridge.lockParameter(rig.bridge.getParamInfo(rig.cut, false), true);
    knob->drawOverlay(&rig.context);
    ASSERT_EQ(rig.context.texts.size(), 1u);
    EXPECT_EQ(rig.context.texts[0].text, "locked");
    EXPECT_EQ(rig.context.texts[0].colour, 0xFF8800FFu);
    EXPECT_FLOAT_EQ(rig.context.texts[0].size, 10.f);
    // The parameter is still locked here, so the count staying at 1 shows that the page flag alone
    // suppresses the word.
    knob->setPageContainer();
    knob->drawOverlay(&rig.context);
    EXPECT_EQ(rig.context.texts.size(), 1u); // a page container shows none
}

TEST(HB_ViewControlDrawing, TheEditFrameShowsSelectionAndHandles)
{
    // Eight handles need the selected flag and live scaling together, and either kEditFixed or
    // 0x200000 takes them away. 0x200000 also changes the selected colour from 0xFF0000FF to
    // 0xFF0000A0, while kEditFixed leaves it alone.
    const struct
    {
        uint32_t editFlags;
        bool liveScale;
        uint32_t colour;
        size_t handles;
    } cases[] = {
        {HB_ViewControl::kEditMode, true, 0x8080FF40u, 0},
        {HB_ViewControl::kEditMode | HB_ViewControl::kEditSelected, false, 0xFF0000FFu, 0},
        {HB_ViewControl::kEditMode | HB_ViewControl::kEditSelected, true, 0xFF0000FFu, 8},
        {HB_ViewControl::kEditMode | HB_ViewControl::kEditSelected | HB_ViewControl::kEditFixed, true,
         0xFF0000FFu, 0},
        {HB_ViewControl::kEditMode | HB_ViewControl::kEditSelected | 0x200000, true, 0xFF0000A0u, 0},
    };
    for (const auto& c : cases)
    {
        DrawRig rig;
        auto* knob = new DrawCountingControl(rig.viewMan.get(), {4.f, 4.f, 20.f, 20.f});
        rig.root->addChildControl(knob);
        rig.viewMan->setLiveScale(c.liveScale);
        knob->setEditFlags(c.editFlags);
        knob->drawEditFrame(&rig.context);
        ASSERT_EQ(rig.context.frames.size(), 1u);
        EXPECT_EQ(rig.context.frames[0].colour, c.colour);
        // The frame lies half a unit inside the bounds on each side: 4 + 0.5 = 4.5, and 20 - 2 *
        // 0.5 = 19.
        EXPECT_FLOAT_EQ(rig.context.frames[0].rect.x, 4.5f);
        EXPECT_FLOAT_EQ(rig.context.frames[0].rect.w, 19.f);
        EXPECT_EQ(rig.context.fills.size(), c.handles);
    }
}

// The page at 40 to 60 misses the dirty area of 0 to 20, yet its child at 2 to 12 lies in it. In
// play mode a skipped page takes its children with it; in edit mode the walk still goes down, so a
// control outside its page is drawn while editing.
TEST(HB_ViewControlDrawing, PlayModeSkipsPagesOutsideTheDirtyRectangle)
{
    for (bool editing : {false, true})
    {
        DrawRig rig;
        auto* page = new DrawCountingControl(rig.viewMan.get(), {40.f, 40.f, 20.f, 20.f});
        rig.root->addChildControl(page);
        page->setPageContainer();
        auto* child =
            new DrawCountingControl(rig.viewMan.get(), {2.f, 2.f, 10.f, 10.f}); // sticks out of its page
        page->addChildControl(child);
        for (HB_ViewControl* c : {static_cast<HB_ViewControl*>(rig.root), static_cast<HB_ViewControl*>(page),
                                  static_cast<HB_ViewControl*>(child)})
            c->setEditFlags(editing ? HB_ViewControl::kEditMode : 0);
        rig.root->drawHierarchy(&rig.context, {0.f, 0.f, 20.f, 20.f}, true, false, true);
        EXPECT_EQ(page->drawn, 0);
        EXPECT_EQ(child->drawn, editing ? 1 : 0) << editing;
    }
}

TEST(HB_ViewControlDrawing, RedrawsOfPageChildrenAreClippedToThePage)
{
    DrawRig rig;
    auto* page = new DrawCountingControl(rig.viewMan.get(), {10.f, 10.f, 20.f, 20.f});
    rig.root->addChildControl(page);
    page->setPageContainer();
    auto* half = new DrawCountingControl(rig.viewMan.get(), {20.f, 20.f, 20.f, 20.f});
    auto* outside = new DrawCountingControl(rig.viewMan.get(), {50.f, 50.f, 5.f, 5.f});
    page->addChildControl(half);
    page->addChildControl(outside);
    for (DrawCountingControl* c : {half, outside})
        c->setEditFlags(0);
    // A child's rectangle isn't relative to its page: half spans 20 to 40 and the page 10 to 30,
    // which leaves 20 to 30, so 10 each way.
    const HB_Rect clipped = half->getScreenBounds();
    EXPECT_FLOAT_EQ(clipped.w, 10.f);
    EXPECT_FLOAT_EQ(clipped.h, 10.f);
    const int before = outside->getRedrawCount();
    outside->invalidate();
    EXPECT_EQ(outside->getRedrawCount(), before); // nothing of it can be seen
    half->invalidate();
    EXPECT_EQ(half->getRedrawCount(), 1);
}

} // namespace
