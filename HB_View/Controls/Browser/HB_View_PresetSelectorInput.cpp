// HB_View_PresetSelector: mouse, wheel and keys. Rows are found by arithmetic on the layout of the
// last draw; list indexes outside the rows never reach the list model.

#include "Controls/Browser/HB_View_PresetSelector.h"

#include "Core/Text/HB_STD_Text.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

// Turns mouse, wheel and key events into calls on the list model and changes of mFirstVisible. A
// press goes to the scroll bar, the options menu or a row, and what it leaves in the mouse state
// decides what the following drag and release do. Scroll changes may overshoot the end here,
// because the next draw of the rows limits them. The code relies on the track, thumb, step size
// and visible rows of the last draw, so a layout must exist before scroll bar hits or column jumps
// can work.
constexpr int kKeyLeft = 28, kKeyRight = 29, kKeyUp = 30, kKeyDown = 31;

} // namespace

// --- mouse ---

bool HB_View_PresetSelector::mouseDown(const vecT<float>* p, uint32_t flags)
{
    if (!p || !isReadable()) return false;
    mLastMouseFlags = flags;
    mMovedSinceDown = mDeselectOnUp = false;
    // State 0 means pressed but not moved, 1 means the thumb is held, and -1 means the press has
    // turned into an ordinary drag.
    mThumbDragState = 0;
    mPressedPath.clear();
    // A track width of 0 is how clearScrollBar says that no bar is shown. The bar is tested first
    // because in paging columns it lies over the bottom of the list area.
    if (mTrack.w > 0.f && mTrack.contains(*p)) return trackMouseDown(*p);

    PresetListItem* item = nullptr;
    if (mOrientation == kColumns)
    {
        const int32_t index = indexAtPoint(*p);
        // A click in the empty part of the last column gives an index past the rows, which counts
        // as a click on nothing.
        const int32_t n = static_cast<int32_t>(mList->getNumItems(0));
        item = index >= 0 && index < n ? mList->getItemAt(index, 0) : nullptr;
    }
    else
        item = itemAtPoint(*p);
    if (!item)
    {
        if (flags & kControl) return optionsMenu(*p, flags, nullptr) != 0;
        mList->clearSelection(true);
        invalidate();
        return false;
    }
    // The row is remembered by path and looked up again on release, as the model may have rebuilt
    // its rows by then.
    mPressedPath = item->getPath().string();
    // The menu is handled before clickItem, so opening it on a row neither loads the preset nor
    // changes the selection.
    if (flags & kControl) return optionsMenu(*p, flags, item) != 0;
    clickItem(item, flags);
    return startItemDrag(item, *p, flags);
}

// Returns true only when the thumb was taken; a press beside it scrolls by one column or one page
// at once and starts no thumb drag.
bool HB_View_PresetSelector::trackMouseDown(vecT<float> p)
{
    if (mStepSize <= 0.f) return false;
    if (mThumb.contains(p))
    {
        mThumbDragAnchor = p;
        mThumbDragState = 1;
        return true;
    }
    if (mOrientation == kColumns)
    {
        if (p.x < mThumb.x)
            mFirstVisible = std::max(0, mFirstVisible - 1);
        else
            mFirstVisible += 1;
    }
    else
    {
        // Thumb length and step size have the same scale, so their quotient is about the number of
        // visible rows: a thumb of 80 with a step of 4 pages by 20 lines.
        const int32_t page = static_cast<int32_t>(mThumb.h / mStepSize);
        if (p.y < mThumb.y)
            mFirstVisible = std::max(0, mFirstVisible - page);
        else
            mFirstVisible += page;
    }
    invalidate();
    return false;
}

void HB_View_PresetSelector::clickItem(PresetListItem* item, uint32_t flags)
{
    const bool command = (flags & kCommand) != 0, shift = (flags & kShift) != 0;
    // Equal flags mean neither key or both; both together count as plain, which keeps a multiple
    // selection intact for the archive drag.
    if (command == shift)
    {
        // a plain click on one of several selected presets may start a drag of the selection
        if (!(mList->isItemSelected(item) && mList->getSelectedPaths().size() > 1))
        {
            const std::string name = item->getName();
            mList->loadPreset(item);
            if (mLinkedSaver)
                mLinkedSaver->setPortText(
                    HB_STD::truncateUtf8(name, mList->maxNameLength > 0 ? mList->maxNameLength - 1 : 0));
        }
    }
    else if (command)
    {
        if (mList->isItemSelected(item))
            mDeselectOnUp = true;
        else
            mList->selectItem(item, true);
    }
    else
        shiftClick(item);
    invalidate();
}

