// HB_View_AbstractTableControl: colours, header, rows, cell text, scroll bar and toolbar.
#include "Controls/Tables/HB_View_AbstractTableControl.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

// Paints the table in the order header, rows, scroll bar, toolbar. draw resolves the colours and
// clamps the first row beforehand, because the later steps read mResolved and mFirstRow as they
// stand. drawRows turns each shown line into an absolute row, drawRow picks that row's colours,
// and the columns draw the cells with y still relative to the control's top. The scroll bar pass
// also leaves its handle position and track measures in members that the mouse code uses for hit
// tests.
void HB_View_AbstractTableControl::resolveColours()
{
    HB_ViewMan* viewMan = getViewMan();
    const auto slotOr = [&](int slot, const char* name) -> const HB_Colour*
    {
        if (HB_Colour* colour = getColour(slot)) return colour;
        return name && viewMan ? viewMan->getColour(name) : nullptr;
    };
    mResolved[kBackground] = slotOr(kBackground, nullptr);
    mResolved[kBorder] = slotOr(kBorder, "black");
    mResolved[kText] = slotOr(kText, "white");
    mResolved[kBackgroundInactive] = slotOr(kBackgroundInactive, nullptr);
    mResolved[kBorderInactive] = slotOr(kBorderInactive, "black");
    mResolved[kTextInactive] = slotOr(kTextInactive, "white");
    mResolved[kTextHighLight] = slotOr(kTextHighLight, "red");
    mResolved[kScrollbarBG] = slotOr(kScrollbarBG, nullptr);
    // The handle, header, current-row text and inactive toolbar borrow entries resolved above, so
    // border, text and inactive background have to be assigned first.
    mResolved[kScrollbarHandle] =
        getColour(kScrollbarHandle) ? getColour(kScrollbarHandle) : mResolved[kBorder];
    mResolved[kHeaderTextColour] =
        getColour(kHeaderTextColour) ? getColour(kHeaderTextColour) : mResolved[kBorder];
    // This goes through slotOr again instead of reading mResolved[kBackground]: that entry may be
    // null, and a selected row would then lose its blue fill.
    mResolved[kCurrentRowBG] =
        getColour(kCurrentRowBG) ? getColour(kCurrentRowBG) : slotOr(kBackground, "blue");
    mResolved[kCurrentRowText] = getColour(kCurrentRowText) ? getColour(kCurrentRowText) : mResolved[kText];
    mResolved[kToolbarInactiveBG] =
        getColour(kToolbarInactiveBG) ? getColour(kToolbarInactiveBG) : mResolved[kBackgroundInactive];
    mColoursResolved = true;
}

// Pulls the window back after rows were removed or a scroll step went one row too far. The chain
// offset is subtracted because drawRows adds it to mFirstRow. With 40 rows plus the add-row line,
// offset 0 and 15 displayed rows, last is 26, so a first row of 30 becomes 26. When everything
// fits, the result is 0.
void HB_View_AbstractTableControl::clampFirstRow()
{
    if (getNumRows() < 1) mFirstRow = 0;
    const int32_t last = getNumRows() + (mShowAddRow ? 1 : 0) - getChainOffset() - mMaxDisplayedRows;
    if (mFirstRow < 0 || mFirstRow > last) mFirstRow = std::max(last, 0);
}

void HB_View_AbstractTableControl::draw(HB_Context* context, const HB_Rect&)
{
    HB_ViewMan* viewMan = getViewMan();
    const bool editing = viewMan && viewMan->isEditMode();
    if (!mColoursResolved || editing) resolveColours();
    // The flag only latches here; hiding the pane again does not reset it,
    // clearDeleteAllPaneWasVisible does.
    if (mDeleteAllPane && mDeleteAllPane->isVisible(true)) mDeleteAllPaneWasVisible = true;
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    if (editing) updateLayout();
    drawHeader(context);
    clampFirstRow();
    drawRows(context);
    // A follower stops here, so a chain has one toolbar, on its first table. The scroll bar needs
    // a table without any link, matching handleScrollBarPress, which refuses linked ones.
    if (mMasterTable) return;
    if (!mFollowerTable) drawScrollBar(context);
    for (TableToolbarButton* button : mButtonList)
        button->draw(context, 0, getRowHeight());
}

