// HB_View_PresetSelector: drawing, hit testing and scrolling. Vertical orientation draws rows on a
// fixed pitch of 16 while "Line Height" sets how many rows count as visible; with the default
// height of 16 both agree.

#include "Controls/Browser/HB_View_PresetSelector.h"

#include "Controls/Generic/Scroll/HB_ScrollBar.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

// Keeps the scroll position, the drawn rows and the hit areas in step. draw picks one of two
// painters, and each first works out the visible rows, limits mFirstVisible and then paints the
// rows and sets or clears the scroll bar rectangles. Hit testing and the reveal functions run the
// same index arithmetic backwards on the stored values, so a change to the order of rows in a
// painter has to be repeated in indexAtPoint, lineOfIndex and revealIndex. Lists fill the first
// column from top to bottom before the next one starts.
int32_t ceilDiv(int32_t a, int32_t b)
{
    // Rounds up for a partly filled last line: 45 rows in 2 columns need 23 lines. A divisor of 0
    // gives 0 instead of a division error.
    return b > 0 ? (a + b - 1) / b : 0;
}

} // namespace

// --- drawing ---

void HB_View_PresetSelector::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (!mList) return;
    const HB_Rect& b = getBounds();
    context->saveState();
    context->setClipRect(b);
    context->setFontSize(mFontSize);
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    // Sets the colour for the two messages below; drawItem sets its own for each row.
    if (HB_Colour* text = getColour(kColourText))
        context->setColour(text);
    else
        context->setRGBA32(0x000000FFu);
    HB_ViewMan* viewMan = getViewMan();
    const auto message = [&](const char* key)
    { context->drawText((viewMan ? viewMan->translate(key) : std::string(key)).c_str(), b, 1, 1); };
    // Tested before the rows are fetched, so nothing is read from the list while it is not
    // readable.
    if (!isReadable())
        message("updating database...");
    else
    {
        const std::vector<PresetListItem*> items = allItems();
        if (items.empty())
        {
            // Without rows no painter runs, so the old track would stay and go on catching clicks.
            clearScrollBar();
            message("folder empty");
        }
        else if (mOrientation == kColumns)
            drawColumns(context, items);
        else
            drawRows(context, items);
    }
    context->restoreState();
}

void HB_View_PresetSelector::drawRows(HB_Context* context, const std::vector<PresetListItem*>& items)
{
    const HB_Rect& b = getBounds();
    const int32_t n = static_cast<int32_t>(items.size());
    // Room for the scroll bar is set aside even when none is shown: a width of 216 with 2 columns
    // gives columns of 100.
    const float columnWidth =
        std::floor((std::floor(b.w) - kScrollBarReserve) / static_cast<float>(mColumns));
    mTotalLines = ceilDiv(n, mColumns);
    mVisibleRows = static_cast<int32_t>(b.h / mLineHeight);
    // At least a full page of lines, so a short list fills the first column to the bottom before
    // using the second one. It also keeps the divisor in the loop above 0.
    mTotalLines = std::max(mTotalLines, mVisibleRows);
    // Pulls the view back after the list has shrunk or scrolling went too far: with 50 lines and
    // 20 visible, a first line of 35 becomes 30.
    if (mTotalLines - mFirstVisible < mVisibleRows) mFirstVisible = std::max(0, mTotalLines - mVisibleRows);
    const float top0 = b.y + mTextVOffset - mLineHeight * static_cast<float>(mFirstVisible);
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t column = i / mTotalLines, line = i % mTotalLines;
        if (column >= mColumns) break;
        const float top = top0 + kRowPitch * static_cast<float>(line);
        // A row is left out once about half of its pitch of 16 lies beyond the upper or lower
        // edge.
        if (!(top > b.y - 8.f && top < b.y + b.h - 8.f)) continue;
        const float left = b.x + static_cast<float>(column) * columnWidth;
        // The first 16 units of a row belong to the mark icon, and the text starts after them.
        drawItem(context, *items[static_cast<size_t>(i)], {left, top + 3.f, columnWidth, 14.f},
                 {left + 16.f, top, columnWidth - 16.f, kRowPitch}, {left, top + 3.f, 14.f, 14.f});
    }
    if (mVisibleRows < mTotalLines)
        drawVerticalScrollBar(context, columnWidth, items.size());
    else
        clearScrollBar();
}

