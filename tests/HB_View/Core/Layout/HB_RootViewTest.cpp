/*
 * Exercises the workspace view that the view manager puts under its top control: default settings,
 * grid drawing and snapping, the shortcut strip and the edit menu. RootRig builds the view
 * manager, adds a top control and has the root view built. The tests then drive the root view
 * through messages, mouse clicks or menu entries, and read the effect from the view manager, the
 * captured log, the recorded lines or the native menu table. The grid's visibility is shared by
 * several paths: the toggle message and the menu both change it, while drawing and snapping depend
 * on it.
 */
#include "Core/Layout/HB_RootView.h"

#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// Records every line with the colour word it was drawn in.
class LineRecorder : public PixelTestContext
{
  public:
    struct Line
    {
        vec2 from, to;
        uint32_t colour;
    };
    // A context of 4 by 4 pixels is enough, because drawLine only notes the lines and paints
    // nothing.
    LineRecorder() : PixelTestContext(4, 4) {}
    void setRGBA32(uint32_t word) override
    {
        mColour = word;
        PixelTestContext::setRGBA32(word);
    }
    void drawLine(const vec2& from, const vec2& to, float) override { lines.push_back({from, to, mColour}); }
    // Comparing the floats exactly works because both ends of a vertical line are given the same
    // x. The drawing order is kept, so front() is the leftmost line when the grid is drawn from
    // left to right.
    std::vector<Line> vertical() const
    {
        std::vector<Line> found;
        for (const Line& l : lines)
            if (l.from.x == l.to.x) found.push_back(l);
        return found;
    }
    std::vector<Line> lines;

  private:
    uint32_t mColour = 0;
};

// Keeps the messages a broadcast brings.
class MessageListener : public TestControl
{
  public:
    using TestControl::TestControl;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // Noted before the base class handles it, so the record does not depend on what that
        // handling does.
        messages.push_back(message);
        TestControl::receiveMessage(sender, message, value, data);
    }
    std::vector<HB_AOMessage> messages;
};

struct RootRig
{
    // The root view exists only after rebuildRootView, so its pointer is fetched last. Another
    // rebuild replaces the view, and root must not be used after that.
    explicit RootRig(float width = 1200.f, float height = 600.f)
    {
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        top = new TestControl(viewMan.get(), {0.f, 0.f, width, height});
        viewMan->addTopControl(top, false);
        viewMan->rebuildRootView();
        root = viewMan->getRootView();
    }
    // The entries of the native submenu titled title.
    std::vector<std::string> submenu(const char* title) const
    {
        // No submenu found yet. Entries are numbered from 1, and a submenu's header must come
        // before its items, since items met while this is still -1 are passed over. An unknown
        // title gives an empty list.
        int32_t number = -1;
        std::vector<std::string> items;
        for (int32_t n = 1; n <= viewMan->getNativeMenuCount(); ++n)
        {
            const HB_NativeMenuEntry* e = viewMan->getNativeMenuEntry(n);
            // The low byte of an entry's flags holds the id of the submenu it belongs to. Nested
            // submenu headers are left out of the result.
            if ((e->flags & kNativeMenuSubMenu) && e->title && std::strcmp(e->title, title) == 0) number = e->id;
            else if (number >= 0 && int32_t(e->flags & 0xFF) == number && !(e->flags & kNativeMenuSubMenu))
                items.emplace_back(e->title);
        }
        return items;
    }
    // Searches all menus and returns the first match, so a title that occurs twice yields the
    // earlier entry. Null means that the menu does not offer the item, which the tests also use as
    // a check.
    const HB_NativeMenuEntry* entry(const char* title) const
    {
        for (int32_t n = 1; n <= viewMan->getNativeMenuCount(); ++n)
            if (const HB_NativeMenuEntry* e = viewMan->getNativeMenuEntry(n); e->title && std::strcmp(e->title, title) == 0)
                return e;
        return nullptr;
    }

    // Declared before the view manager, which was given its address, so that it is destroyed after
    // it.
    TableBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    TestControl* top;
    HB_RootView* root;
};

} // namespace