void HB_View_AbstractTableControl::drawHeader(HB_Context* context)
{
    // A size of zero or less hides the header text but leaves mHeaderOffsetY alone, so the rows
    // keep their place.
    if (mHeaderFontSize <= 0.f) return;
    context->saveState();
    context->setColour(mResolved[kHeaderTextColour]);
    context->setFontSize(mHeaderFontSize);
    const HB_Rect& b = getBounds();
    for (AbstractTableColumn* column : mColumnList)
        context->drawText(column->getHeaderText().c_str(),
                          HB_Rect{b.x + column->getX(), b.y + 1.f, column->getWidth(), getRowHeight()},
                          column->getTextAlignment(), 1);
    context->setFontSize(getFontSize());
    context->restoreState();
}

void HB_View_AbstractTableControl::drawRows(HB_Context* context)
{
    context->setFontSize(getFontSize());
    const int32_t shown = getNumShownRows(), offset = getChainOffset();
    for (int32_t i = 0; i < shown; ++i)
    {
        // With first row 3, chain offset 15 and i at 2 this is row 20, numbered 21 on screen. The
        // add-row test comes last, so that line keeps its inactive colours even when selected.
        const int32_t row = mFirstRow + offset + i;
        int state = row == mSelectedAbsoluteRow ? kRowSelected : kRowNormal;
        if (row == getNumRows() && mShowAddRow) state = kRowAddLine;
        drawRow(context, row, state, static_cast<float>(i) * mRowPitch + mHeaderOffsetY);
    }
}

void HB_View_AbstractTableControl::drawRow(HB_Context* context, int32_t row, int state, float y)
{
    const HB_Colour* frame = mResolved[state == kRowAddLine ? kBorderInactive : kBorder];
    const HB_Colour* text = mResolved[state == kRowAddLine    ? kTextInactive
                                      : state == kRowSelected ? kCurrentRowText
                                                              : kText];
    const HB_Colour* background = mResolved[state == kRowAddLine    ? kBackgroundInactive
                                            : state == kRowSelected ? kCurrentRowBG
                                                                    : kBackground];
    const HB_Rect& b = getBounds();
    char number[16];
    HB_STD::sprintv(number, "%d", row + 1);
    context->setColour(mResolved[kHeaderTextColour]);
    context->drawText(number, HB_Rect{b.x, b.y + y, 4.f * getFontSize(), getRowHeight()}, 2, 1);
    for (AbstractTableColumn* column : mColumnList)
        column->drawCell(context, row, frame, text, background, y, getRowHeight());
}

void HB_View_AbstractTableControl::drawCellText(HB_Context* context, const char* text, const HB_Colour* frame,
                                                const HB_Colour* textColour, const HB_Colour* background,
                                                float x, float y, float width, int alignment)
{
    const HB_Rect& b = getBounds();
    const float rowHeight = getRowHeight();
    // A null background means no fill. For x 20 and width 100 the fill spans 21 to 119, and the
    // stroke is centred on 20.5 and 119.5, so its one-pixel line covers whole pixels.
    if (background)
    {
        context->setColour(background);
        context->fillRect(HB_Rect{b.x + x + 1.f, b.y + y + 1.f, width - 2.f, rowHeight - 2.f});
    }
    context->setColour(frame);
    context->strokeRect(HB_Rect{b.x + x + 0.5f, b.y + y + 0.5f, width - 1.f, rowHeight - 1.f}, 1.f);
    HB_Rect box{b.x + x, b.y + y + getFontVOffset(), width, 1.1f * getFontSize()};
    if (alignment == 0) box.x += 0.5f * getFontSize();
    context->setColour(textColour);
    context->drawText(text, box, alignment, getFontVAlignment());
}

// Makes the handle's length show the displayed share of the rows. With a bar width of 10, rows
// height 300, 40 rows in total and 15 displayed, avail is 271, the handle about 101.6 and the step
// 169.4 / 25, about 6.8 pixels a row. mScrollUpBottom counts from the control's top,
// mScrollDownTop from below the header offset.
void HB_View_AbstractTableControl::updateScrollGeometry()
{
    const float w = mWidthScrollbar;
    mScrollUpBottom = 1.2f * w + mHeaderOffsetY;
    mTrackLength = mRowsHeight - 2.4f * w;
    mScrollDownTop = mRowsHeight - w;
    const float avail = mTrackLength - 2.f - 0.3f * w; // the track inset by 0.15 W on each side
    const int32_t total = getNumRows() + (mShowAddRow ? 1 : 0);
    // Two bar widths are the minimum, so the handle of a long table can still be grabbed, unless
    // the track itself is shorter. The tests on total here and below keep both divisions away from
    // zero.
    mHandleLength =
        total > 0
            ? std::min(std::max(static_cast<float>(mMaxDisplayedRows) * avail / static_cast<float>(total),
                                2.f * w),
                       avail)
            : avail;
    mHandleStep = total > mMaxDisplayedRows
                      ? (avail - mHandleLength) / static_cast<float>(total - mMaxDisplayedRows)
                      : 0.f;
}