void HB_View_PresetSelector::drawColumns(HB_Context* context, const std::vector<PresetListItem*>& items)
{
    updateVisibleRows();
    // A height of one row can drop to 0 when the scroll bar takes that row; leaving here protects
    // the divisions below.
    if (mVisibleRows == 0) return;
    const HB_Rect& b = getBounds();
    const int32_t n = static_cast<int32_t>(items.size());
    const int32_t page = mVisibleRows * mColumns;
    int32_t totalColumns = 1;
    if (page < n)
    {
        totalColumns = ceilDiv(n, mVisibleRows);
        // The last page stays full: 95 rows at 10 per column make 10 columns, so with 3 on show a
        // first column of 9 becomes 7.
        if (totalColumns < mColumns + mFirstVisible) mFirstVisible = std::max(0, totalColumns - mColumns);
    }
    else
        mFirstVisible = 0;
    mTotalLines = mVisibleRows;
    const float cellWidth = static_cast<float>(static_cast<int32_t>(b.w) / mColumns);
    const int32_t first = mFirstVisible * mVisibleRows;
    for (int32_t i = 0; i < page && first + i < n; ++i)
    {
        const int32_t column = i / mVisibleRows, row = i % mVisibleRows;
        const float left = b.x + static_cast<float>(column) * cellWidth;
        const float top = b.y + mTextVOffset + static_cast<float>(row) * mLineHeight;
        context->saveState();
        // Each cell has its own clip, so a row cannot paint into the next column.
        context->setClipRect({left, top, cellWidth, b.h});
        drawItem(context, *items[static_cast<size_t>(first + i)],
                 {left, top + 3.f, cellWidth, mLineHeight - 2.f},
                 {left + mLineHeight, top, cellWidth - mLineHeight, mLineHeight},
                 {left, top + 3.f, mLineHeight - 2.f, mLineHeight - 2.f});
        context->restoreState();
    }
    if (page < n)
    {
        drawHorizontalScrollBar(context, static_cast<size_t>(totalColumns));
    }
    else
        clearScrollBar();
}

// A mark above 0 is a favourite, 0 is junk, and a negative one is no mark. A selected row prefers
// the highlight colour of its mark, then the general highlight, and if neither is set falls back
// to the unselected colour of its mark. Null means that no background is filled.
HB_Colour* HB_View_PresetSelector::backgroundFor(const PresetListItem& item, bool selected) const
{
    const int32_t mark = item.getFavouriteMark();
    HB_Colour* colour = nullptr;
    if (selected)
    {
        colour = getColour(kColourHiliteBack);
        if (mark > 0 && getColour(kColourFavHiliteBack)) colour = getColour(kColourFavHiliteBack);
        if (mark == 0 && getColour(kColourJunkHiliteBack)) colour = getColour(kColourJunkHiliteBack);
    }
    if (!colour)
    {
        if (mark > 0) colour = getColour(kColourFavBack);
        if (mark == 0) colour = getColour(kColourJunkBack);
    }
    return colour;
}

// Later assignments win, so the colour for the mark overrides the general one, but only if the
// skin defines it. A selected row never takes the unselected colours of its mark; null makes
// drawItem use black.
HB_Colour* HB_View_PresetSelector::textColourFor(const PresetListItem& item, bool selected) const
{
    const int32_t mark = item.getFavouriteMark();
    HB_Colour* colour = getColour(kColourText);
    if (!selected)
    {
        if (mark > 0 && getColour(kColourFavText)) colour = getColour(kColourFavText);
        if (mark == 0 && getColour(kColourJunkText)) colour = getColour(kColourJunkText);
        return colour;
    }
    if (getColour(kColourHiliteText)) colour = getColour(kColourHiliteText);
    if (mark > 0 && getColour(kColourFavHiliteText)) colour = getColour(kColourFavHiliteText);
    if (mark == 0 && getColour(kColourJunkHiliteText)) colour = getColour(kColourJunkHiliteText);
    return colour;
}

void HB_View_PresetSelector::drawItem(HB_Context* context, const PresetListItem& item, const HB_Rect& back,
                                      const HB_Rect& text, const HB_Rect& icon)
{
    const bool selected = mList->isItemSelected(&item);
    if (HB_Colour* colour = backgroundFor(item, selected))
    {
        context->setColour(colour);
        context->fillRect(back);
    }
    // The frame shows which row an open menu belongs to; a selected row is already highlighted and
    // gets none.
    if (!selected && !mMenuPath.empty() && item.getPath().string() == mMenuPath)
    {
        if (HB_Colour* frame = getColour(kColourHiliteBack))
            context->setColour(frame);
        else
            context->setRGBA32(0x000000FFu);
        context->strokeRect(back, 2.f);
    }
    if (HB_Colour* colour = textColourFor(item, selected))
        context->setColour(colour);
    else
        context->setRGBA32(0x000000FFu);
    context->saveState();
    context->setClipRect(text);
    context->drawText(item.getDisplayName().c_str(), text, mLabelAlign, mLabelVAlign);
    context->restoreState();
    const int32_t mark = item.getFavouriteMark();
    // The mark is itself the index of the icon, so marks below 0, marks beyond the loaded icons
    // and empty slots draw nothing.
    if (mark >= 0 && static_cast<size_t>(mark) < mMarkIcons.size() && mMarkIcons[static_cast<size_t>(mark)])
        mMarkIcons[static_cast<size_t>(mark)]->draw(context, icon, nullptr, nullptr, 1.f, 0.f, 1.f);
}

