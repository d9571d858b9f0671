// HB_View_ColourView: its side of the palette: the tool items and colour cells, filtering,
// sorting and assigning the skin's colours, clicks and toggles, and the colour cells' mouse
// handler (blink on hover, a small menu on a context click).
#include "Scripts/HB_View_ColourView.h"

#include "Core/Log/HB_STD_Log.h"
#include "Graphics/HB_ColourSwatch.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <algorithm>
#include <strings.h>

namespace
{

// The position in kToolNames is the item id and, below kNumFilters, also the Filter value. Names,
// ids and the enum have to be reordered together.
constexpr int32_t kNumToolItems = 11;
const char* const kToolNames[kNumToolItems] = {"Editable", "Default",  "Full",     "Alpha",     "Single",    "Gradient",
                                               "Mini",     "Labels",   "SortHue",  "ScrollUp",  "ScrollDown"};

// The same two prefixes as isDefaultColour in the context menu. Changing one alone would make the
// palette's Default filter and the menu's Default submenu disagree.
bool isDefaultName(const char* name)
{
    return std::strncmp(name, "default", 7) == 0 || std::strncmp(name, "WireC", 5) == 0;
}

// Cuts the text to 31 characters and always terminates it; null gives an empty name. Taking the
// array by reference keeps sizeof at 32.
void copyName32(char (&field)[32], const char* text)
{
    std::snprintf(field, sizeof field, "%s", text ? text : "");
}

// Spans, label and swatch size of a colour cell by the Labels and not-Mini flags.
struct CellLook
{
    int32_t spanX, spanY, label;
    float swatchSize;
};

// Cells with labels are larger and their swatch smaller, to leave room for the text: 4 by 4 with
// swatch size 70 when not mini, against 3 by 3 with 95 without labels.
CellLook cellLook(bool labels, bool notMini)
{
    if (!labels) return notMini ? CellLook{3, 3, 0, 95.f} : CellLook{2, 2, 0, 95.f};
    return notMini ? CellLook{4, 4, 3, 70.f} : CellLook{3, 2, 3, 60.f};
}

} // namespace

// Accepts only clicks that carry flag 2, and only on colour cells; tool items are refused.
bool HB_View_ColourView::ColourPaletteMousing::acceptsMouseDown(uint32_t flags, const PaletteItem& item)
{
    return item.id >= kFirstCell && (flags & 2) != 0;
}

// A cell without a colour passes null to startFlash, the same call that mouseExited makes to end
// the hover.
void HB_View_ColourView::ColourPaletteMousing::mouseEntered(PaletteItem& item)
{
    if (item.id >= kFirstCell) mView.startFlash(dynamic_cast<HB_Colour*>(item.object));
}

void HB_View_ColourView::ColourPaletteMousing::mouseExited(PaletteItem& item)
{
    if (item.id >= kFirstCell) mView.startFlash(nullptr);
}

// Builds the small menu for the colour under the pointer, which need not be the view's current
// colour. Each item therefore captures the colour or element itself. The result is 0 on every
// path.
int32_t HB_View_ColourView::ColourPaletteMousing::handleMouseDown(vecT<float> point, uint32_t flags,
                                                                  PaletteItem& item)
{
    if (!(flags & 2) || item.id < kFirstCell) return 0;
    auto* colour = dynamic_cast<HB_Colour*>(item.object);
    HB_ViewMan* viewMan = mView.getViewMan();
    if (!colour)
    {
        HB_STD::debugPrint("ugh, colour object not defined");
        return 0;
    }
    if (!viewMan) return 0;
    HB_View_ColourView* view = &mView;
    HB_Menu::Menu menu(viewMan, 0);
    menu.addAction("Copy Hex", true, [view, colour] { view->copyHexColour(colour); });
    if (colour->isGradient())
    {
        // Each element gets its own paste item, numbered as in getElement; element 0 is the
        // gradient object itself.
        const int n = colour->getNumElements();
        for (int i = 0; i < n; ++i)
        {
            HB_Colour* element = colour->getElement(i);
            menu.addAction(fmt::format("Paste Element {}", i), true, [view, element] { view->pasteHexColour(element); });
        }
    }
    else
        menu.addAction("Paste Hex", true, [view, colour] { view->pasteHexColour(colour); });
    // The same condition that deleteColour tests, so Delete is not offered where it would change
    // nothing.
    if (colour->isOutputEnabled())
    {
        menu.addSeparator();
        menu.addAction("Delete", true, [view, colour] { view->deleteColour(colour); });
    }
    viewMan->showMenuAt(point, static_cast<int32_t>(flags), menu);
    return 0;
}