TEST(HB_RootView, StartsAsTheFirstChildWithTheWorkspaceDefaults)
{
    RootRig rig;
    ASSERT_NE(rig.root, nullptr);
    EXPECT_EQ(rig.top->getFirstChild(), rig.root);
    EXPECT_STREQ(rig.root->getName(), "root");
    EXPECT_EQ(rig.root->getTypeName(), nullptr);
    // The mask picks out the bits under test; all of them must be set, and other bits are free to
    // differ.
    EXPECT_EQ(rig.root->getEditFlags() & 0x4B0000u, 0x4B0000u);
    EXPECT_TRUE(rig.root->isPageContainer());
    EXPECT_EQ(rig.root->getNumListenPorts(), 6u);
    EXPECT_EQ(rig.root->getGridSpacing(), 20);
    EXPECT_EQ(rig.root->getCloneArrayCount(), 8);
    EXPECT_EQ(rig.root->getTransformWidthPercent(), 100);
    // a rebuild replaces the root view and starts its settings afresh
    rig.root->receiveMessage(nullptr, HB_RootView::kMessageToggleGrid, 0, nullptr);
    rig.viewMan->rebuildRootView();
    EXPECT_NE(rig.viewMan->getRootView(), nullptr);
    EXPECT_FALSE(rig.viewMan->getRootView()->isGridVisible());
    // Still one child: the old root view was taken out, not left beside the new one.
    EXPECT_EQ(rig.top->getNumChildren(), 1);
}

TEST(HB_RootView, TheGridDrawsInnerLinesOnlyInEditModeWhenShown)
{
    const struct
    {
        float width;
        bool shown, editing;
        size_t vertical;
    } cases[] = {{1200.f, true, true, 59}, {39.f, true, true, 0}, {1200.f, false, true, 0}, {1200.f, true, false, 0}};
    // Lines are drawn only between whole cells: 1200 / 20 = 60 cells give 59 lines. A width of 39
    // holds just one whole cell and gets none, although x = 20 lies inside it.
    for (const auto& c : cases)
    {
        RootRig rig(c.width);
        if (c.shown) rig.root->receiveMessage(nullptr, HB_RootView::kMessageToggleGrid, 0, nullptr);
        rig.root->setEditMode(c.editing);
        LineRecorder context;
        rig.root->drawOverlay(&context);
        const auto vertical = context.vertical();
        ASSERT_EQ(vertical.size(), c.vertical) << c.width;
        if (vertical.empty()) continue;
        EXPECT_FLOAT_EQ(vertical.front().from.x, 20.5f);
        EXPECT_FLOAT_EQ(vertical.front().to.y, 600.5f);
        // Every fourth line has the stronger colour word: index 3 is the line at 80, index 7 the
        // one at 160. The half pixel in the coordinates applies to both axes.
        for (size_t i = 0; i < vertical.size(); ++i)
            EXPECT_EQ(vertical[i].colour, (i + 1) % 4 == 0 ? 0xA080FF80u : 0xA080FF30u) << i;
    }
}

TEST(HB_RootView, SnapsOnlyTowardsZeroWithinEightPixels)
{
    RootRig rig;
    vecT<float> correction{99.f, 99.f};
    // With the grid hidden the call fails and must leave the caller's correction as it was, hence
    // the marker 99.
    EXPECT_FALSE(rig.viewMan->snapPoint({45.f, 45.f}, correction)); // grid hidden
    EXPECT_EQ(correction.x, 99.f);
    rig.root->receiveMessage(nullptr, HB_RootView::kMessageToggleGrid, 0, nullptr);
    const struct
    {
        float x;
        bool snaps;
        float correction;
    } cases[] = {{45.f, true, -5.f}, {59.f, false, 0.f}, {-3.f, true, 3.f}, {40.f, true, 0.f}};
    // The nearest line counts only on the side towards zero. 45 goes back 5 to 40, while 59 is 19
    // past 40 and does not snap, although 60 is just 1 away. -3 moves up to 0. A point already on
    // a line reports a snap with correction 0.
    for (const auto& c : cases)
    {
        vecT<float> out{0.f, 0.f};
        // y = 10.5 is more than 8 from the line at 0, so it does not snap and the result depends
        // on x alone.
        EXPECT_EQ(rig.viewMan->snapPoint({c.x, 10.5f}, out), c.snaps) << c.x;
        EXPECT_FLOAT_EQ(out.x, c.correction) << c.x;
    }
}

TEST(HB_RootView, TheGridKeyMessageShowsItsStateInTheInfoDisplay)
{
    RootRig rig;
    for (const char* title : {"Grid ON", "Grid OFF"})
    {
        // Two toggles, on and then off, so the grid is hidden again after the loop.
        rig.root->receiveMessage(nullptr, HB_RootView::kMessageToggleGrid, 0, nullptr);
        const HB_InfoDisplayRecord* record = rig.viewMan->getInfoDisplayRecord(0);
        EXPECT_STREQ(record->getTitle(), title);
        EXPECT_STREQ(record->getValueText(), "pix: 20");
        EXPECT_STREQ(record->getOwner(), "root");
    }
    EXPECT_FALSE(rig.root->isGridVisible());
}

