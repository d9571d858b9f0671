/*
 * Checks what the colour view does as the client of a palette: the item list it builds, the
 * toggles it reacts to and the menus its cells open. A test makes colours in the rig, sends item
 * ids and values through itemValueChanged as a palette would, then reads the result back from the
 * view. Cells start at kFirstCell, with the filter and scroll items under other ids in the same
 * list. Where a change must show in an item, the tests call getPaletteItems before looking the
 * item up with findPaletteItem.
 */
#include "Scripts/HB_View_ColourView.h"

#include "Graphics/HB_ColourSwatch.h"
#include "Support/ColourViewTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using colourviewtest::ColourViewRig;
using colourviewtest::FixturePalette;

namespace
{

struct PaletteRig : ColourViewRig
{
    // The base rig is built first and so is the palette member, so both the view and the palette
    // exist when this body runs.
    PaletteRig() { view->attachPalette(&palette); }
    // The palette member is destroyed before the base rig that holds the view. Detaching here,
    // while both still live, keeps the view from reaching a dead palette during its own
    // destruction.
    ~PaletteRig() { view->detachPalette(); }
    // Names of the visible colour cells, in item order.
    std::vector<std::string> shownColours()
    {
        std::vector<std::string> names;
        for (const PaletteItem& item : view->getPaletteItems())
            if (item.id >= HB_View_ColourView::kFirstCell && item.visible) names.emplace_back(item.name);
        return names;
    }
    FixturePalette palette;
};

} // namespace

TEST(HB_View_ColourViewPalette, TheFirst256ColoursByNameFillTheCells)
{
    PaletteRig rig;
    char name[32];
    // Made in descending order, so a list in creation order would start with c299 and fail the
    // checks below.
    for (int i = 299; i >= 0; --i)
    {
        // Three padded digits make name order equal to number order; without them c10 would sort
        // before c2.
        std::snprintf(name, sizeof name, "c%03d", i);
        rig.colour(name);
    }
    std::vector<PaletteItem>& items = rig.view->getPaletteItems();
    // 11 items that are not colour cells, plus the 256 cells. It is an ASSERT because the lookups
    // below are dereferenced unchecked.
    ASSERT_EQ(items.size(), 11u + 256u);
    EXPECT_STREQ(rig.view->findPaletteItem(100)->name, "c000");
    // Ids run on from 100, so the last cell is 100 + 255 = 355. c256 to c299 get no cell.
    EXPECT_STREQ(rig.view->findPaletteItem(355)->name, "c255");
    EXPECT_TRUE(rig.view->findPaletteItem(355)->enabled);
    EXPECT_EQ(rig.view->getGroupNames(), (std::vector<std::string>{"Filter", "Pick", "Edit"}));
}

TEST(HB_View_ColourViewPalette, FilterTogglesExcludeTheirPartners)
{
    struct Case
    {
        // Sent one after the other with value 1, so in an excluding pair the second id has to
        // switch off the first.
        std::vector<int32_t> onInOrder;
        std::vector<HB_View_ColourView::Filter> on, off;
    };
    using F = HB_View_ColourView::Filter;
    // Both pairs run in both orders, since exclusion must work from either side. The last case
    // shows that kEditable and kDefault may be on together.
    const Case cases[] = {
        {{F::kFull, F::kAlpha}, {F::kAlpha}, {F::kFull}},
        {{F::kAlpha, F::kFull}, {F::kFull}, {F::kAlpha}},
        {{F::kSingle, F::kGradient}, {F::kGradient}, {F::kSingle}},
        {{F::kGradient, F::kSingle}, {F::kSingle}, {F::kGradient}},
        {{F::kEditable, F::kDefault}, {F::kEditable, F::kDefault}, {}},
    };
    for (const Case& c : cases)
    {
        // A fresh rig for each case keeps toggles of the previous one from leaking in.
        PaletteRig rig;
        for (int32_t id : c.onInOrder)
            rig.view->itemValueChanged(id, 1);
        for (F f : c.on)
            EXPECT_TRUE(rig.view->getFilter(f)) << f;
        for (F f : c.off)
            EXPECT_FALSE(rig.view->getFilter(f)) << f;
    }
    PaletteRig rig;
    // This item is the inverse of its filter: value 1 clears kNotMini, yet the item itself must
    // show as checked.
    rig.view->itemValueChanged(HB_View_ColourView::kNotMini, 1); // "Mini" on
    EXPECT_FALSE(rig.view->getFilter(HB_View_ColourView::kNotMini));
    rig.view->getPaletteItems();
    EXPECT_TRUE(rig.view->findPaletteItem(HB_View_ColourView::kNotMini)->checked);
}

