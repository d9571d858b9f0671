// HB_View_AbstractTableControl: presses, drags and releases routed to the cells' interactions and
// the scroll bar, the wheel, the GUI editor's menu and the script properties.
#include "Controls/Tables/HB_View_AbstractTableControl.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Turns mouse, wheel, menu and script input into selection, scrolling and links to other controls.
// A press is made relative to the top of the rows, then goes to a toolbar button, the scroll bar
// or a cell. Drags follow the scroll bar if the press started there, otherwise the column
// interactions that are active, with mLastMouseX and mLastMouseY carrying the origin between
// events. Scrolling changes only mFirstRow and leaves the exact limit to clampFirstRow at the next
// draw. The editor's menu and the script properties set the same two links, master table and
// delete-all pane.
constexpr int32_t kTableMenuItem = 0x20000, kTableMenuChecked = 0x40000, kTableMenuSeparator = 0x80000;

} // namespace

// Both edges count as inside and the last match wins: with columns at 0 to 50 and 50 to 100, x 50
// gives the second. Null means no column is there.
AbstractTableColumn* HB_View_AbstractTableControl::columnAt(float xr)
{
    AbstractTableColumn* hit = nullptr;
    for (AbstractTableColumn* column : mColumnList)
        if (column->getX() <= xr && xr <= column->getX() + column->getWidth()) hit = column;
    return hit;
}

bool HB_View_AbstractTableControl::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    invalidate();
    mLastMouseX = p->x;
    mLastMouseY = p->y;
    const float yr = p->y - getBounds().y - mHeaderOffsetY;
    if (yr < 0.f) return false;
    if (yr > mRowsHeight + 3.f)
    {
        for (TableToolbarButton* button : mButtonList)
        {
            // The button's y is compared with yr, so it counts from the top of the rows, while its
            // x is moved into the same coordinates as p.
            const HB_Rect r{getBounds().x + button->getX(), button->getY(), button->getWidth(),
                            button->getHeight()};
            if (r.contains(vecT<float>{p->x, yr}) && button->getInteraction())
                button->getInteraction()->mouseDown(p, modifiers, mSelectedRow);
        }
        return false;
    }
    return pressRows(p, modifiers, yr);
}

bool HB_View_AbstractTableControl::pressRows(const vecT<float>* p, uint32_t modifiers, float yr)
{
    const float xr = p->x - getBounds().x;
    AbstractTableColumn* column = columnAt(xr);
    const auto line = static_cast<int32_t>(yr / mRowPitch);
    if (!column)
    {
        if (xr >= mCalculatedOffsetXScrollbar && xr <= mCalculatedOffsetXScrollbar + mWidthScrollbar)
            return handleScrollBarPress(yr);
        return false;
    }
    if (column->getId() == AbstractTableColumn::kIdInert) return false;
    if (column->getId() == AbstractTableColumn::kIdScrollBar) return handleScrollBarPress(yr);
    // The second test refuses the empty lines below the data. With 7 rows the last valid absolute
    // row is 6, or 7 when the add-row line is shown.
    if (line >= mMaxDisplayedRows || toAbsoluteRow(line) > getNumRows() + (mShowAddRow ? 1 : 0) - 1)
        return false;
    // Selecting before the press is passed on lets the cell's interaction find its row already
    // selected.
    setSelectedRow(line, true, true);
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->timerTick();
    // The press goes to the first column with the id that was hit, so two columns sharing an id
    // would both send their presses to the earlier one.
    for (AbstractTableColumn* c : mColumnList)
        if (c->getId() == column->getId())
            return c->getInteraction() && c->getInteraction()->mouseDown(p, modifiers, toAbsoluteRow(line));
    return false;
}

bool HB_View_AbstractTableControl::handleScrollBarPress(float yr)
{
    // A chain is paged as a whole from its root, so a linked table does not scroll by itself.
    if (mMasterTable || mFollowerTable) return false;
    if (yr <= mScrollUpBottom && mFirstRow > 0)
    {
        --mFirstRow;
        invalidate();
        return false;
    }
    // With 40 rows and 15 displayed this still steps from 25 to 26, which brings the add-row line
    // into view. If that line is not shown, clampFirstRow returns to 25 at the next draw.
    if (yr >= mScrollDownTop && mFirstRow <= std::max(getNumRows() - mMaxDisplayedRows, 0))
    {
        ++mFirstRow;
        invalidate();
        return false;
    }
    mScrollDragging = true;
    // The handle's top was stored by the last drawScrollBar call and is converted back to the
    // coordinates of yr. The grab offset keeps the same point of the handle under the pointer
    // during the drag.
    const float handleTop = mScrollHandleOffsetY - getBounds().y - mHeaderOffsetY;
    if (handleTop <= yr && yr < handleTop + mHandleLength) mGrabOffset = yr - handleTop;
    return true;
}

bool HB_View_AbstractTableControl::mouseDrag(const vecT<float>* p, uint32_t)
{
    if (!p)
    {
        HB_STD::debugPrint("Error, HB_View_AbstractTableControl::mouseDrag: why do i get a NULL pointer?!");
        return false;
    }
    // dragRows is virtual, so a subclass can replace the drag handling; its result is not passed
    // on to the caller.
    dragRows(p);
    return false;
}

