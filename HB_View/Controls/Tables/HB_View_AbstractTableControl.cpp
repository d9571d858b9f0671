/*
 * Builds a table from columns and toolbar buttons, lays them out, and pages through the rows.
 * Tables can be chained: a follower shows the rows that come after its master's window, so one
 * long list runs across several tables. The page belongs to the root, the table without a master;
 * followers derive their rows from it through getChainOffset, and page requests climb to it. Both
 * directions of a link are kept in step by setMasterTable, releaseMaster, the destructor and
 * receiveMessage. Adding up the chain relies on it having no loop.
 */
#include "Controls/Tables/HB_View_AbstractTableControl.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The position in this list is the slot's index, because collectSlotNames puts these names first.
// Inserting a name shifts the ones after it and the slots of all elements.
const char* const kTableColourNames[HB_View_AbstractTableControl::kNumOwnColourSlots] = {
    "Background",       "Border",           "Text",          "BackgroundInactive",
    "BorderInactive",   "TextInactive",     "TextHighLight", "ScrollbarBG",
    "ScrollbarHandle",  "HeaderTextColour", "currentRowBG",  "currentRowText",
    "toolbarInactiveBG"};
const char* const kTableGraphicNames[HB_View_AbstractTableControl::kNumOwnGraphicSlots] = {"ScrollUp",
                                                                                           "ScrollDown"};

// setPage clamps the number and hands it to the root, so this works from a follower too, and a
// step past the last page stops there.
class NextPageAction : public View_ButtonAction
{
  public:
    explicit NextPageAction(HB_View_AbstractTableControl* table)
        : View_ButtonAction(table, "next Page", false), mTable(table)
    {
    }
    void executeAction(View_ButtonActionClient*) override { mTable->setPage(mTable->getPage() + 1); }

  private:
    HB_View_AbstractTableControl* mTable; // borrowed: the provider, which owns this action
};

class PreviousPageAction : public View_ButtonAction
{
  public:
    explicit PreviousPageAction(HB_View_AbstractTableControl* table)
        : View_ButtonAction(table, "previous Page", false), mTable(table)
    {
    }
    void executeAction(View_ButtonActionClient*) override { mTable->setPage(mTable->getPage() - 1); }

  private:
    HB_View_AbstractTableControl* mTable; // borrowed: the provider, which owns this action
};

HB_View_Property::Descriptor tableFloat(const char* name, float* field, float min, float max, float def,
                                        float step)
{
    return HB_View_Property::describe(name, HB_View_Property::kFloat, nullptr, field, min, max, def, step);
}

} // namespace

HB_View_AbstractTableControl::HB_View_AbstractTableControl(HB_ViewMan* viewMan, const HB_Rect* bounds,
                                                           std::vector<AbstractTableColumn*> columns,
                                                           std::vector<TableToolbarButton*> toolbarButtons)
    : HB_FontControl(viewMan, bounds)
{
    // The table takes ownership of the elements. mElements holds columns first and then buttons,
    // and that order fixes the order of their slots and properties.
    for (AbstractTableColumn* column : columns)
    {
        mColumns.emplace_back(column);
        mColumnList.push_back(column);
        mElements.push_back(column);
    }
    for (TableToolbarButton* button : toolbarButtons)
    {
        mToolbarButtons.emplace_back(button);
        mButtonList.push_back(button);
        mElements.push_back(button);
    }
    // The order matters: indexes can only be given once the full name lists exist, and setTable
    // comes after both so that the elements' onTableSet hooks find their final indexes.
    collectSlotNames();
    assignSlotIndexes(false);
    assignSlotIndexes(true);
    for (AbstractTableColumn* column : mColumnList)
        column->setTable(this);
    for (TableToolbarButton* button : mButtonList)
        button->setTable(this);
    setup(0, 0, nullptr, 0, nullptr, mColourSlotNames.count, mColourSlotNames.names.get(),
          static_cast<unsigned>(mGraphicSlotNames.count), mGraphicSlotNames.names.get(), false);
    // Runs last, so a default replaces whatever a hook has written to a property field during
    // setTable.
    applyPropertyDefaults();
}

HB_View_AbstractTableControl::~HB_View_AbstractTableControl()
{
    if (isTreeGoing()) return; // the linked tables go too, perhaps already without a farewell
    // Removing a table from the middle splits the chain: the follower becomes the root of what is
    // left below it. Its link is cleared only if it still points here.
    releaseMaster();
    if (mFollowerTable && mFollowerTable->mMasterTable == this) mFollowerTable->mMasterTable = nullptr;
}