// Creates the tool items and a fixed number of empty colour cells once; updatePaletteItems later
// fills, shows or hides them without changing the list.
void HB_View_ColourView::buildPaletteItems()
{
    // Created only once, since assigned cells keep a raw pointer to it.
    if (!mPaletteMousing) mPaletteMousing = std::make_unique<ColourPaletteMousing>(*this);
    mGroupNames = {"Filter", "Pick", "Edit"};
    mPaletteItems.clear();
    for (int32_t id = 0; id < kNumToolItems; ++id)
    {
        PaletteItem item;
        item.id = id;
        // The two scroll items act once per click; the others hold an on or off state.
        item.kind = id >= kItemScrollUp ? PaletteItem::kKindPush : PaletteItem::kKindToggle;
        item.graphicValue = 1.f;
        copyName32(item.name, kToolNames[id]);
        mPaletteItems.push_back(item);
    }
    for (int32_t id = kFirstCell; id < kFirstCell + kNumCells; ++id)
    {
        PaletteItem item;
        item.id = id;
        item.group = 1;
        item.kind = PaletteItem::kKindToggle;
        item.graphicValue = 1.f;
        std::snprintf(item.name, sizeof item.name, "Colour %d", id);
        mPaletteItems.push_back(item);
    }
    // Holds one slot for each cell, indexed by id - kFirstCell. The swatches themselves are made
    // by assignCell when a cell first gets a colour.
    mSwatches.resize(kNumCells);
}

// Returns a pointer into mPaletteItems, valid until the list is rebuilt, or null for an unknown
// id.
PaletteItem* HB_View_ColourView::findPaletteItem(int32_t id)
{
    for (PaletteItem& item : mPaletteItems)
        if (item.id == id) return &item;
    return nullptr;
}

// Returns the colours that may fill cells, sorted by name or by hue. The Single, Gradient, Full
// and Alpha filters are not applied here but in assignCell, as visibility.
std::vector<HB_Colour*> HB_View_ColourView::collectPaletteColours()
{
    const bool editable = getFilter(kEditable), defaults = getFilter(kDefault);
    std::vector<HB_Colour*> candidates;
    HB_ViewMan* viewMan = getViewMan();
    for (HB_Tree* node = viewMan ? viewMan->getColour(nullptr) : nullptr; node; node = node->getNextSibling())
    {
        auto* colour = dynamic_cast<HB_Colour*>(node);
        if (!colour || colour->isGradientElement() || !colour->getSelectionFlag()) continue;
        // With both filters off this whole test is skipped, output-enabled check included. With
        // only Default on, "default grey" passes and "Kick" does not.
        if (editable || defaults)
        {
            if (!colour->isOutputEnabled()) continue;
            if (!(isDefaultName(colour->getName()) ? defaults : editable)) continue;
        }
        candidates.push_back(colour);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const HB_Colour* a, const HB_Colour* b) { return strcasecmp(a->getName(), b->getName()) < 0; });
    if (getFilter(kSortHue))
    {
        // The sort reads stored hues, so they are brought up to date first. The blinking colour is
        // skipped because its present values are temporary.
        for (HB_Colour* c : candidates)
            if (c != mFlashColour) c->updateHSV();
        // a blinking colour keeps its place by the hue of its saved values
        const auto hueOf = [this](const HB_Colour* c) { return c == mFlashColour ? mFlashBackup.getHue() : c->getHue(); };
        std::sort(candidates.begin(), candidates.end(),
                  [&hueOf](const HB_Colour* a, const HB_Colour* b) { return hueOf(a) < hueOf(b); });
    }
    return candidates;
}