// The selection is ordered, and both branches leave the clicked row as the last one selected. The
// single calls pass false, and the change is announced once at the end.
void HB_View_PresetSelector::shiftClick(PresetListItem* item)
{
    const auto [current, currentIndex] = currentItem();
    // With no current preset there is nothing to start a range from, so the clicked row is
    // selected alone and the branch below finds it selected.
    if (!current) mList->selectItem(item, false);
    if (mList->isItemSelected(item))
    {
        // the selection is cut back to the clicked row
        while (PresetListItem* last = mList->getLastSelectedItem())
        {
            if (last == item) break;
            mList->deselectItem(last, false);
        }
    }
    else
    {
        // the range runs from the current preset to the clicked row, appended in that order
        const std::vector<PresetListItem*> items = allItems();
        const int32_t clicked =
            static_cast<int32_t>(std::find(items.begin(), items.end(), item) - items.begin());
        const int32_t from = std::min(clicked, currentIndex), to = std::max(clicked, currentIndex);
        const bool openedAtCurrent = currentIndex <= clicked;
        std::vector<PresetListItem*> range(items.begin() + from, items.begin() + to + 1);
        // Rows of the range that are already selected are taken out first, so that selecting them
        // again puts them in range order. With the current preset at 5 and a click on 2, the order
        // becomes 5, 4, 3, 2.
        for (PresetListItem* row : range)
            if (mList->isItemSelected(row)) mList->deselectItem(row, false);
        if (!openedAtCurrent) std::reverse(range.begin(), range.end());
        for (PresetListItem* row : range)
            mList->selectItem(row, false);
    }
    mList->notifySelectionChanged();
}

bool HB_View_PresetSelector::startItemDrag(PresetListItem* item, vecT<float> p, uint32_t flags)
{
    if (!mList->isItemSelected(item) || !isWritable()) return false;
    // Stored before the drag starts, because writeItems chooses between single files and the
    // archive by these flags.
    mDragFlags = flags;
    if (HB_DragDrop::Session* session = startDrag(p))
        session->core().setSourceData(mList->getModuleKey()); // its lists follow the database after the drag
    return true;
}

HB_DragDrop::Session* HB_View_PresetSelector::startDrag(vecT<float> point)
{
    return getViewMan() ? getViewMan()->startDrag(this, point) : nullptr;
}

bool HB_View_PresetSelector::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return false;
    if (mThumbDragState == 0)
    {
        // The first movement after a press that did not take the thumb cancels the pending
        // deselect in mouseUp.
        mMovedSinceDown = true;
        mThumbDragState = -1;
    }
    else if (mThumbDragState == 1 && mStepSize > 0.f)
    {
        if (mOrientation == kColumns)
        {
            // Only whole steps scroll, and the anchor moves on by just those steps, so the
            // remainder counts towards the next event: 26 pixels at a step of 10 give 2 steps and
            // leave 6.
            const int32_t steps = static_cast<int32_t>((p->x - mThumbDragAnchor.x) / mStepSize);
            if (steps == 0) return false;
            mFirstVisible = std::max(0, mFirstVisible + steps);
            mThumbDragAnchor.x += mStepSize * static_cast<float>(steps);
        }
        else
        {
            int32_t steps = static_cast<int32_t>((p->y - mThumbDragAnchor.y) / mStepSize);
            if (steps == 0) return false;
            const int32_t n = static_cast<int32_t>(mList ? mList->getNumItems(0) : 0);
            const int32_t lines = (n + mColumns - 1) / mColumns;
            steps = std::max(steps, -mFirstVisible);
            if (lines < mFirstVisible + mVisibleRows + steps) steps = lines - mFirstVisible - mVisibleRows;
            mFirstVisible = std::max(0, mFirstVisible + steps);
            mThumbDragAnchor.y += static_cast<float>(steps) * mStepSize;
        }
        invalidate();
    }
    return false;
}