// --- construction ---

void HB_View_AbstractTableControl::collectSlotNames()
{
    // The table's own colours take 0 to 12, so the first colour declared by an element gets 13.
    // Repeated names are kept as separate entries.
    std::vector<const char*> colours(kTableColourNames, kTableColourNames + kNumOwnColourSlots);
    std::vector<const char*> graphics(kTableGraphicNames, kTableGraphicNames + kNumOwnGraphicSlots);
    for (HB_ViewControl_Element* element : mElements)
    {
        for (int i = 0; i < element->getNumColourSlots(); ++i)
            colours.push_back(element->getColourSlotName(i));
        for (int i = 0; i < element->getNumGraphicSlots(); ++i)
            graphics.push_back(element->getGraphicSlotName(i));
    }
    const auto fill = [](SlotNames& target, const std::vector<const char*>& names)
    {
        target.count = static_cast<int>(names.size());
        target.names = std::make_unique<HB_Name32[]>(names.size());
        // The elements cut their names with the same function, so the strcmp in assignSlotIndexes
        // also matches names that were too long.
        for (size_t i = 0; i < names.size(); ++i)
            copyElementName(target.names[i], names[i]);
    };
    fill(mColourSlotNames, colours);
    fill(mGraphicSlotNames, graphics);
}

// Goes through the names in ascending order, so for a repeated name the last entry wins in every
// element that declares it. If the first two elements are slider columns, SliderHandle is listed
// at 14 and 17, and both columns end up with 17.
void HB_View_AbstractTableControl::assignSlotIndexes(bool colours)
{
    const SlotNames& names = colours ? mColourSlotNames : mGraphicSlotNames;
    for (int i = 0; i < names.count; ++i)
        for (HB_ViewControl_Element* element : mElements)
        {
            const int count = colours ? element->getNumColourSlots() : element->getNumGraphicSlots();
            bool declared = false;
            for (int k = 0; k < count; ++k)
            {
                const char* name = colours ? element->getColourSlotName(k) : element->getGraphicSlotName(k);
                declared = declared || std::strcmp(name, names.names[i]) == 0;
            }
            // Skipping elements that do not declare the name keeps the message below for real
            // failures.
            if (!declared) continue;
            const bool set = colours ? element->setColourIndex(names.names[i], i)
                                     : element->setGraphicIndex(names.names[i], i);
            if (!set)
                HB_STD::debugPrint(colours ? "Error: setColourIndex failed for: %s"
                                           : "Error: setGraphicIndex failed for: %s",
                                   names.names[i]);
        }
}

// Each descriptor carries the address of a field. The defaults given here are what the table
// starts with, since the constructor applies them over the member initialisers. A new entry also
// needs the returned count raised, or it is not copied on.
int HB_View_AbstractTableControl::ownPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    d[0] = tableFloat("headerFontSize", &mHeaderFontSize, 0.f, 50.f, 10.f, 1.f);
    d[1] = describe("maxDisplayedRows", kInteger, nullptr, &mMaxDisplayedRows, 1.f, 70.f, 15.f, 1.f);
    d[2] = tableFloat("gapYRow", &mGapYRow, 1.f, 50.f, 10.f, 1.f);
    d[3] = tableFloat("gapXColumn", &mGapXColumn, 1.f, 50.f, 10.f, 1.f);
    d[4] = tableFloat("rowHeightFactor", &mRowHeightFactor, 1.f, 10.f, 1.2f, 0.1f);
    d[5] = tableFloat("headerOffsetY", &mHeaderOffsetY, 0.f, 200.f, 10.f, 1.f);
    d[6] = tableFloat("offsetYToolbar", &mOffsetYToolbar, 0.f, 200.f, 20.f, 1.f);
    d[7] = tableFloat("offsetXRowIndex", &mOffsetXRowIndex, 1.f, 200.f, 10.f, 1.f);
    d[8] = tableFloat("widthScrollbar", &mWidthScrollbar, 1.f, 200.f, 10.f, 1.f);
    d[9] = tableFloat("offsetXScrollbar", &mOffsetXScrollbar, 0.f, 200.f, 0.f, 1.f);
    return 10;
}