// Expects a colour cell, as the swatch index is id - kFirstCell, and a colour that is not null.
// The item only borrows colour, mouse handler and swatch; mSwatches owns the swatch.
void HB_View_ColourView::assignCell(PaletteItem& item, HB_Colour* colour)
{
    item.enabled = true;
    item.object = colour;
    copyName32(item.dragKind, "Colour");
    item.draggable = true;
    item.mouseHandler = mPaletteMousing.get();
    item.checked = colour == mCurrentColour;
    std::unique_ptr<HB_ColourSwatch>& swatch = mSwatches[static_cast<size_t>(item.id - kFirstCell)];
    if (!swatch) swatch = std::make_unique<HB_ColourSwatch>(getViewMan());
    item.graphic = swatch.get();
    // A pair with neither filter on lets everything through. With Gradient and Alpha on, only
    // gradients with transparency stay visible; a hidden cell still keeps its colour.
    const bool noKindFilter = !getFilter(kSingle) && !getFilter(kGradient);
    const bool noAlphaFilter = !getFilter(kFull) && !getFilter(kAlpha);
    item.visible = noKindFilter || (colour->isGradient() ? getFilter(kGradient) : getFilter(kSingle));
    if (!noAlphaFilter && item.visible)
        item.visible = colour->hasTransparency(false) ? getFilter(kAlpha) : getFilter(kFull);
    HB_ViewMan* viewMan = getViewMan();
    swatch->setSwatchColour(0, colour);
    swatch->setSwatchColour(1, viewMan ? viewMan->getColour(item.checked ? "white" : "black") : nullptr);
    swatch->setShapeParameters(item.checked ? 2.f : 1.f, 2.f);
    const CellLook look = cellLook(getFilter(kLabels), getFilter(kNotMini));
    item.spanX = look.spanX;
    item.spanY = look.spanY;
    item.label = look.label;
    swatch->size = look.swatchSize;
    copyName32(item.name, colour->getName());
}