TEST(HB_View_ColourViewPalette, FiltersChooseTheShownColours)
{
    struct Case
    {
        std::vector<int32_t> filters;
        std::vector<std::string> shown;
    };
    // The order ignores case: defaultBackground stands before Glass, though a plain byte
    // comparison puts capitals first. WireColour counts as a default colour along with
    // defaultBackground.
    const Case cases[] = {
        {{}, {"defaultBackground", "Glass", "Grad", "Red", "Unsaved", "WireColour"}},
        {{HB_View_ColourView::kEditable}, {"Glass", "Grad", "Red"}},
        {{HB_View_ColourView::kDefault}, {"defaultBackground", "WireColour"}},
        {{HB_View_ColourView::kAlpha}, {"Glass"}},
        {{HB_View_ColourView::kFull}, {"defaultBackground", "Grad", "Red", "Unsaved", "WireColour"}},
        {{HB_View_ColourView::kGradient}, {"Grad"}},
        {{HB_View_ColourView::kSingle, HB_View_ColourView::kFull}, {"defaultBackground", "Red", "Unsaved", "WireColour"}},
    };
    for (const Case& c : cases)
    {
        PaletteRig rig;
        rig.colour("Red", 0xFF0000FFu);
        rig.colour("Glass", 0xFFFFFF80u);
        rig.colour("defaultBackground");
        rig.colour("WireColour");
        // With only the third flag off, the colour is listed when no filter is on but drops out
        // under kEditable.
        rig.colour("Unsaved")->setSelectionFlags(true, true, false);
        // With all three flags off, the colour appears in none of the cases, not even the one
        // without filters.
        rig.colour("Unlisted")->setSelectionFlags(false, false, false);
        rig.gradient("Grad", 2);
        for (int32_t id : c.filters)
            rig.view->itemValueChanged(id, 1);
        EXPECT_EQ(rig.shownColours(), c.shown) << c.filters.size();
    }
}

TEST(HB_View_ColourViewPalette, TheCurrentColourHasTheWideWhiteOutline)
{
    PaletteRig rig;
    // The outline is compared by pointer with these two registered colours, so they must exist
    // under these names before the items are built.
    HB_Colour* white = rig.colour("white", 0xFFFFFFFFu);
    HB_Colour* black = rig.colour("black", 0x000000FFu);
    HB_Colour* red = rig.colour("red", 0xFF0000FFu);
    rig.view->selectColour(red);
    for (const PaletteItem& item : rig.view->getPaletteItems())
    {
        // Skips the items before the cells and the cells that hold no colour; only filled cells
        // have a swatch to check.
        if (item.id < HB_View_ColourView::kFirstCell || !item.object) continue;
        auto* swatch = dynamic_cast<HB_ColourSwatch*>(item.graphic);
        ASSERT_NE(swatch, nullptr);
        const bool current = item.object == red;
        EXPECT_EQ(item.checked, current) << item.name;
        EXPECT_EQ(swatch->getColour(1), current ? white : black) << item.name;
        EXPECT_EQ(swatch->getBorderPixels(), current ? 2.f : 1.f) << item.name;
        EXPECT_EQ(swatch->getColour(0), item.object);
    }
}

