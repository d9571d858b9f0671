/*
 * Checks the cursor editor: a list of cursor names, and a detail view that changes the hotspot,
 * size and graphic of the selected cursor. CursorsRig puts both into one pane and gives the detail
 * view named labels and number fields. Selecting a name in the list reaches the detail view, which
 * fills the labels; a number entered in a field goes through the detail view into the cursor held
 * by the skin. The tests therefore act on one control and read the result from another, or from
 * the skin.
 */
#include "Scripts/HB_Edit_Cursors.h"

#include "Drawing/HB_Graphic.h"
#include "InspectorTestRig.h"
#include "Scripts/HB_View_EditMenus.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Input/HB_Cursor.h"

#include <gtest/gtest.h>

#include <string>

using HB_Edit_Cursors::DetailView;
using HB_Edit_Cursors::ListView;
using inspectortest::InspectorRig;

namespace
{

class CursorsTestGraphic : public HB_Graphic
{
  public:
    CursorsTestGraphic(const char* name, float w, float h) : HB_Graphic(nullptr, 0)
    {
        setName(name);
        setWidth(w);
        setHeight(h);
    }
    // Draws nothing, since the tests read only the name and size of this graphic.
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float) override {}
};

// A label stand-in: remembers the text it was given.
class CursorsTestLabel : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void setText(const char* text) override { shown = text; }
    std::string shown;
};

// A pane holding the list and the detail view; the detail view holds its labels and riders
// unless the test leaves them out.
struct CursorsRig : InspectorRig
{
    explicit CursorsRig(bool withParts = true)
    {
        // Many expected numbers follow from this 2 to 1 shape: the proportional sizes, the
        // preview's scale of 96 / 32 = 3 and the label text "wide (32,16)".
        graphic = new CursorsTestGraphic("wide", 32.f, 16.f);
        viewMan->addGraphic(graphic);
        // The hotspot starts at 8, 8. With a zero size and the flag off the cursor has no explicit
        // size and takes that of its graphic.
        viewMan->getSkin().addCursor(HB_Cursor("hand", graphic, {8.f, 8.f}, {0.f, 0.f}, false));
        pane = add(new viewcoretest::TestControl(viewMan.get(), {0.f, 300.f, 400.f, 300.f}));
        const HB_Rect listBounds{0.f, 300.f, 200.f, 100.f}, detailBounds{200.f, 300.f, 200.f, 200.f};
        list = new ListView(viewMan.get(), &listBounds);
        list->setName("editCursorListView");
        pane->addChildControl(list);
        detail = new DetailView(viewMan.get(), &detailBounds);
        detail->setName("editCursorDetailView");
        pane->addChildControl(detail);
        if (withParts)
        {
            nameLabel = part(new CursorsTestLabel(viewMan.get(), {300.f, 300.f, 90.f, 12.f}),
                             "editCursorNameContent");
            graphicLabel =
                part(new CursorsTestLabel(viewMan.get(), {300.f, 320.f, 90.f, 12.f}), "editCursorGfxContent");
            for (const char* name : {"editCursorHotspotX", "editCursorHotspotY", "editCursorCustomWidth",
                                     "editCursorCustomHeight"})
            {
                // The four fields share one rectangle, which does no harm because the tests reach
                // them by index and never by a point.
                const HB_Rect bounds{300.f, 340.f, 64.f, 12.f};
                riders.push_back(part(new HB_View_EditMenus(viewMan.get(), &bounds), name));
            }
        }
        // Sent after the parts have been named and attached, so that they are there to be bound.
        detail->receiveMessage(viewMan.get(), 75, 0, nullptr); // the editor is ready: fields bound
        list->setVisible(true);
        detail->setVisible(true);
    }
    template <class Control> Control* part(Control* control, const char* name)
    {
        control->setName(name);
        detail->addChildControl(control);
        control->setVisible(true);
        return control;
    }
    // A user sets a rider's integer: the wheel steps it and the rider tells the detail view.
    void typeInto(int rider, int32_t value)
    {
        riders[static_cast<size_t>(rider)]->timer();
        // The wheel moves by steps, not to a value, so it is given the difference: from 32 to 64
        // is 32 steps.
        riders[static_cast<size_t>(rider)]->mouseWheel(
            0, value - riders[static_cast<size_t>(rider)]->getValue(), 0, nullptr, 0);
    }
    HB_Cursor* hand() { return viewMan->getSkin().getCursor("hand"); }