bool HB_View_AbstractTableControl::dragRows(const vecT<float>* p)
{
    // Measured from the last movement that was consumed, not from the last event, so small
    // movements add up until one takes effect.
    const vecT<float> delta{p->x - mLastMouseX, p->y - mLastMouseY};
    if (mScrollDragging)
    {
        // Counted from the control's top, as mScrollUpBottom is. Outside the track the drag pauses
        // but stays active until mouseUp.
        const auto ly = static_cast<float>(static_cast<int32_t>(p->y - getBounds().y));
        if (ly < mScrollUpBottom || ly > mScrollUpBottom + mTrackLength) return false;
        // The distance between the pointer and the grabbed point of the handle; the call also
        // refreshes mHandleStep for the loops below. With a step of 6.8 and d at 20, two rows are
        // scrolled and 6.4 is left for later. If the step is 0, the row limits end the loops.
        float d = getBounds().y + ly - (getCurrentScrolHandleOffsetY() + mGrabOffset);
        bool stepped = false;
        if (d < -1.f)
            while (std::fabs(d) > mHandleStep && mFirstRow > 0 && d < -1.f)
            {
                --mFirstRow;
                d += mHandleStep;
                stepped = true;
            }
        else if (d > 1.f)
            while (std::fabs(d) > mHandleStep && mFirstRow <= getNumRows() - mMaxDisplayedRows && d > 1.f)
            {
                ++mFirstRow;
                d -= mHandleStep;
                stepped = true;
            }
        if (!stepped) return false;
        mLastMouseX = p->x;
        mLastMouseY = p->y;
        invalidate();
        return true;
    }
    bool handled = false;
    for (AbstractTableColumn* column : mColumnList)
    {
        AbstractTableColumnInteraction* interaction = column->getInteraction();
        // Several interactions can be active at once, and each gets the same delta, since it was
        // computed before the origin moves.
        if (!interaction || !interaction->isActive() || !interaction->onMouseDrag(p, delta)) continue;
        mLastMouseX = p->x;
        mLastMouseY = p->y;
        handled = true;
    }
    if (handled) invalidate();
    return handled;
}

void HB_View_AbstractTableControl::mouseUp(const vecT<float>* p, uint32_t)
{
    mScrollDragging = false;
    // Interactions get the release wherever the pointer is, so one that was dragging outside its
    // own column can still finish. The linked neighbours are notified afterwards, when the cells
    // are done.
    for (AbstractTableColumn* column : mColumnList)
        if (column->getInteraction()) column->getInteraction()->mouseUp(p);
    if (mFollowerTable) mFollowerTable->notifyFollower();
    if (mMasterTable) mMasterTable->notifyMaster();
}

void HB_View_AbstractTableControl::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    // The second click counts as a full press first, so toolbar buttons, scroll arrows and
    // selection react to it before the cell gets its double click.
    mouseDown(p, modifiers);
    const float yr = p->y - getBounds().y - mHeaderOffsetY;
    if (yr < 0.f || yr > mRowsHeight + 3.f) return;
    AbstractTableColumn* column = columnAt(p->x - getBounds().x);
    if (!column || column->getId() == AbstractTableColumn::kIdInert ||
        column->getId() == AbstractTableColumn::kIdScrollBar)
        return;
    const auto line = static_cast<int32_t>(yr / mRowPitch);
    if (line >= mMaxDisplayedRows || toAbsoluteRow(line) > getNumRows() + (mShowAddRow ? 1 : 0) - 1) return;
    mSelectedRow = line;
    mSelectedAbsoluteRow = line + getChainOffset() + mFirstRow;
    invalidate();
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->timerTick();
    for (AbstractTableColumn* c : mColumnList)
        if (c->getId() == column->getId())
        {
            if (c->getInteraction()) c->getInteraction()->doubleClick(p, modifiers);
            return;
        }
}

void HB_View_AbstractTableControl::mouseWheel(int dx, int dy, uint32_t, const vecT<float>*, int)
{
    if (mMasterTable || mFollowerTable) return;
    int32_t x = dx, y = dy;
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->applyWheelDirection(x, y);
    // One event moves one row however large y is, and values from -1 to 1 do nothing. The
    // direction was applied just before, so the sign already follows the view manager's setting.
    if (y >= 2 && mFirstRow > 0)
    {
        --mFirstRow;
        invalidate();
    }
    else if (y <= -2 && mFirstRow <= getNumRows() - mMaxDisplayedRows)
    {
        ++mFirstRow;
        invalidate();
    }
}

// --- the GUI editor's menu ---