TEST(HB_View_ColourViewPalette, ScrollingMovesAFifthOfTheOverflow)
{
    PaletteRig rig;
    // The expected numbers follow from this grid: 120 colours at 3 per row make 40 rows, 10 are
    // visible, 30 overflow, and a fifth of 30 is a step of 6.
    rig.palette.columns = 9; // 3 cells of span 3 per row
    rig.palette.rows = 30;   // 10 rows of span 3 visible
    char name[32];
    for (int i = 0; i < 120; ++i) // 40 rows: 30 rows of overflow
    {
        std::snprintf(name, sizeof name, "c%03d", i);
        rig.colour(name);
    }
    rig.view->itemValueChanged(HB_View_ColourView::kLabels, 0);
    rig.view->getPaletteItems();
    EXPECT_EQ(rig.view->getPaletteScrollStep(), 6);
    EXPECT_FALSE(rig.view->findPaletteItem(HB_View_ColourView::kItemScrollUp)->enabled);
    EXPECT_TRUE(rig.view->findPaletteItem(HB_View_ColourView::kItemScrollDown)->visible);
    rig.view->itemValueChanged(HB_View_ColourView::kItemScrollDown, 1);
    rig.view->getPaletteItems();
    EXPECT_EQ(rig.view->getPaletteScrollRow(), 6);
    EXPECT_EQ(rig.shownColours().front(), "c018"); // 6 rows of 3 hidden
    // Ten more steps would reach row 6 + 60 = 66; the scroll row has to stop at the overflow of
    // 30.
    for (int i = 0; i < 10; ++i)
        rig.view->itemValueChanged(HB_View_ColourView::kItemScrollDown, 1);
    rig.view->getPaletteItems();
    EXPECT_EQ(rig.view->getPaletteScrollRow(), 30);
    EXPECT_FALSE(rig.view->findPaletteItem(HB_View_ColourView::kItemScrollDown)->enabled);
}

TEST(HB_View_ColourViewPalette, ClicksSelectAndTheCellMenuOffersElements)
{
    PaletteRig rig;
    HB_Colour* g = rig.gradient("Grad", 3);
    rig.colour("Plain");
    rig.view->getPaletteItems();
    // Cells follow name order, so Grad is 100 and Plain is 101.
    PaletteItem* cell = rig.view->findPaletteItem(100);
    ASSERT_EQ(cell->object, g);
    // Only growth of the count is checked, so the view may refresh more than once per selection.
    const int before = rig.palette.refreshes;
    rig.view->itemValueChanged(100, 1);
    EXPECT_EQ(rig.view->getCurrentColour(), g);
    EXPECT_GT(rig.palette.refreshes, before);

    ASSERT_NE(cell->mouseHandler, nullptr);
    // The cell's handler refuses button 0 and takes button 2, which opens the menu. Selection went
    // through itemValueChanged above.
    EXPECT_FALSE(cell->mouseHandler->acceptsMouseDown(0, *cell));
    EXPECT_TRUE(cell->mouseHandler->acceptsMouseDown(2, *cell));
    EXPECT_EQ(cell->mouseHandler->handleMouseDown({0.f, 0.f}, 2, *cell), 0);
    // A gradient gets one paste entry per element, numbered from 0; the single colour below gets
    // one Paste Hex instead.
    EXPECT_EQ(rig.viewMan.titles,
              (std::vector<std::string>{"Copy Hex", "Paste Element 0", "Paste Element 1", "Paste Element 2", "-", "Delete"}));
    PaletteItem* plain = rig.view->findPaletteItem(101);
    plain->mouseHandler->handleMouseDown({0.f, 0.f}, 2, *plain);
    EXPECT_EQ(rig.viewMan.titles, (std::vector<std::string>{"Copy Hex", "Paste Hex", "-", "Delete"}));

    // hovering blinks the cell's colour; leaving restores it
    plain->mouseHandler->mouseEntered(*plain);
    EXPECT_EQ(rig.view->getFlashColour(), plain->object);
    plain->mouseHandler->mouseExited(*plain);
    EXPECT_EQ(rig.view->getFlashColour(), nullptr);

    // a cell that lost its colour only logs
    PaletteItem* empty = rig.view->findPaletteItem(200);
    // Emptied first, so that titles of the previous menu can't hide whether a new one was opened.
    rig.viewMan.titles.clear();
    // The handler of cell 100 is handed cell 200, which is empty with only two colours, so it has
    // to go by the item passed in.
    EXPECT_EQ(rig.view->findPaletteItem(100)->mouseHandler->handleMouseDown({0.f, 0.f}, 2, *empty), 0);
    EXPECT_TRUE(rig.viewMan.titles.empty());
}

TEST(HB_View_ColourViewPalette, TheClientLeavesItsPaletteWhenItGoes)
{
    // Declared outside the inner block so that it outlives the view. Nothing detaches here: the
    // view's destruction alone must report to the palette, exactly once.
    FixturePalette palette;
    {
        ColourViewRig rig;
        rig.view->attachPalette(&palette);
    }
    ASSERT_EQ(palette.gone.size(), 1u);
}