int HB_View_AbstractTableControl::tableDescriptors(HB_View_Property::Descriptor* descriptors, int capacity)
{
    // Elements are not told how much room is left, so each writes into this scratch array and only
    // what fits is copied. The rest is dropped and reported once.
    HB_View_Property::Descriptor scratch[HB_View_Property::kMaxDescriptors];
    int n = ownPropertyDescriptors(scratch);
    n = std::min(n, capacity);
    std::copy(scratch, scratch + n, descriptors);
    bool tooMany = false;
    for (HB_ViewControl_Element* element : mElements)
    {
        const int count = element->getProperties(scratch);
        for (int i = 0; i < count; ++i)
            if (n < capacity)
                descriptors[n++] = scratch[i];
            else
                tooMany = true;
    }
    if (tooMany) HB_STD::debugPrint("ERROR: wow?! many properties?");
    return n;
}

int HB_View_AbstractTableControl::getPropertyDescriptors(HB_View_Property::Descriptor* descriptors)
{
    const int n = HB_FontControl::getPropertyDescriptors(descriptors);
    return n + tableDescriptors(descriptors + n, HB_View_Property::kMaxDescriptors - n);
}

void HB_View_AbstractTableControl::applyPropertyDefaults()
{
    HB_View_Property::Descriptor descriptors[HB_View_Property::kMaxDescriptors];
    // Only the descriptors of the table and its elements are used here, so the properties of the
    // font control keep their values.
    const int n = tableDescriptors(descriptors, HB_View_Property::kMaxDescriptors);
    for (int i = 0; i < n; ++i)
    {
        const HB_View_Property::Descriptor& d = descriptors[i];
        if (d.type == HB_View_Property::kInteger)
            *static_cast<int32_t*>(d.value) = static_cast<int32_t>(d.defaultValue);
        else if (d.type == HB_View_Property::kFloat)
            *static_cast<float*>(d.value) = d.defaultValue;
        else
            HB_STD::debugPrint(
                "HB_View_AbstractTableControl::HB_View_AbstractTableControl Error missing value type");
    }
}

void HB_View_AbstractTableControl::createButtonActions()
{
    addButtonAction(new NextPageAction(this));
    addButtonAction(new PreviousPageAction(this));
}

// --- layout ---

void HB_View_AbstractTableControl::updateLayout()
{
    if (mColumnList.empty()) return;
    const float rowHeight = getRowHeight();
    float x = mOffsetXRowIndex;
    for (AbstractTableColumn* column : mColumnList)
    {
        // A trigger's width must be set before x advances, or the columns after it would be placed
        // by its old width. With offset 10, gap 10 and widths 100 and 20, the columns start at 10
        // and 120.
        if (column->isTrigger()) column->setWidth(rowHeight);
        column->setX(x);
        x += mGapXColumn + column->getWidth();
    }
    const AbstractTableColumn* last = mColumnList.back();
    mCalculatedOffsetXScrollbar = last->getX() + last->getWidth() + mGapXColumn + mOffsetXScrollbar;
    // There is one gap fewer than there are rows: 15 rows of height 12 with a gap of 10 take 180 +
    // 140 = 320.
    mRowsHeight = static_cast<float>(mMaxDisplayedRows) * rowHeight +
                  static_cast<float>(mMaxDisplayedRows - 1) * mGapYRow;
    mRowPitch = rowHeight + mGapYRow;
    // A table in a chain leaves out the space for the scroll bar. With the last column at 120, 20
    // wide, and the default offsets, it becomes 150 wide, a table on its own 165.
    float width = mMasterTable || mFollowerTable
                      ? last->getX() + last->getWidth() + 10.f
                      : std::floor(mCalculatedOffsetXScrollbar + mWidthScrollbar + 5.f);
    float height = std::floor(mHeaderOffsetY + mRowsHeight + 5.f);
    // In a chain only the root places its toolbar, and its width then includes the scroll bar
    // again. The button's y leaves out the header offset, which the height adds: rows of 320,
    // toolbar offset 20, button height 12 and header offset 10 give 367.
    if (!mButtonList.empty() && !mMasterTable)
    {
        const float y = mRowsHeight + mOffsetYToolbar;
        float bx = mOffsetXRowIndex;
        for (TableToolbarButton* button : mButtonList)
        {
            button->setX(bx + button->getOffsetX());
            bx += button->getOffsetX() + button->getWidth();
            button->setY(y);
            button->setHeight(rowHeight);
        }
        width = std::floor(mCalculatedOffsetXScrollbar + mWidthScrollbar + 5.f);
        height =
            std::floor(mButtonList.back()->getY() + mButtonList.back()->getHeight() + mHeaderOffsetY + 5.f);
    }
    const HB_Rect& b = getBounds();
    // setBounds is passed the change in size, not the new size, and is called only when there is
    // one.
    if (width != b.w || height != b.h) setBounds(false, 0.f, 0.f, width - b.w, height - b.h);
}