    CursorsTestGraphic* graphic = nullptr;
    viewcoretest::TestControl* pane = nullptr;
    ListView* list = nullptr;
    DetailView* detail = nullptr;
    CursorsTestLabel* nameLabel = nullptr;
    CursorsTestLabel* graphicLabel = nullptr;
    std::vector<HB_View_EditMenus*> riders; // x, y, width, height
};

// Indexes into CursorsRig::riders. The order must match the list of names in the rig's
// constructor, or typeInto would turn the wrong field.
enum
{
    kRiderX,
    kRiderY,
    kRiderWidth,
    kRiderHeight
};

} // namespace

TEST(HB_Edit_Cursors, TheListShowsNamesAndHotspots)
{
    // Padding to three digits keeps the texts equally long, 11 characters, for values up to 999.
    EXPECT_EQ(ListView::formatHotspot({3.f, 12.f}), "x:003 y:012");
    EXPECT_EQ(ListView::formatHotspot({120.f, 0.f}), "x:120 y:000");

    CursorsRig rig;
    rig.list->setScroll(0);
    // Kept for comparison with the large rows: only the height may change, from 16 to 32, while
    // the hotspot column keeps its place and its width of 70.
    ListView::RowRects small = rig.list->getRowRects(0);
    EXPECT_EQ(small.row.h, 16.f);
    EXPECT_EQ(small.hotspot.w, 70.f);
    rig.list->optionsMenu({10.f, 310.f}, 0, -1);
    EXPECT_TRUE(rig.viewMan->choose("Large Icons"));
    rig.viewMan->releaseMenu();
    ListView::RowRects large = rig.list->getRowRects(0);
    EXPECT_EQ(rig.list->getRowHeight(), 32);
    EXPECT_EQ(large.row.h, 32.f);
    EXPECT_EQ(large.hotspot.w, 70.f);
    EXPECT_EQ(large.hotspot.x, small.hotspot.x);

    // defined cursors: the system ones of the editor and "hand"
    rig.list->optionsMenu({10.f, 310.f}, 0, -1);
    EXPECT_TRUE(rig.viewMan->choose("Show Defined"));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.list->getSource(), 1);
    const auto& names = rig.list->getNames();
    ASSERT_NE(std::find(names.begin(), names.end(), "hand"), names.end());
    // Selected first, so the empty name below shows that the second pick dropped the selection and
    // not that there never was one.
    rig.list->selectName("hand");
    rig.list->optionsMenu({10.f, 310.f}, 0, -1);
    EXPECT_TRUE(rig.viewMan->choose("Show Defined"));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.list->getSelectedName(), ""); // no control uses it
    PixelTestContext context(400, 700);
    rig.list->draw(&context, rig.list->getBounds()); // names without cursors draw unset
}