void HB_View_PresetSelector::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    // Deselects only if the press was a command click on a selected row and the mouse did not move
    // in between.
    if (mDeselectOnUp && !mMovedSinceDown && (mLastMouseFlags & kCommand) && mList)
    {
        PresetListItem* pressed = mList->findItemByPath(mPressedPath);
        if (pressed && mList->isItemSelected(pressed)) mList->deselectItem(pressed, true);
    }
    mMovedSinceDown = mDeselectOnUp = false;
    mLastMouseFlags = 0;
    invalidate();
}

void HB_View_PresetSelector::doubleClick(const vecT<float>* p, uint32_t flags)
{
    if (!p) return;
    if (!(mTrack.w > 0.f && mTrack.contains(*p)))
    {
        if (getParamInfo(kPortLayerMem))
        {
            const float zero = 0.f;
            setAndSendParameterValue(kPortLayerMem, &zero);
        }
        return;
    }
    // The second press of a fast double click beside the thumb is passed on as a normal press, so
    // quick clicking keeps paging.
    if (mStepSize > 0.f && !mThumb.contains(*p)) mouseDown(p, flags);
}

void HB_View_PresetSelector::mouseWheel(int dx, int dy, uint32_t /*modifiers*/, const vecT<float>* /*p*/,
                                        int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    // Has to run before dx and dy are read, as it applies the direction setting to them.
    if (viewMan) viewMan->applyWheelDirection(dx, dy);
    int32_t delta = dy;
    // Paging columns take the horizontal wheel movement if that is enabled; otherwise the vertical
    // wheel turns the pages, with its sign reversed if the preference says so.
    if (mOrientation == kColumns)
    {
        if (viewMan && viewMan->isHorizontalWheelEnabled())
            delta = dx;
        else if (viewMan && viewMan->isHorizontalScrollInverted(true))
            delta = -dy;
    }
    // A positive delta scrolls towards the start. Only the lower end is limited here; the next
    // draw limits the upper one.
    mFirstVisible = std::max(0, mFirstVisible - delta);
    invalidate();
}

// --- keys ---

bool HB_View_PresetSelector::loadAt(int32_t index)
{
    PresetListItem* item = index >= 0 && index < static_cast<int32_t>(mList->getNumItems(0))
                               ? mList->getItemAt(index, 0)
                               : nullptr;
    if (!item) return false;
    mList->loadPreset(item);
    return true;
}

void HB_View_PresetSelector::afterArrow()
{
    tellSaver();
    invalidate();
}

bool HB_View_PresetSelector::handleKeyEvent(int charCode, uint32_t modifiers)
{
    if (!isReadable()) return false;
    if (modifiers == kCommand && (charCode == 'C' || charCode == 'c')) return copySelection();
    if (modifiers == kCommand && (charCode == 'V' || charCode == 'v')) return pasteIntoSelectedFolder();
    const auto [current, c] = currentItem();
    const int32_t n = static_cast<int32_t>(mList->getNumItems(0));
    switch (charCode)
    {
    case kKeyLeft:
    case kKeyRight:
    {
        // One column to the side is a distance of mVisibleRows in the list: with 10 visible rows,
        // index 25 goes to 15 or 35, on the same row.
        const int32_t target = charCode == kKeyLeft ? c - mVisibleRows : c + mVisibleRows;
        if (!current || mColumns < 2 || mVisibleRows == 0 || target < 0 || target >= n || !loadAt(target))
            return false;
        // The page follows by one column when the target leaves it: with 10 rows, 3 columns and
        // first column 2, indexes 20 to 49 are visible, so 15 moves back by one and 52 moves
        // forward by one.
        if (target < mFirstVisible * mVisibleRows)
            mFirstVisible -= 1;
        else if (target >= mVisibleRows * (mFirstVisible + mColumns))
            mFirstVisible += 1;
        afterArrow();
        return true;
    }
    case kKeyUp:
    case kKeyDown:
    {
        if (!current)
        {
            if (charCode == kKeyDown && n > 0) loadAt(0);
            return false;
        }
        const int32_t target = charCode == kKeyUp ? c - 1 : c + 1;
        if (target < 0 || target >= n || !loadAt(target)) return false;
        // Refreshed before scrolling because revealIndex divides by the visible rows, and no draw
        // has taken place since the load.
        updateVisibleRows();
        scrollToCurrent();
        afterArrow();
        return true;
    }
    default:
        return false;
    }
}