// --- chain and paging ---

HB_View_AbstractTableControl* HB_View_AbstractTableControl::getRootTable()
{
    HB_View_AbstractTableControl* table = this;
    // Ends because setMasterTable refuses a link that would close a loop.
    while (table->mMasterTable)
        table = table->mMasterTable;
    return table;
}

// Counts the rows shown before this table's first line. Tables between it and the root add one
// window each; the root adds its window for the current page and those before it. For a root of 15
// rows on page 2 and a table of 10 in between, the offset is 10 + 15 * 3 = 55.
int32_t HB_View_AbstractTableControl::getChainOffset()
{
    if (!mMasterTable) return 0;
    int32_t offset = 0;
    HB_View_AbstractTableControl* table = mMasterTable;
    for (; table->mMasterTable; table = table->mMasterTable)
        offset += table->mMaxDisplayedRows;
    return offset + table->mMaxDisplayedRows * (table->mPage + 1);
}

int32_t HB_View_AbstractTableControl::toAbsoluteRow(int32_t line)
{
    return line + mFirstRow + getChainOffset();
}

int32_t HB_View_AbstractTableControl::getNumShownRows()
{
    // The add row counts as one more row. With 20 rows, the add row and an offset of 15, six lines
    // are shown; when the chain above already covers everything, the difference is negative and
    // becomes 0.
    const int32_t rows = getNumRows() + (mShowAddRow ? 1 : 0) - getChainOffset();
    return std::max(std::min(rows, mMaxDisplayedRows), 0);
}

// The end is exclusive: a root of 15 rows on page 2 shows rows 30 to 44 and returns 45.
int32_t HB_View_AbstractTableControl::getWindowEndRow()
{
    if (mMasterTable) return getChainOffset() + mMaxDisplayedRows;
    return mMaxDisplayedRows * (mPage + 1);
}

int32_t HB_View_AbstractTableControl::getLastPage()
{
    for (HB_View_AbstractTableControl* t = mMasterTable; t; t = t->mMasterTable)
        t->updateRows();
    HB_View_AbstractTableControl* root = getRootTable();
    // extra becomes the number of rows that do not fit when the whole chain stands on page 0.
    int32_t extra = root->getNumRows() - root->mMaxDisplayedRows;
    HB_View_AbstractTableControl* last = root;
    for (HB_View_AbstractTableControl* t = root->mFollowerTable; t; t = t->mFollowerTable)
    {
        extra -= t->mMaxDisplayedRows;
        last = t;
    }
    const int32_t x = extra + (last->mShowAddRow ? 1 : 0);
    if (x <= 0) return 0;
    // Rounds up, so a partly filled page counts. Two tables of 15 with 50 rows leave 20 over, and
    // (20 + 14) / 15 gives page 2 as the last.
    return (x + last->mMaxDisplayedRows - 1) / last->mMaxDisplayedRows;
}

int32_t HB_View_AbstractTableControl::getPage()
{
    return getRootTable()->mPage;
}

void HB_View_AbstractTableControl::setPage(int32_t page)
{
    if (mMasterTable)
    {
        mMasterTable->setPage(page);
        return;
    }
    const int32_t old = mPage;
    mPage = std::clamp(page, 0, getLastPage());
    mFirstRow = mMaxDisplayedRows * mPage;
    // The selection moves before the followers refresh, and after mFirstRow has its new value,
    // which the absolute row is computed from.
    if (mPage != old && mFollowerTable)
    {
        moveSelectionForPage(old);
        mFollowerTable->notifyFollower();
    }
    invalidate();
}

