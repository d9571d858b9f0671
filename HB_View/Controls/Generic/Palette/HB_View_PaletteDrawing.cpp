// The palette's drawing: background and border, headings, cells with icon, name and value, the
// stack arrow, and the drag image of an item dragged out.

#include "Controls/Generic/Palette/HB_View_Palette.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstdio>

namespace
{

// Heading texts: left by default; cell texts: centred by default.
int headingAlignment(int32_t valueAlign)
{
    // An unset alignment (0) counts as left, the same as 1; 3 gives right and everything else, 2
    // among them, gives centre.
    return valueAlign == 0 || valueAlign == 1 ? 0 : valueAlign == 3 ? 2 : 1;
}

// Differs from headingAlignment in one case only: an unset alignment of 0 falls through to centre
// here.
int cellAlignment(int32_t valueAlign)
{
    return valueAlign == 1 ? 0 : valueAlign == 3 ? 2 : 1;
}

bool meets(const HB_Rect& a, const HB_Rect& b)
{
    // The comparisons include the edges, so a cell that merely touches the repaint area still
    // counts as meeting it and is drawn.
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

bool holds(const HB_Rect& outer, float x, float y)
{
    // Edges count as inside, so a cell whose right or bottom side lies exactly on the palette's
    // border still passes the test in draw.
    return outer.x <= x && x <= outer.x + outer.w && outer.y <= y && y <= outer.y + outer.h;
}

// At most 30 characters of a text, in a fixed buffer: the drawing does not allocate.
struct ShownText
{
    // A null text becomes an empty one. The precision of 30 plus the terminator fits the 32 bytes
    // of the buffer, so a longer text is cut and never overruns it.
    explicit ShownText(const char* text) { std::snprintf(buffer, sizeof buffer, "%.30s", text ? text : ""); }
    char buffer[32];
};

} // namespace

void HB_View_Palette::setColourFaded(HB_Context* context, HB_Colour* colour, float opacity)
{
    if (opacity == 1.f)
        context->setColour(colour);
    else
        context->setColourWithAlpha(colour, opacity);
}

// The graphic found is kept in the entry, so later draws skip the lookup. A failed lookup stores
// null and is therefore tried again the next time the cell is drawn.
HB_Graphic* HB_View_Palette::findIcon(PaletteItem& entry)
{
    HB_ViewMan* viewMan = getViewMan();
    if (entry.graphic || !viewMan) return entry.graphic;
    char name[80];
    // With the prefix "Palette_" and an item named "Pen", "Palette_Pen.svg" is tried first and
    // plain "Palette_Pen" second.
    std::snprintf(name, sizeof name, "%s%s.svg", graphicsPrefix, entry.name);
    entry.graphic = viewMan->getGraphic(name);
    if (!entry.graphic)
    {
        std::snprintf(name, sizeof name, "%s%s", graphicsPrefix, entry.name);
        entry.graphic = viewMan->getGraphic(name);
    }
    return entry.graphic;
}

void HB_View_Palette::draw(HB_Context* context, const HB_Rect& area)
{
    const HB_Rect& b = getBounds();
    const bool moved =
        b.x != mLayoutBounds.x || b.y != mLayoutBounds.y || b.w != mLayoutBounds.w || b.h != mLayoutBounds.h;
    // The layout has to be settled before the loop below, which follows the pointers in
    // mDisplayList directly and reads each entry's position. In edit mode it is made anew on every
    // draw; otherwise only after a move or resize, with settings pending, on the first draw or
    // with a stale list.
    if (mSettingsPending || !mLayoutMade || (getEditFlags() & kEditMode) || moved || displayListStale())
    {
        layoutItems();
        mLayoutMade = true;
        mLayoutBounds = b;
    }
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    if (HB_Colour* c = getColour(kColourBorder))
    {
        context->setColour(c);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    for (PaletteItem* e : mDisplayList)
    {
        // Both corners must lie inside the palette: an overhanging entry is left out whole, not
        // clipped. In a palette from x 0 to 100, a 20 wide cell at x 85 would end at 105 and is
        // not drawn.
        if (e->opacity <= 0.f || !holds(b, e->x, e->y) || !holds(b, e->x + e->width, e->y + e->height))
            continue;
        if (!meets(area, {e->x, e->y, e->width, e->height})) continue; // outside what repaints
        // Of a stack only the front entry is drawn. hitTest applies the same condition, so a click
        // reaches the entry that is seen.
        if (e->kind == PaletteItem::kKindHeading)
            drawHeading(context, *e);
        else if (!(e->stackHead || e->stackMember) || e->stackFront)
            drawCell(context, *e);
    }
}

void HB_View_Palette::drawHeading(HB_Context* context, PaletteItem& e)
{
    if (HB_Colour* back = getColour(kColourHeaderBack))
    {
        setColourFaded(context, back, e.opacity);
        context->fillRect({e.x, e.y, e.width, e.height});
    }
    // Without a heading text colour the cell text colour serves; with neither set, the context
    // keeps the colour it has.
    HB_Colour* ink = getColour(kColourHeaderText) ? getColour(kColourHeaderText) : getColour(kColourCellText);
    if (ink) setColourFaded(context, ink, e.opacity);
    context->setFontSize(headingFontSize);
    const ShownText text(e.name);
    context->drawText(text.buffer, {e.x + labelInsetX, e.y, e.width - 2.f * labelInsetX, e.height},
                      headingAlignment(e.valueAlign), 1);
}

// Paints from back to front: cell background, icon, texts, then the stack arrow, so each later
// part covers the earlier ones.
void HB_View_Palette::drawCell(HB_Context* context, PaletteItem& e)
{
    const HB_Rect cell{e.x, e.y, e.width, e.height};
    // A checked switch gets no selected background, only a checked toggle does; drawCellTexts uses
    // the selected ink for any checked kind. The id comparison lights a push cell between
    // mouseDown and mouseUp.
    const bool highlighted = (e.kind == PaletteItem::kKindToggle && e.checked) || e.id == mPressedMomentaryId;
    if (HB_Colour* select = getColour(kColourCellBackSelect); highlighted && select)
        context->setColour(select);
    else if (HB_Colour* back = getColour(kColourCellBack))
        setColourFaded(context, back, e.opacity);
    context->fillRect(cell);
    HB_Graphic* icon = findIcon(e);
    if (icon)
    {
        // The range is a float so that the division below keeps its fraction: a choice from 0 to 4
        // with value 3 gives phase 0.75. An empty range gives 0 instead of dividing by zero. Other
        // kinds use graphicValue, which hover sets back to 0.
        const float range = static_cast<float>(e.maximum - e.minimum);
        const float phase =
            e.kind == PaletteItem::kKindChoice ? (range != 0.f ? e.value / range : 0.f) : e.graphicValue;
        icon->draw(context, cell, nullptr, nullptr, phase, 0.f,
                   e.checked ? 1.f : unselectedIconAlpha * 0.01f);
    }
    // An icon replaces the texts unless a label position is set or the cell holds a number, whose
    // value must stay readable.
    if (!icon || e.label != 0 || e.kind == PaletteItem::kKindNumber) drawCellTexts(context, e);
    if ((e.stackHead || e.stackMember))
    {
        // This square in the lower right corner is the one mouseDown tests for opening the stack's
        // pop-up; the two must stay the same.
        const HB_Rect square{e.x + e.width - arrowSize, e.y + e.height - arrowSize, arrowSize, arrowSize};
        if (HB_Graphic* arrow = getGraphic(kGraphicArrowDown))
            arrow->draw(context, square, nullptr, nullptr, 1.f, 0.f, 1.f);
        else if (HB_Colour* c = getColour(kColourBackground))
        {
            context->setColour(c);
            context->fillRect(square);
            context->strokeRect({square.x + 1.f, square.y + 1.f, arrowSize - 2.f, arrowSize - 2.f}, 1.f);
        }
    }
}

void HB_View_Palette::drawCellTexts(HB_Context* context, PaletteItem& e)
{
    const HB_Rect box{e.x + labelInsetX, e.y + labelInsetY, e.width - 2.f * labelInsetX,
                      e.height - 2.f * labelInsetY};
    HB_Colour* selectInk = getColour(kColourCellTextSelect);
    if ((e.checked || e.id == mPressedMomentaryId) && selectInk)
        context->setColour(selectInk);
    else if (HB_Colour* ink =
                 getColour(kColourHeaderText) ? getColour(kColourHeaderText) : getColour(kColourCellText))
        setColourFaded(context, ink, e.opacity);
    const bool valued = e.kind == PaletteItem::kKindChoice || e.kind == PaletteItem::kKindNumber;
    if (!valued) context->setFontSize(labelFontSize);
    const int align = cellAlignment(e.valueAlign);
    // label position: 1 top, 2 middle, 3 bottom; by default only unvalued kinds show a centred name
    if (e.label == 1 || e.label == 2 || e.label == 3 || (e.label == 0 && !valued))
        context->drawText(e.name, box, align, e.label == 1 ? 0 : e.label == 3 ? 2 : 1);
    if (!valued) return;
    // The value moves away from the name: with an offset of 10, a name at the top pushes it 10
    // down and one at the bottom 10 up.
    const float offset = e.label == 1 ? integerLabelOffset : e.label == 3 ? -integerLabelOffset : 0.f;
    char number[16];
    const char* text = number;
    if (e.kind == PaletteItem::kKindChoice)
    {
        // The names end with an empty string and carry no count, so they are walked to the end
        // instead of being indexed by the value. A value beyond the list leaves the text empty.
        text = "";
        if (e.choiceNames)
            for (int32_t i = 0; e.choiceNames[i][0] != 0; ++i)
                if (i == e.value) text = e.choiceNames[i];
        context->setFontSize(menuFontSize);
    }
    else
    {
        // The longest 32-bit number, a minus sign and ten digits, takes 12 bytes with its
        // terminator and fits.
        std::snprintf(number, sizeof number, "%d", e.value);
        context->setFontSize(integerFontSize);
    }
    const ShownText shown(text);
    context->drawText(shown.buffer, {box.x, box.y + offset, box.w, box.h}, align, 1);
}

void HB_View_Palette::drawRaised(HB_Context* context, const HB_Rect& /*area*/)
{
    // Draws only while trackItemDrag has the overlay up, and checks the index because the list may
    // have become shorter since the press.
    if (!mDragOverlay || mPressedIndex < 0 || static_cast<size_t>(mPressedIndex) >= mDisplayList.size())
        return;
    PaletteItem& e = *mDisplayList[static_cast<size_t>(mPressedIndex)];
    // Uses only a graphic the entry already holds, without a lookup; an item without one is
    // dragged as its name.
    if (e.graphic)
    {
        HB_STD::debugPrint("Tyring to draw this...");
        e.graphic->draw(context, mDragRect, nullptr, nullptr, 1.f, 0.f, 1.f);
        return;
    }
    context->setRGBA32(0xFF8800FFu);
    context->drawText(e.name, mDragRect, 1, 1);
}