int32_t HB_View_AbstractTableControl::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kTableMenuItem, nullptr);
    }
    // Passing false makes the base class add its entries to the menu already begun instead of
    // opening its own. A subclass calling this method with false gets the same, and a return value
    // of 1.
    HB_FontControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kTableMenuSeparator, nullptr);
    const int32_t panes = viewMan->addNativeSubMenu(0, "Attach Pane", nullptr, false);
    std::vector<HB_ViewControl*> controls;
    forEachViewControl(viewMan->getRootControl(),
                       [&](HB_ViewControl* control)
                       {
                           if (control != this && control->isVisible(true)) controls.push_back(control);
                       });
    for (HB_ViewControl* control : controls)
        viewMan->addNativeMenuItem(panes, kMenuAttachPane, control->getName(), nullptr,
                                   kTableMenuItem | (control == mDeleteAllPane ? kTableMenuChecked : 0),
                                   control);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kTableMenuSeparator, nullptr);
    const int32_t masterMenu = viewMan->addNativeSubMenu(0, "Master Table", nullptr, false);
    for (HB_ViewControl* control : controls)
    {
        auto* table = dynamic_cast<HB_View_AbstractTableControl*>(control);
        // Only tables with the same type name are offered as master, and the table itself was
        // already left out of controls.
        if (!table || std::strcmp(table->getTypeName(), getTypeName()) != 0) continue;
        viewMan->addNativeMenuItem(masterMenu, kMenuMasterTable, table->getName(), nullptr,
                                   kTableMenuItem | (table == mMasterTable ? kTableMenuChecked : 0), table);
    }
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kTableMenuSeparator, nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_AbstractTableControl::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                      const HB_NativeMenuEntry* item)
{
    // The whole id is compared, because value items of the columns also have 5 in their low 16
    // bits; 196613 from column 3 does not match.
    if (chosen && source == kEditMenuSource && item && item->id == kMenuMasterTable)
    {
        // The data has to be cast back to exactly the pointer type the menu was given, a table
        // here and an HB_ViewControl below: the class has several bases, and a void pointer
        // carries no adjustment between them. Null data unlinks the master.
        if (auto* master = static_cast<HB_View_AbstractTableControl*>(item->data); setMasterTable(master))
        {
            updateLayout();
            invalidate();
        }
        return 1;
    }
    if (chosen && source == kEditMenuSource && item && (item->id & 0xFFFF) == kMenuAttachPane && item->data)
    {
        mDeleteAllPane = static_cast<HB_ViewControl*>(item->data);
        invalidate();
        return 1;
    }
    const int result = HB_FontControl::handleMenuPerformed(point, source, chosen, item);
    if (HB_ViewMan* viewMan = getViewMan(); viewMan && viewMan->isEditMode())
    {
        updateLayout();
        invalidate();
    }
    return result;
}

// --- script properties ---

void HB_View_AbstractTableControl::outputProperties(FILE* file)
{
    HB_FontControl::outputProperties(file);
    if (!file) return;
    // Links are saved by control name and looked up again in setProperty, so they survive only
    // while those names stay the same.
    if (mDeleteAllPane)
        std::fprintf(file, "\nPROPERTY control='%s' name='deleteAllPane' id='1' value='%s'", getName(),
                     mDeleteAllPane->getName());
    if (mMasterTable)
        std::fprintf(file, "\nPROPERTY control='%s' name='masterTable' id='1' value='%s'", getName(),
                     mMasterTable->getName());
}

void HB_View_AbstractTableControl::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name || !value) return;
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    HB_ViewControl* named = root ? controlOf(root->findByName(value)) : nullptr;
    if (std::strcmp(name, "deleteAllPane") == 0)
    {
        // An unknown name clears this link, whereas an unknown masterTable below keeps the present
        // master. In both cases the named control has to exist before the property is set.
        mDeleteAllPane = named;
        if (!named)
            HB_STD::debugPrint("WOOOPS... %s wants deleteAllPane %s, but it doesn't exist...\n", getName(),
                               value);
    }
    else if (std::strcmp(name, "masterTable") == 0)
    {
        auto* master = dynamic_cast<HB_View_AbstractTableControl*>(named);
        if (!master)
        {
            HB_STD::debugPrint("WOOOPS... %s wants masterTable %s, but it doesn't exist...\n", getName(),
                               value);
            return;
        }
        if (!setMasterTable(master)) return;
    }
    else
        readLegacyProperty(name, value);
    updateLayout();
    invalidate();
}

// The setters run only when a number could be read, so text such as "abc" changes nothing. Where
// sscanf writes straight into a member, a failed read likewise leaves the old value, and unknown
// names are ignored.
void HB_View_AbstractTableControl::readLegacyProperty(const char* name, const char* value)
{
    int integer = 0;
    float number = 0.f;
    if (std::strcmp(name, "displayTextAlignment") == 0 && std::sscanf(value, "%d", &integer) == 1)
        setFontAlignment(integer);
    else if (std::strcmp(name, "displayTextVAlignment") == 0 && std::sscanf(value, "%d", &integer) == 1)
        setFontVAlignment(integer);
    else if (std::strcmp(name, "displayTextVOffset") == 0 && std::sscanf(value, "%f", &number) == 1)
        setFontVOffset(number);
    else if (std::strcmp(name, "displayTextSize") == 0)
        std::sscanf(value, "%f", &mDisplayTextSize);
    else if (std::strcmp(name, "calculatedOffsetXScrollbar") == 0)
        std::sscanf(value, "%f", &mCalculatedOffsetXScrollbar);
}