void HB_View_AbstractTableControl::moveSelectionForPage(int32_t oldPage)
{
    HB_View_AbstractTableControl* holder = this;
    while (holder && holder->mSelectedRow == -1)
        holder = holder->mFollowerTable;
    if (!holder) return;
    // the rows move by one table's window per page: a later page finds the row one table earlier
    HB_View_AbstractTableControl* receiver = mPage < oldPage ? holder->mFollowerTable : holder->mMasterTable;
    const int32_t line = holder->mSelectedRow;
    holder->mSelectedRow = holder->mSelectedAbsoluteRow = -1;
    if (!receiver) return;
    receiver->mSelectedRow = line;
    receiver->mSelectedAbsoluteRow = line + receiver->getChainOffset() + receiver->mFirstRow;
    holder->invalidate();
    receiver->invalidate();
}

void HB_View_AbstractTableControl::setShowAddRow(bool show)
{
    const int32_t offset = getChainOffset();
    // The add row belongs after the last data row, so a table whose window is full passes the
    // request on. With exactly 15 rows in a window of 15, it lands on the follower's first line.
    if (mFollowerTable && getNumRows() - offset >= mMaxDisplayedRows)
    {
        mFollowerTable->setShowAddRow(show);
        return;
    }
    mShowAddRow = show;
    if (mMasterTable)
        setPage(getLastPage());
    else
    {
        mFirstRow = getNumRows() <= 0 ? 0 : 2000;
        clampFirstRow();
    }
    invalidate();
}

// Keeps one selection for the whole chain. The clearing calls run outwards only, up with
// clearMaster and down with clearFollower, so they never come back to this table. A line of -1
// means no selection.
void HB_View_AbstractTableControl::setSelectedRow(int32_t line, bool clearMaster, bool clearFollower)
{
    mSelectedRow = line;
    mSelectedAbsoluteRow = line == -1 ? -1 : line + getChainOffset() + mFirstRow;
    if (clearMaster && mMasterTable) mMasterTable->setSelectedRow(-1, true, false);
    if (clearFollower && mFollowerTable) mFollowerTable->setSelectedRow(-1, false, true);
    invalidate();
}

void HB_View_AbstractTableControl::notifyFollower()
{
    // The far end of the chain refreshes first and this table last; notifyMaster does the same
    // upwards.
    if (mFollowerTable) mFollowerTable->notifyFollower();
    invalidate();
    updateRows();
}

void HB_View_AbstractTableControl::notifyMaster()
{
    if (mMasterTable) mMasterTable->notifyMaster();
    invalidate();
    updateRows();
}

// Sets this side of the link only; setMasterTable is the call that keeps both sides in step.
void HB_View_AbstractTableControl::setFollowerTable(HB_View_AbstractTableControl* follower)
{
    mFollowerTable = follower;
}

void HB_View_AbstractTableControl::releaseMaster()
{
    // The master's link is cleared only if it still points here, since another table may have
    // taken this place.
    if (mMasterTable && mMasterTable->mFollowerTable == this) mMasterTable->setFollowerTable(nullptr);
    mMasterTable = nullptr;
}

bool HB_View_AbstractTableControl::setMasterTable(HB_View_AbstractTableControl* master)
{
    // The check comes before any change, so a refused call leaves the existing links as they were.
    // It also catches a table named as its own master.
    for (HB_View_AbstractTableControl* t = master; t; t = t->mMasterTable)
        if (t == this)
        {
            HB_STD::debugPrint("%s refuses masterTable %s: the chain would close a loop", getName(),
                               master->getName());
            return false;
        }
    // The old link goes first, so a null master simply detaches the table. Its own followers stay
    // attached and move with it.
    releaseMaster();
    if (!master) return true;
    // a master continues in one follower only: the one it had goes back to standing alone
    if (HB_View_AbstractTableControl* previous = master->mFollowerTable; previous && previous != this)
    {
        previous->mMasterTable = nullptr;
        previous->invalidate();
    }
    mMasterTable = master;
    master->setFollowerTable(this);
    return true;
}

void HB_View_AbstractTableControl::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value,
                                                  void* data)
{
    // Drops borrowed pointers to a control that is going away. The members are converted to
    // HB_Object so that the same base address is compared, and the sender is not dereferenced
    // here. The base class still receives the message afterwards.
    if (message == kMessageControlGone && sender)
    {
        if (sender == static_cast<HB_Object*>(mDeleteAllPane)) mDeleteAllPane = nullptr;
        if (sender == static_cast<HB_Object*>(mMasterTable)) mMasterTable = nullptr;
        if (sender == static_cast<HB_Object*>(mFollowerTable)) mFollowerTable = nullptr;
    }
    HB_FontControl::receiveMessage(sender, message, value, data);
}