// The listener is a sibling of the root view under the top control and hears what is broadcast
// there. A click in the corner finds a key and plays it; one 24 pixels higher finds none. Both
// return false, so the result of mouseDown does not tell a hit from a miss.
TEST(HB_RootView, TheShortcutStripPlaysKeysAndAMissIsBroadcast)
{
    RootRig rig(1000.f, 600.f);
    auto* listener = new MessageListener(rig.viewMan.get(), {0.f, 0.f, 10.f, 10.f});
    rig.top->addChildControl(listener);
    LogCapture log;
    const vecT<float> corner{999.f, 599.f};
    EXPECT_FALSE(rig.root->mouseDown(&corner, 0));
    EXPECT_TRUE(log.contains("Yay: GraphicsLab"));
    EXPECT_TRUE(log.contains("opening Pictures!")); // the view manager took key 'p'
    const vecT<float> above{999.f, 575.f};
    EXPECT_FALSE(rig.root->mouseDown(&above, 0));
    // Counted over both clicks: exactly one message for the pair.
    EXPECT_EQ(std::count(listener->messages.begin(), listener->messages.end(), HB_RootView::kMessageMissedShortcut), 1);
}

TEST(HB_RootView, TheMenuOffersEighteenCloningModesAndTheEditModeItems)
{
    RootRig rig;
    rig.viewMan->setEditMode(true);
    rig.root->performEditMenu({10.f, 10.f}, true);
    const auto cloning = rig.submenu("Cloning");
    ASSERT_EQ(cloning.size(), 18u);
    EXPECT_EQ(cloning.front(), "empty instance");
    EXPECT_EQ(cloning.back(), "next Module");
    EXPECT_EQ(rig.submenu("Grid Spacing").size(), 25u);
    EXPECT_NE(rig.entry("save changes"), nullptr);
    EXPECT_NE(rig.entry("check out"), nullptr);
    EXPECT_EQ(rig.entry("back to edit"), nullptr);

    rig.viewMan->setEditMode(false);
    // Built a second time with edit mode off. The new entries replace the earlier ones, or "save
    // changes" would still be found.
    rig.root->performEditMenu({10.f, 10.f}, true);
    EXPECT_NE(rig.entry("back to edit"), nullptr);
    EXPECT_EQ(rig.entry("save changes"), nullptr);
    EXPECT_EQ(rig.entry("save optimised"), nullptr);
}

TEST(HB_RootView, MenuChoicesChangeTheWorkspace)
{
    RootRig rig;
    rig.viewMan->setEditMode(true);
    rig.root->performEditMenu({10.f, 10.f}, true);
    // Taken after the menu was built, so that redraws caused by opening it are not counted.
    const int32_t redraws = rig.root->getRedrawCount();
    EXPECT_EQ(rig.root->handleMenuPerformed({}, HB_ViewControl::kEditMenuSource, true, rig.entry("12px")), 1);
    EXPECT_EQ(rig.root->getGridSpacing(), 12);
    EXPECT_EQ(rig.root->getRedrawCount(), redraws); // hidden grid: nothing to redraw

    rig.root->handleMenuPerformed({}, HB_ViewControl::kEditMenuSource, true, rig.entry("show Grid"));
    LineRecorder context;
    rig.root->drawOverlay(&context);
    ASSERT_FALSE(context.vertical().empty());
    // The spacing chosen while the grid was hidden is in force once it is shown: the first line
    // stands at 12 + 0.5.
    EXPECT_FLOAT_EQ(context.vertical().front().from.x, 12.5f);

    rig.root->handleMenuPerformed({}, HB_ViewControl::kEditMenuSource, true, rig.entry("Param +3"));
    EXPECT_EQ(rig.viewMan->getEditState().getCloningMode(), 3);
    // This choice leaves edit mode as a side effect; the live scale choice after it still works
    // outside edit mode.
    rig.root->handleMenuPerformed({}, HB_ViewControl::kEditMenuSource, true, rig.entry("check out"));
    EXPECT_FALSE(rig.viewMan->isEditMode());
    rig.root->handleMenuPerformed({}, HB_ViewControl::kEditMenuSource, true, rig.entry("Live Scale"));
    EXPECT_TRUE(rig.viewMan->getEditState().isLiveScale());
}