// The zeros are signals to the input code: a width of 0 means no track to hit, and a step of 0
// stops thumb dragging before it divides by the step.
void HB_View_PresetSelector::clearScrollBar()
{
    mTrack.w = 0.f;
    mThumb.w = 0.f;
    mStepSize = 0.f;
}

void HB_View_PresetSelector::drawScrollBar(HB_Context* context, bool horizontal)
{
    // If no border colour is set, the outline is drawn in whatever colour the context has at that
    // point.
    if (HB_Colour* border = getColour(kColourScrollBorder)) context->setColour(border);
    context->strokeRect(mTrack, 1.f);
    if (HB_Colour* bar = getColour(kColourScrollBar))
        HB_ScrollBar::drawHandle(context, bar, &mThumb, 1, horizontal ? 1 : 0);
}

// Called only while fewer lines are visible than exist, which keeps the divisor of the step above
// 0. A height of 206 gives a track of 201 with 200 usable; with 20 of 50 lines visible the thumb
// is 80 long and a step is 120 / 30 = 4. At the last first line, 30, the thumb starts at 120 and
// ends exactly at 200.
void HB_View_PresetSelector::drawVerticalScrollBar(HB_Context* context, float columnWidth, size_t /*count*/)
{
    const HB_Rect& b = getBounds();
    mTrack = {b.x + columnWidth * static_cast<float>(mColumns) + 2.5f, b.y + 2.5f, 11.f, b.h - 5.f};
    const float thumbLength =
        static_cast<float>(mVisibleRows) / static_cast<float>(mTotalLines) * (mTrack.h - 1.f);
    mStepSize = (mTrack.h - 1.f - thumbLength) / static_cast<float>(mTotalLines - mVisibleRows);
    mThumb = {mTrack.x + 0.5f, mTrack.y + 0.5f + static_cast<float>(mFirstVisible) * mStepSize, 10.f,
              thumbLength};
    drawScrollBar(context, false);
}

// Here a step is the share of one column: a width of 402 leaves 400 usable, so 10 columns give a
// step of 40, and 3 visible ones a thumb of 120. At first column 7 it runs from 280 to 400.
void HB_View_PresetSelector::drawHorizontalScrollBar(HB_Context* context, size_t totalColumns)
{
    const HB_Rect& b = getBounds();
    mTrack = {b.x + 0.5f, b.y + b.h - 12.f + 0.5f, b.w - 1.f, 11.f};
    mStepSize = (mTrack.w - 1.f) / static_cast<float>(totalColumns);
    mThumb = {mTrack.x + 0.5f + static_cast<float>(mFirstVisible) * mStepSize, mTrack.y + 0.5f,
              static_cast<float>(mColumns) * mStepSize, 10.f};
    drawScrollBar(context, true);
}

// --- layout values ---

void HB_View_PresetSelector::updateVisibleRows()
{
    if (mOrientation != kColumns || !mList) return;
    int32_t rows = static_cast<int32_t>(getBounds().h / mLineHeight);
    // A control too low for a single row keeps the previous count.
    if (rows == 0) return;
    const int32_t n = static_cast<int32_t>(mList->getNumItems(0));
    // The bottom row makes way for the scroll bar. With 10 rows and 3 columns, the horizontal type
    // gives it up from 31 presets on, while the auto type does so whatever the number of presets.
    if ((mScrollType == kScrollHorizontal && rows * mColumns < n) || mScrollType == kScrollAuto) --rows;
    mVisibleRows = rows;
}

int32_t HB_View_PresetSelector::lineOfIndex(int32_t index, int32_t count) const
{
    int32_t rows16 = static_cast<int32_t>(getBounds().h / kRowPitch);
    if (mScrollType == kScrollAuto) --rows16;
    const int32_t lines = std::max(ceilDiv(count, mColumns), rows16);
    return lines > 0 ? index % lines : 0;
}

