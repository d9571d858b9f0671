/*
 * Exercises what a control paints around its own content (lock word, edit frame, focus and MIDI
 * markers) and which controls a tree walk draws or invalidates. These tests build a fresh DrawRig,
 * put controls under its root, set one state and call a draw or invalidate method, then read the
 * lists kept by the recording context or the counters kept by the controls. The last test works on
 * real pixels instead: it builds trees from skin text, paints each several times through paintTree
 * and compares the buffers byte for byte.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "Support/ViewTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"
#include "ViewMan/Core/HB_EditState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
    void setRGBA32(uint32_t word) override
    {
        // The word is kept so that texts and frames recorded later can carry the colour in force
        // at their time; the base still gets the call.
        colour = word;
        PixelTestContext::setRGBA32(word);
    }
    void setFontSize(float size) override { fontSize = size; }
    void drawText(const char* text, const HB_Rect&, int, int) override
    {
        // Nothing is painted and the rectangle is dropped, so a test can check which words appear,
        // in what colour and size, but not where.
        texts.push_back({text, colour, fontSize});
    }
    void setColour(const HB_Colour* c) override
    {
        // A null colour empties the name, so a frame recorded after it shows an empty paint rather
        // than a stale one.
        paint = c ? c->getName() : "";
        PixelTestContext::setColour(c);
    }
    // Takes both the raw colour word and the skin colour name, because some markers are checked by
    // value and others by name.
    void strokeRect(const HB_Rect& r, float width) override { frames.push_back({r, colour, width, paint}); }
    void fillRect(const HB_Rect& r) override
    {
        // The two lists grow together: fillPaints[i] is the skin colour name in force when
        // fills[i] was recorded.
        fills.push_back(r);
        fillPaints.push_back(paint);
    }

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
        std::string paint;
    };
    // Current state, copied into each record. The lists below are not cleared by any method here,
    // so counts add up over several draws on one context.
    uint32_t colour = 0;
    std::string paint; // the name of the last skin colour set
    float fontSize = 0.f;
    std::vector<Text> texts;
    std::vector<Frame> frames;
    std::vector<HB_Rect> fills;
    std::vector<std::string> fillPaints;
};

// Replaces painting with a counter, so a test can tell whether drawHierarchy reached this control
// and how often.
class DrawCountingControl : public TestControl
{
  public:
    using TestControl::TestControl;
    void draw(HB_Context*, const HB_Rect&) override { ++drawn; }
    // Lets a test turn an existing control into a page container, so the same control can be
    // checked before and after.
    void setPageContainer() { mIsPageContainer = true; }
    int drawn = 0;
};

struct DrawRig
{
    // Both parameters go into the bridge before the view manager is built on it. The index
    // returned for "Cut" is kept, as the tests look up its parameter info by it.
    DrawRig()
    {
        cut = bridge.add(floatParameter("Cut", 0.f, 10.f), 1, 1.f);
        bridge.add(HB_parameter("MidiC", "MidiC", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 0, 0.f); // learn commands
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        root = new DrawCountingControl(viewMan.get(), {0.f, 0.f, 64.f, 64.f});
        viewMan->addTopControl(root, false);
    }
    // Declared before the view manager, which holds its address: members are destroyed in reverse
    // order, so the bridge outlives the manager.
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
    // ASSERT rather than EXPECT, because the next checks index texts[0] and must not run on an
    // empty list.
    ASSERT_EQ(rig.context.texts.size(), 1u);
    EXPECT_EQ(rig.context.texts[0].text, "locked");
    EXPECT_EQ(rig.context.texts[0].colour, 0xFF8800FFu);
    EXPECT_FLOAT_EQ(rig.context.texts[0].size, 10.f);
    knob->setPageContainer();
    // The parameter is still locked here, and the earlier word stays in the list, so an unchanged
    // count of 1 means that this call added nothing.
    knob->drawOverlay(&rig.context);
    EXPECT_EQ(rig.context.texts.size(), 1u); // a page container shows none
}

// The handles need three things at once: the control is selected, live scaling is on and
// kEditFixed is not set. The rows switch these one at a time. The last row shows that the extra
// bit 0x200000 changes the frame colour and also removes the handles.
TEST(HB_ViewControlDrawing, TheEditFrameShowsSelectionAndHandles)
{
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
        // A new rig for each row, so the recorded lists start empty and the counts below belong to
        // this row alone.
        DrawRig rig;
        auto* knob = new DrawCountingControl(rig.viewMan.get(), {4.f, 4.f, 20.f, 20.f});
        rig.root->addChildControl(knob);
        rig.viewMan->getEditState().setLiveScale(c.liveScale);
        knob->setEditFlags(c.editFlags);
        knob->drawEditFrame(&rig.context);
        ASSERT_EQ(rig.context.frames.size(), 1u);
        EXPECT_EQ(rig.context.frames[0].colour, c.colour);
        // The frame is drawn half a unit inside the bounds on each side: x is 4 + 0.5 = 4.5 and
        // the width is 20 - 1 = 19.
        EXPECT_FLOAT_EQ(rig.context.frames[0].rect.x, 4.5f);
        EXPECT_FLOAT_EQ(rig.context.frames[0].rect.w, 19.f);
        // Handles are the filled rectangles drawn with the frame, so counting fills counts
        // handles.
        EXPECT_EQ(rig.context.fills.size(), c.handles);
    }
}

// The page covers 40 to 60 on both axes and the dirty rectangle 0 to 20, so they don't meet, while
// the child at 2 to 12 lies inside it. In play mode the page is skipped together with its subtree;
// in edit mode the walk still goes down and draws the child.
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
        // Edit flags are held per control, so all three must be set for the whole tree to be in
        // one mode.
        for (HB_ViewControl* c : {static_cast<HB_ViewControl*>(rig.root), static_cast<HB_ViewControl*>(page),
                                  static_cast<HB_ViewControl*>(child)})
            c->setEditFlags(editing ? HB_ViewControl::kEditMode : 0);
        rig.root->drawHierarchy(&rig.context, {0.f, 0.f, 20.f, 20.f}, true, false, true);
        EXPECT_EQ(page->drawn, 0);
        EXPECT_EQ(child->drawn, editing ? 1 : 0) << editing;
    }
}

// Bounds are in view coordinates, not relative to the parent. The page spans 10 to 30; one child
// spans 20 to 40 and is half visible, the other starts at 50 and is wholly cut off.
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
    // Of the 20 by 20 control just the part from 20 to 30 lies on the page, which leaves 10 by 10.
    const HB_Rect clipped = half->getScreenBounds();
    EXPECT_FLOAT_EQ(clipped.w, 10.f);
    EXPECT_FLOAT_EQ(clipped.h, 10.f);
    const int before = outside->getRedrawCount();
    outside->invalidate();
    EXPECT_EQ(outside->getRedrawCount(), before); // nothing of it can be seen
    // The expected count is the absolute 1, so this also checks that adding the control and
    // setting its flags asked for no redraw.
    half->invalidate();
    EXPECT_EQ(half->getRedrawCount(), 1);
}

// The first row meets all the conditions and each later row breaks exactly one, so a failure
// points at the condition that is no longer honoured.
TEST(HB_ViewControlDrawing, ThePlayModeFocusMarkerNeedsKeyControlAndTheFocus)
{
    const struct
    {
        const char* what;
        const char* keyControl;
        bool focused;
        bool builtInMarker;
        bool drawn;
    } cases[] = {
        {"focused with keyboard control", "YES", true, true, true},
        {"keyboard control off", "NO", true, true, false},
        {"another control has the focus", "YES", false, true, false},
        {"a focus frame draws the focus itself", "YES", true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DrawRig rig;
        auto* knob = new DrawCountingControl(rig.viewMan.get(), {4.f, 4.f, 20.f, 20.f});
        rig.root->addChildControl(knob);
        // Without edit mode, drawEditFrame paints the focus marker instead of the edit frame, so
        // the frame list tells whether the marker was drawn.
        knob->setEditFlags(0);
        knob->connectParameterPort(0, rig.bridge.getParamInfo(rig.cut, false));
        rig.viewMan->setPreference("AllViews", "KeyControl", c.keyControl, 0, 0, false);
        rig.viewMan->setDrawsKeyFocusMarker(c.builtInMarker);
        // The unfocused row gives the focus to the root, so some control does hold it, just not
        // this one.
        rig.viewMan->setMouseControl(c.focused ? knob : rig.root, false);
        knob->drawEditFrame(&rig.context);
        ASSERT_EQ(rig.context.frames.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(knob->hasKeyFocusMarker(), c.drawn);
        // The remaining checks read frames[0], which doesn't exist when no marker is drawn.
        if (!c.drawn) continue;
        EXPECT_EQ(rig.context.frames[0].colour, 0xFF800080u);
        EXPECT_FLOAT_EQ(rig.context.frames[0].width, 2.f);
        // The two-unit stroke is moved in by one unit on each side: 4 + 1 = 5 and 20 - 2 = 18.
        EXPECT_FLOAT_EQ(rig.context.frames[0].rect.x, 5.f);
        EXPECT_FLOAT_EQ(rig.context.frames[0].rect.w, 18.f);
    }
}

// The frame colour tells whether the parameter is being learned, and the fill tells whether a
// controller is assigned. An assignment in kAssignModeSelected does not count as one for the fill,
// so that row looks the same as an unassigned parameter.
TEST(HB_ViewControlDrawing, TheMidiAssignMarkerFillsOnceAControllerIsAssigned)
{
    const struct
    {
        const char* what;
        int mode; // -1: no assignment
        bool learning;
        bool filled;
        const char* frame;
    } cases[] = {
        {"unassigned", -1, false, false, "CC unset"},
        {"assigned", kAssignModeNormal, false, true, "CC unset"},
        {"assigned to the selected parameter only", kAssignModeSelected, false, false, "CC unset"},
        {"being learned", -1, true, false, "CC select"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DrawRig rig;
        // The three colours share one value, so they can't be told apart by their pixels; the
        // checks below rely on the recorded names.
        for (const char* name : {"CC unset", "CC set", "CC select"})
            rig.viewMan->addColour(new HB_Colour(rig.viewMan.get(), name, 0x00FF00FFu));
        auto* knob = new DrawCountingControl(rig.viewMan.get(), {4.f, 4.f, 20.f, 20.f});
        rig.root->addChildControl(knob);
        knob->drawMidiAssignMarker(&rig.context, knob->getBounds());
        EXPECT_TRUE(rig.context.frames.empty()); // nothing learnable yet
        knob->connectParameterPort(0, rig.bridge.getParamInfo(rig.cut, false));
        // The map is looked up by product through a static call and is not a member of the rig, so
        // what this test adds to it has to be taken out again.
        MidiAssignMap* map = HB_AudioManMidiLearn::getProductMap(rig.viewMan->getProcessDescription().sub);
        ASSERT_NE(map, nullptr);
        if (c.mode >= 0)
        {
            // The map's mutex is held just while the entry is added; it is released at the closing
            // brace, before the marker is drawn.
            std::lock_guard<std::mutex> hold(map->getMutex());
            map->addAssign({1, 20, rig.cut, static_cast<uint8_t>(c.mode), 0, 0, 0, 0, 0});
        }
        if (c.learning) rig.viewMan->getMidiLearn().midiLearn(rig.cut);
        knob->drawMidiAssignMarker(&rig.context, knob->getBounds());
        // Cleared before the assertions: a failing ASSERT returns from the test at once and would
        // leave the assignment behind in the map.
        map->removeAssignsForParameter(rig.cut);
        ASSERT_EQ(rig.context.frames.size(), 1u);
        EXPECT_EQ(rig.context.frames[0].paint, c.frame);
        EXPECT_EQ(rig.context.fillPaints, c.filled ? std::vector<std::string>{"CC set"} : std::vector<std::string>{});
    }
}

// Both controls show the same parameter, so what changes when the focus moves is the marker, not
// the displayed value.
TEST(HB_ViewControlDrawing, MovingTheFocusRedrawsTheOldMarkerAndShowsTheNewValue)
{
    DrawRig rig;
    auto* first = new DrawCountingControl(rig.viewMan.get(), {4.f, 4.f, 20.f, 20.f});
    auto* second = new DrawCountingControl(rig.viewMan.get(), {30.f, 4.f, 20.f, 20.f});
    for (DrawCountingControl* c : {first, second})
    {
        rig.root->addChildControl(c);
        c->setEditFlags(0);
        c->connectParameterPort(0, rig.bridge.getParamInfo(rig.cut, false));
    }
    rig.viewMan->setPreference("AllViews", "KeyControl", "YES", 0, 0, false);
    rig.viewMan->setMouseControl(first, false);
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getTitle(), "Cut");
    first->drawEditFrame(&rig.context);
    // Read after the marker has been painted and just before the focus moves, so the difference of
    // one below comes from the move alone.
    const int32_t before = first->getRedrawCount();
    rig.viewMan->setMouseControl(second, false);
    EXPECT_EQ(rig.viewMan->getKeyFocusControl(), second);
    EXPECT_EQ(first->getRedrawCount(), before + 1);

    // Emptied first, so that a title still empty after the next focus change shows that nothing
    // was written to the display.
    rig.viewMan->getInfoDisplayRecord(0)->setTitle("");
    rig.viewMan->setPreference("AllViews", "KeyControl", "NO", 0, 0, false);
    rig.viewMan->setMouseControl(first, false);
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getTitle(), ""); // no value without keyboard control
}

} // namespace

namespace
{

// The editor's context; painting that does not leave covered pixels alone when asked to, for the
// picture without the skip.
class CoverContext : public RigContext
{
  public:
    explicit CoverContext(bool honoursCover) : mHonours(honoursCover) {}
    void setCoveredPixels(const HB_PixelCover* cover) override
    {
        // Noted before the choice below, so it is also recorded when the cover is not passed on. A
        // null cover does not count.
        sawCover = sawCover || cover;
        // When the cover is held back, the base class never hears of it and paints each fill in
        // full; that gives the reference picture.
        if (mHonours) RigContext::setCoveredPixels(cover);
    }
    bool sawCover = false; // some draw was told of pixels painted over later

  private:
    bool mHonours;
};

// The whole tree drawn at scale over a background of byte value, as the editor paints a region.
std::vector<uint8_t> paintTree(ViewTestRig& rig, bool honoursCover, float scale, uint8_t background,
                               bool* sawCover = nullptr)
{
    constexpr int kWidth = 160, kHeight = 120;
    CoverContext ctx(honoursCover);
    // The buffer grows with the scale, 240 by 180 pixels at 1.5, while the area drawn below stays
    // in unscaled units.
    ctx.setSize(static_cast<int>(kWidth * scale), static_cast<int>(kHeight * scale));
    ctx.setScale(scale, kWidth * scale, kHeight * scale);
    // The stride counts pixels here, so it is multiplied by four bytes per pixel. The size takes
    // in any padding at the row ends.
    const size_t bytes = static_cast<size_t>(ctx.getStride()) * ctx.getHeight() * 4;
    std::memset(ctx.getPixels(), background, bytes);
    const HB_Rect area{0.f, 0.f, float(kWidth), float(kHeight)};
    ctx.saveState();
    ctx.setClipRect(area);
    rig.root()->drawHierarchy(&ctx, area, true, true, true);
    ctx.restoreState();
    if (sawCover) *sawCover = ctx.sawCover;
    const auto* p = reinterpret_cast<const uint8_t*>(ctx.getPixels());
    // Copies the pixels into a vector, since the context and its buffer end with this function.
    return {p, p + bytes};
}

} // namespace

// A background left out under opaque children gives the picture painted in full, byte for byte,
// whatever the buffer held before: children opaque over all, part or none of their parent,
// translucent, hidden, clipped by their scroll view or rack, and nested under a pane without a fill.
TEST(HB_ViewControlDrawing, FillsLeftOutUnderOpaqueChildrenChangeNoPixel)
{
    // Shared by the cases. Outer starts at x 4.5, so its left edge falls inside a pixel at scale 1
    // and again at 1.5, where it lies at 6.75; a fill left out under such an edge would show.
    const std::string colours = "COLOUR name='back' rgba='304050ff'\n"
                                "COLOUR name='solid' rgba='a03020ff'\n"
                                "COLOUR name='other' rgba='20a060ff'\n"
                                "COLOUR name='glass' rgba='20a04080'\n"
                                "COLOUR name='frame' rgba='d0d0d0ff'\n"
                                "CONTROL type='Pane' name='Outer' parent='root' bounds='4.5 4 150 110'\n"
                                "PROPERTY control='Outer' name='colours' id='0' value='back'\n"
                                "PROPERTY control='Outer' name='colours' id='1' value='frame'\n";
    const struct
    {
        const char* name;
        std::string skin;
        const char* hidden; // a control hidden before painting
        bool leavesOut;     // whether some fill is left out
    } cases[] = {
        {"an opaque child over all",
         "CONTROL type='Pane' name='Inner' parent='Outer' bounds='0 0 150 110'\n"
         "PROPERTY control='Inner' name='colours' id='0' value='solid'\n",
         nullptr, true},
        {"opaque children over part",
         "CONTROL type='Pane' name='Inner' parent='Outer' bounds='10.25 8.5 50 30.75'\n"
         "PROPERTY control='Inner' name='colours' id='0' value='solid'\n"
         "CONTROL type='Layout-Stack' name='Box' parent='Outer' bounds='70 50 60.5 40'\n"
         "PROPERTY control='Box' name='colours' id='0' value='other'\n"
         "PROPERTY control='Box' name='colours' id='1' value='frame'\n",
         nullptr, true},
        {"a child filling nothing",
         "CONTROL type='Pane' name='Inner' parent='Outer' bounds='10 10 60 40'\n", nullptr, false},
        {"a translucent child",
         "CONTROL type='Pane' name='Inner' parent='Outer' bounds='10 10 60 40'\n"
         "PROPERTY control='Inner' name='colours' id='0' value='glass'\n",
         nullptr, false},
        {"a hidden child",
         "CONTROL type='Pane' name='Inner' parent='Outer' bounds='10 10 60 40'\n"
         "PROPERTY control='Inner' name='colours' id='0' value='solid'\n",
         "Inner", false},
        {"children clipped by a scroll view and a rack",
         "CONTROL type='ScrollView' name='Scroll' parent='Outer' bounds='20.5 10 80 50.25'\n"
         "CONTROL type='StackedRack' name='Rack' parent='Scroll' bounds='0 0 80 300'\n"
         "PROPERTY control='Rack' name='Direction' id='0' value='Vertical'\n"
         "CONTROL type='Layout-Stack' name='Member' parent='Rack' bounds='0 0 100 140'\n"
         "PROPERTY control='Member' name='colours' id='0' value='solid'\n",
         nullptr, true},
        {"a grandchild under a pane without a fill",
         "CONTROL type='Pane' name='Page' parent='Outer' bounds='0 0 150 110'\n"
         "CONTROL type='Pane' name='Inner' parent='Page' bounds='-10 30 100 50'\n"
         "PROPERTY control='Inner' name='colours' id='0' value='solid'\n"
         "CONTROL type='Pane' name='Over' parent='Page' bounds='40 40 20 20'\n"
         "PROPERTY control='Over' name='colours' id='0' value='glass'\n",
         nullptr, true},
    };
    for (const auto& c : cases)
        for (float scale : {1.f, 1.5f})
        {
            ViewTestRig rig(colours + c.skin, 160, 120);
            // Done before the first painting, so the reference and the compared pictures show the
            // same tree.
            if (c.hidden) rig.control(c.hidden)->setVisible(false);
            // The reference: the cover is withheld, so every fill is painted.
            const std::vector<uint8_t> full = paintTree(rig, false, scale, 0);
            // The reference must not depend on the old buffer content. Without this, a mismatch on
            // the 0xff background further down could come from the tree itself rather than from a
            // missing fill.
            EXPECT_EQ(paintTree(rig, false, scale, 0xff), full) << c.name << ": the background does not show";
            bool leftOut = false;
            EXPECT_EQ(paintTree(rig, true, scale, 0, &leftOut), full) << c.name << " at scale " << scale;
            // Equal pictures would prove nothing if no fill were ever skipped, so the rows also
            // say whether a cover must have been announced.
            EXPECT_EQ(leftOut, c.leavesOut) << c.name << " at scale " << scale;
            // Painted again over 0xff, because a gap left by a skipped fill could happen to match
            // the reference over one background value but not over both.
            EXPECT_EQ(paintTree(rig, true, scale, 0xff), full) << c.name << " at scale " << scale;
        }
}