float HB_View_AbstractTableControl::getCurrentScrolHandleOffsetY()
{
    updateScrollGeometry();
    float y = getBounds().y + mHeaderOffsetY + 1.f + 1.2f * mWidthScrollbar + 0.15f * mWidthScrollbar;
    if (getNumRows() + (mShowAddRow ? 1 : 0) > mMaxDisplayedRows)
        y += mHandleStep * static_cast<float>(mFirstRow + getChainOffset());
    return y;
}

void HB_View_AbstractTableControl::drawScrollBar(HB_Context* context)
{
    const float w = mWidthScrollbar;
    const HB_Rect& b = getBounds();
    const float x0 = b.x + mCalculatedOffsetXScrollbar, y0 = b.y + mHeaderOffsetY;
    const HB_Colour* frame = mResolved[kBorder];
    updateScrollGeometry();
    const HB_Rect up{x0 + 0.5f, y0 + 0.5f, w - 1.f, w - 1.f};
    context->setColour(frame);
    context->strokeRect(up, 1.f);
    if (HB_Graphic* graphic = getGraphic(kScrollUp)) graphic->drawDefault(context, up, 0.f);
    const HB_Rect track{x0 + 1.f, y0 + 1.2f * w + 1.f, w - 2.f, mTrackLength - 2.f};
    if (HB_Colour* fill = getColour(kScrollbarBG))
    {
        context->setColour(fill);
        context->fillRect(track);
    }
    context->setColour(frame);
    context->strokeRect(track, 1.f);
    const float inset = 0.15f * w;
    const HB_Rect inner{track.x + inset, track.y + inset, track.w - 2.f * inset, track.h - 2.f * inset};
    float handleTop = inner.y;
    if (getNumRows() + (mShowAddRow ? 1 : 0) > mMaxDisplayedRows)
    {
        // Only mFirstRow counts here, while getCurrentScrolHandleOffsetY adds the chain offset;
        // the two agree while that offset is 0, and the log line tells when they drift apart.
        handleTop += mHandleStep * static_cast<float>(mFirstRow);
        if (std::fabs(getCurrentScrolHandleOffsetY() - handleTop) > 0.01f)
            HB_STD::debugPrint("getCurrentScrolHandleOffsetY() != scrollHandleOffsetY needs fix");
    }
    // Stored with the control's position included; handleScrollBarPress subtracts the bounds and
    // header offset again.
    mScrollHandleOffsetY = handleTop;
    context->setColour(mResolved[kScrollbarHandle]);
    context->fillRect(HB_Rect{inner.x + 0.5f, handleTop + 0.5f, inner.w - 1.f, mHandleLength - 1.f});
    const HB_Rect down{x0 + 0.5f, y0 + mScrollDownTop + 0.5f, w - 1.f, w - 1.f};
    context->setColour(frame);
    context->strokeRect(down, 1.f);
    if (HB_Graphic* graphic = getGraphic(kScrollDown)) graphic->drawDefault(context, down, 0.f);
}

// The range includes last, and nothing is added when first is greater. For column 3 the command is
// 3 * 65536 + 5 = 196613. The item's data points into names itself, so the array has to live until
// the choice is handled.
void HB_View_AbstractTableControl::addValueMenuItems(int32_t menu, int32_t columnId, int32_t first,
                                                     int32_t last, int32_t current, const HB_Name32* names)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !names) return;
    constexpr int32_t kPlain = 0x20000, kTicked = 0x60000;
    for (int32_t i = first; i <= last; ++i)
        viewMan->addNativeMenuItem(menu, (columnId << 16) + 5, names[i], nullptr,
                                   i == current ? kTicked : kPlain, const_cast<char*>(names[i]));
}