int32_t HB_View_PresetSelector::indexAtPoint(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    const int32_t n = mList ? static_cast<int32_t>(mList->getNumItems(0)) : 0;
    if (mOrientation == kColumns)
    {
        if (b.w <= 0.f) return -1;
        // The fraction is dropped only after the scroll offset is added: with a width of 300, 3
        // columns and first column 2, x = 150 gives 3.5 and so column 3. With 10 visible rows and
        // y = 40 the result is 2 + 30 = 32.
        const float column =
            static_cast<float>(mColumns) * (p.x - b.x) / b.w + static_cast<float>(mFirstVisible);
        return static_cast<int32_t>((p.y - b.y) / mLineHeight) + mVisibleRows * static_cast<int32_t>(column);
    }
    // The same comparison by which drawRows decides on the scroll bar, so its strip counts as
    // outside the rows only while it is shown.
    const float usable = b.w - (mVisibleRows < mTotalLines ? kScrollBarReserve : 0.f);
    if (!(p.x < b.x + usable) || n == 0) return -1;
    const int32_t linesPerColumn = std::max(ceilDiv(n, mColumns), static_cast<int32_t>(b.h / kRowPitch));
    const int32_t columnWidth = static_cast<int32_t>(usable) / mColumns;
    if (columnWidth <= 0) return -1;
    const int32_t column = static_cast<int32_t>((p.x - b.x) / static_cast<float>(columnWidth));
    const int32_t line = static_cast<int32_t>((p.y - b.y) / kRowPitch);
    // For 45 presets in 2 columns scrolled by 4 lines, a click on the fourth line of the second
    // column gives 23 + 3 + 4 = 30.
    return linesPerColumn * column + line + mFirstVisible;
}

PresetListItem* HB_View_PresetSelector::itemAtPoint(vecT<float> p)
{
    const int32_t index = indexAtPoint(p);
    const int32_t n = mList ? static_cast<int32_t>(mList->getNumItems(0)) : 0;
    return index >= 0 && index < n ? mList->getItemAt(index, 0) : nullptr;
}

// Moves mFirstVisible only if the index is out of sight, and asks for no redraw itself; the
// callers do that. Before a layout exists it does nothing.
void HB_View_PresetSelector::revealIndex(int32_t index)
{
    if (mVisibleRows == 0) return;
    if (mOrientation == kColumns)
    {
        if (index < mVisibleRows * mFirstVisible || index >= mVisibleRows * (mFirstVisible + mColumns))
            mFirstVisible = index / mVisibleRows;
        return;
    }
    const int32_t line = lineOfIndex(index, static_cast<int32_t>(mList->getNumItems(0)));
    const int32_t page = mColumns * mVisibleRows;
    if (line >= mFirstVisible + page) mFirstVisible = line - page + 1;
    if (line < mFirstVisible) mFirstVisible = line;
}

void HB_View_PresetSelector::scrollToCurrent()
{
    if (!mList) return;
    const auto [item, index] = currentItem();
    if (item) revealIndex(index);
    invalidate();
}

void HB_View_PresetSelector::scrollToPath(const std::string& path)
{
    const auto [item, index] = mList->findItemIndexByPath(path, 0);
    if (item) revealIndex(index);
}

// Answers from the layout of the last draw. Paths without a row in the list are passed over, so a
// list of unknown paths gives false.
bool HB_View_PresetSelector::isAnyPathVisible(const std::vector<std::string>& paths)
{
    const int32_t n = mList ? static_cast<int32_t>(mList->getNumItems(0)) : 0;
    for (const std::string& path : paths)
    {
        const auto [item, index] = mList->findItemIndexByPath(path, 0);
        if (!item) continue;
        if (mOrientation == kColumns)
        {
            if (index >= mVisibleRows * mFirstVisible && index < mVisibleRows * (mFirstVisible + mColumns))
                return true;
            continue;
        }
        const int32_t line = lineOfIndex(index, n);
        if (line >= mFirstVisible && line < mFirstVisible + mColumns * mVisibleRows) return true;
    }
    return false;
}

void HB_View_PresetSelector::clampScroll()
{
    // Without visible rows there is no layout to measure against; the redraw is still requested.
    if (mList && mVisibleRows != 0)
    {
        const int32_t n = static_cast<int32_t>(mList->getNumItems(0));
        if (mOrientation == kColumns)
        {
            if (mVisibleRows * (mFirstVisible + mColumns) >= n)
                mFirstVisible = std::max(0, n / mVisibleRows - mColumns + 1);
        }
        else
        {
            const int32_t lines = ceilDiv(n, mColumns);
            int32_t rows16 = static_cast<int32_t>(getBounds().h / kRowPitch);
            if (mScrollType == kScrollAuto) --rows16;
            if (lines < rows16)
                mFirstVisible = 0;
            else if (lines < mFirstVisible + mVisibleRows - 1)
                mFirstVisible = lines - rows16;
        }
    }
    invalidate();
}