// Hands the candidates to the cells in order, then works out the scroll range from the grid size
// and hides the cells scrolled past. Each call starts from fresh visibility, so the hiding does
// not add up.
void HB_View_ColourView::updatePaletteItems()
{
    const std::vector<HB_Colour*> candidates = collectPaletteColours();
    size_t next = 0;
    // Remain 1 when no cell gets a colour, which keeps the divisions below defined.
    int32_t lastSpanX = 1, lastSpanY = 1;
    for (PaletteItem& item : mPaletteItems)
    {
        if (item.id < kNumToolItems)
        {
            item.visible = item.enabled = true;
            item.spanY = item.id >= kSortHue ? 2 : 1;
            item.label = 0;
            // The Mini item is stored inverted as kNotMini, so it shows as checked when that
            // filter is off.
            item.checked = item.id == kNotMini ? !getFilter(kNotMini)
                                               : item.id < kNumFilters && getFilter(static_cast<Filter>(item.id));
            continue;
        }
        // Candidates beyond the number of cells get none. Spare cells are hidden and lose their
        // object, so a click on one finds no colour.
        if (next < candidates.size())
        {
            assignCell(item, candidates[next++]);
            lastSpanX = item.spanX;
            lastSpanY = item.spanY;
        }
        else
        {
            item.visible = item.enabled = item.checked = false;
            item.label = 0;
            item.object = nullptr;
        }
    }
    // scrolling over the cells that got a colour
    int32_t columns = 0, rows = 0;
    if (iPalette* palette = getPalette()) palette->getGridSize(&columns, &rows);
    // Twelve columns with cells three wide give 4 per row. Without a palette the grid size stays 0
    // and the result is held at 1.
    const int32_t perRow = std::max(1, columns / std::max(1, lastSpanX));
    const int32_t visibleRows = rows / std::max(1, lastSpanY);
    const auto assigned = static_cast<int32_t>(std::min(candidates.size(), static_cast<size_t>(kNumCells)));
    // Rounds the rows up: 50 cells at 4 per row make (50 + 3) / 4 = 13 rows, and with 10 visible
    // the overflow is 3.
    const int32_t overflow = (assigned + perRow - 1) / perRow - visibleRows;
    const int32_t maximum = std::max(0, overflow);
    // itemValueChanged moves the row without checking limits, and filters can shorten the list, so
    // the range is enforced here.
    mPaletteScrollRow = std::clamp(mPaletteScrollRow, 0, maximum);
    // One step is a fifth of the range, rounded up and at least 1: a maximum of 12 gives (12 + 4)
    // / 5 = 3.
    const int32_t step = std::max(1, (maximum + 4) / 5);
    // In a long list a step larger than the visible rows would jump over colours, so it is cut to
    // what fits: 3 becomes 2 when only two rows show.
    mPaletteScrollStep = visibleRows < step && maximum > 5 ? visibleRows : step;
    for (int32_t id : {kItemScrollUp, kItemScrollDown})
        if (PaletteItem* item = findPaletteItem(id))
        {
            item->visible = overflow > 0;
            item->enabled = id == kItemScrollUp ? mPaletteScrollRow > 0 : mPaletteScrollRow < maximum;
            item->checked = false;
        }
    // Row 2 at 4 per row hides the first 8 visible cells. Cells a filter has already hidden are
    // not counted.
    int32_t toHide = mPaletteScrollRow > 0 ? perRow * mPaletteScrollRow : 0;
    for (PaletteItem& item : mPaletteItems)
        if (toHide > 0 && item.id >= kFirstCell && item.visible)
        {
            item.visible = false;
            --toHide;
        }
}

// Handles clicks on colour cells by selecting the colour, and on tool items by changing a filter
// or the scroll row and then refreshing the palette.
void HB_View_ColourView::itemValueChanged(int32_t id, int32_t value)
{
    const bool on = value > 0;
    if (id >= kFirstCell)
    {
        PaletteItem* item = findPaletteItem(id);
        auto* colour = item ? dynamic_cast<HB_Colour*>(item->object) : nullptr;
        // Switching a cell off does not deselect its colour; only an on value with a colour
        // assigned has an effect.
        if (!on || !colour) return;
        HB_STD::debugPrint("CLICKED inId %d Item %d Colour %s", id, item->id, colour->getName());
        selectColour(colour);
        return;
    }
    if (id < 0 || id >= kNumToolItems) return;
    HB_STD::debugPrint("inIdentifier %d inValue %d", id, value);
    HB_STD::debugPrint("F.has_value()");
    // pairs that exclude each other: turning one on turns its partner off
    static constexpr Filter kPartner[] = {kEditable, kDefault, kAlpha, kFull, kGradient, kSingle};
    if (id < kNotMini)
    {
        mFilters[static_cast<size_t>(id)] = on;
        // Editable and Default lie below kFull and may both be on. From kFull upwards, turning
        // Alpha on clears Full, while turning it off leaves Full alone, so both can be off.
        if (on && id >= kFull) mFilters[static_cast<size_t>(kPartner[id])] = false;
    }
    else if (id == kNotMini)
        mFilters[kNotMini] = value == 0;
    else if (id < kNumFilters)
        mFilters[static_cast<size_t>(id)] = on;
    else if (id == kItemScrollUp)
        mPaletteScrollRow -= mPaletteScrollStep;
    else
        mPaletteScrollRow += mPaletteScrollStep;
    // Applies the new filters and also brings the scroll row back into range.
    refreshPalette();
}