TEST(HB_Edit_Cursors, TheListScrollsByPixelsWithinItsRows)
{
    CursorsRig rig;
    rig.list->optionsMenu({10.f, 310.f}, 0, -1);
    rig.viewMan->choose("Show Defined");
    rig.viewMan->releaseMenu();
    const auto count = static_cast<int32_t>(rig.list->getNames().size());
    // The list is 100 pixels high, so with rows of 16 it takes at least seven of them to have
    // anything to scroll.
    ASSERT_GT(count * 16, 100); // more rows than fit
    // A negative wheel step scrolls down, one pixel for each step.
    rig.list->mouseWheel(0, -5, 0, nullptr, 0);
    EXPECT_EQ(rig.list->getScroll(), 5);
    // With the list scrolled by 5, the row is (below + 5) / 16 rounded down: 10 gives 15 / 16,
    // still row 0, and 11 gives 16 / 16, row 1.
    const struct
    {
        float below; // pixels below the list's top
        int row;
    } cases[] = {{0.f, 0}, {10.f, 0}, {11.f, 1}, {26.f, 1}, {27.f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(rig.list->rowAt({10.f, 300.f + c.below}), c.row) << c.below;
    rig.list->mouseWheel(0, -100000, 0, nullptr, 0);
    // The scroll ends where the last row touches the lower edge: ten rows, for example, would
    // allow 160 - 100 = 60.
    EXPECT_EQ(rig.list->getScroll(), count * 16 - 100);
    rig.list->mouseWheel(0, 100000, 0, nullptr, 0);
    EXPECT_EQ(rig.list->getScroll(), 0);
}

TEST(HB_Edit_Cursors, TheHotspotStaysInsideTheCursor)
{
    CursorsRig rig;
    rig.list->selectName("hand");
    ASSERT_EQ(rig.detail->getCursor(), rig.hand());
    EXPECT_EQ(rig.nameLabel->shown, "hand");
    EXPECT_EQ(rig.graphicLabel->shown, "wide (32,16)");
    const HB_Rect box = rig.detail->previewBox();
    // 32 by 16 fits the 96 box as 96 by 48, centred vertically
    const vecT<float> topLeft{box.x, box.y + 24.f};
    EXPECT_TRUE(rig.detail->mouseDown(&topLeft, 0));
    rig.detail->mouseUp(&topLeft, 0);
    // Hotspots count from 1, so the corner gives 1, 1 and not 0, 0. The upper limit is the
    // cursor's size itself, 32 by 16.
    EXPECT_EQ(rig.hand()->getHotspot().x, 1.f);
    EXPECT_EQ(rig.hand()->getHotspot().y, 1.f);

    // A press that began on the cursor may be dragged out of the box and is held at the far
    // corner. A press that starts outside, as at the end of this test, is refused.
    const vecT<float> farOut{box.x + 500.f, box.y + 500.f};
    rig.detail->mouseDown(&topLeft, 0);
    rig.detail->mouseDrag(&farOut, 0);
    EXPECT_EQ(rig.hand()->getHotspot().x, 32.f);
    EXPECT_EQ(rig.hand()->getHotspot().y, 16.f);

    rig.typeInto(kRiderX, 0); // typing 0 also gives 1
    EXPECT_EQ(rig.hand()->getHotspot().x, 1.f);
    rig.typeInto(kRiderY, 9);
    EXPECT_EQ(rig.hand()->getHotspot().y, 9.f);

    const vecT<float> outside{box.x + box.w + 20.f, box.y};
    EXPECT_FALSE(rig.detail->mouseDown(&outside, 0));
}

TEST(HB_Edit_Cursors, SizesKeepProportionsAndMoveTheHotspot)
{
    // The steps run on one cursor, one after the other. Setting one side derives the other from
    // the graphic's shape, not from the size before: height 8 gives width 8 * 32 / 16 = 16.
    const struct
    {
        int rider;
        int32_t value;
        float width, height;
        bool explicitSize;
    } steps[] = {
        {kRiderWidth, 64, 64.f, 32.f, true}, // 32 by 16 kept proportional
        {kRiderHeight, 8, 16.f, 8.f, true},
        {kRiderWidth, 32, 32.f, 16.f, false}, // the graphic's own size: no explicit size
    };
    CursorsRig rig;
    rig.list->selectName("hand");
    for (const auto& s : steps)
    {
        rig.typeInto(s.rider, s.value);
        bool hasSize = false;
        const vecT<float> size = rig.hand()->getSize(&hasSize);
        EXPECT_EQ(hasSize, s.explicitSize) << s.value;
        EXPECT_EQ(rig.hand()->getEffectiveSize().x, s.width) << s.value;
        EXPECT_EQ(rig.hand()->getEffectiveSize().y, s.height) << s.value;
        EXPECT_EQ(rig.detail->getCustomWidth(), static_cast<int32_t>(s.width));
        // Without an explicit size only the effective size counts, so the stored width is not
        // compared.
        if (hasSize)
        {
            EXPECT_EQ(size.x, s.width);
        }
    }

    // A second rig, because the resizing above has already moved the first cursor's hotspot away
    // from 8, 8.
    CursorsRig doubling;
    doubling.list->selectName("hand");
    doubling.detail->setCustomSize(64, 32);
    // The hotspot grows with the size and so stays on the same spot of the picture: 8 * 64 / 32 =
    // 16.
    EXPECT_EQ(doubling.hand()->getHotspot().x, 16.f);
    EXPECT_EQ(doubling.hand()->getHotspot().y, 16.f);
    doubling.detail->optionsMenu({0.f, 0.f}, 0);
    EXPECT_TRUE(doubling.viewMan->choose("Reset Size"));
    doubling.viewMan->releaseMenu();
    // Starts as true, so that the false expected below can come only from getSize.
    bool hasSize = true;
    doubling.hand()->getSize(&hasSize);
    EXPECT_FALSE(hasSize);
    // Returning to the graphic's size scales the hotspot back as well: 16 * 32 / 64 = 8.
    EXPECT_EQ(doubling.hand()->getHotspot().x, 8.f);
}

TEST(HB_Edit_Cursors, AGraphicMakesTheCursorOfANameWithoutOne)
{
    CursorsRig rig;
    const std::string longName(40, 'n'); // skins may name cursors longer than a control name
    rig.detail->selectCursor(longName, nullptr);
    EXPECT_EQ(rig.nameLabel->shown, longName);
    EXPECT_EQ(rig.graphicLabel->shown, "");
    rig.detail->setHotspot({5.f, 5.f}); // nothing to set yet
    rig.detail->setCustomSize(10, 10);
    PixelTestContext context(400, 700);
    rig.detail->draw(&context, rig.detail->getBounds()); // the crossed unset box

    // Giving the name a graphic is what creates the cursor, entered in the skin under all 40
    // characters. The width of 32 and the hotspot of 1 checked below show that the earlier calls
    // with 10 and 5 left nothing behind.
    rig.detail->setCursorGraphic(rig.graphic);
    ASSERT_NE(rig.viewMan->getSkin().getCursors().find(longName), rig.viewMan->getSkin().getCursors().end());
    EXPECT_EQ(rig.detail->getCursor(), rig.viewMan->getSkin().getCursor(longName));
    EXPECT_EQ(rig.detail->getCustomWidth(), 32);
    EXPECT_EQ(rig.graphicLabel->shown, "wide (32,16)");
    EXPECT_EQ(rig.detail->getCursor()->getHotspot().x, 1.f); // clamped into the new graphic
    rig.detail->draw(&context, rig.detail->getBounds());
}

TEST(HB_Edit_Cursors, MissingPartsAndPartnersAreSkipped)
{
    CursorsRig rig(false); // no labels, no riders
    rig.list->selectName("hand");
    EXPECT_EQ(rig.detail->getCursor(), rig.hand());
    rig.detail->setCustomSize(64, 32);
    EXPECT_EQ(rig.hand()->getEffectiveSize().x, 64.f);

    // Taken out of its parent before the delete, so the pane keeps no pointer to a destroyed
    // child.
    rig.detail->unlink();
    delete rig.detail; // the list lets its partner go
    rig.list->optionsMenu({10.f, 310.f}, 0, -1);
    EXPECT_TRUE(rig.viewMan->choose("Show Defined"));
    rig.viewMan->releaseMenu();
    ASSERT_FALSE(rig.list->getNames().empty());
    // Five pixels below the list's top edge at 300, which is the first row as long as the list is
    // not scrolled. The click has to select it with no detail view left to tell.
    const vecT<float> row{10.f, 305.f};
    rig.list->mouseDown(&row, 0);
    EXPECT_EQ(rig.list->getSelectedName(), rig.list->getNames()[0]);
}
