/*
 * Lets the user add, scale and remove modulation routings from table cells. The add button makes
 * the table show an extra line, whose row index equals getNumRows(), and a press on that line
 * opens the menu of parameters to assign. For existing rows, each callback looks the entry up
 * again by row index instead of keeping it between calls. A depth drag runs from onMouseDown,
 * which fixes the limits, through setValue, which sends to the view interface, to onMouseUp, which
 * commits the undo.
 */
#include "Controls/Tables/ModulationTableColumns.h"

#include "Controls/Tables/HB_View_ModulationTable.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ModuleInfo.h"
#include "ViewMan/Core/HB_ViewMan.h"

// A row without an entry keeps the prompt text. Otherwise the cell joins both long names with a
// colon, so module "Osc 1" and selector "Pitch" give "Osc 1:Pitch"; an entry without a module
// shows "?" in front.
void ModulationTableTableColumn_Parameter::drawCell(HB_Context* context, int32_t row, const HB_Colour* frame,
                                                    const HB_Colour* text, const HB_Colour* background,
                                                    float y, float)
{
    auto* table = static_cast<HB_View_ModulationTable*>(mTable);
    std::string shown = "-click to assign-";
    if (const HB_View_ModulationTable::Entry* entry = table->rowEntry(row))
        shown = std::string(entry->module ? entry->module->longName : "?") + ":" + entry->selector->longName;
    table->drawCellText(context, shown.c_str(), frame, text, background, getX(), y, getWidth(),
                        getTextAlignment());
}

bool ModulationTableTableColumn_ParameterInteraction::onMouseDown(const vecT<float>* p, uint32_t, int32_t row)
{
    HB_STD::debugPrint("ModulationTableTableColumn_ParameterInteraction::onMouseDown");
    // Reacts on the add-row line alone: with 5 entries that is row 5, and only while the table
    // shows it.
    if (row != mTable->getNumRows() || !mTable->getShowAddRow()) return false;
    HB_STD::debugPrint("ModulationTableTableColumn_ParameterInteraction::onMouseDown hier");
    HB_ViewMan* viewMan = mTable->getViewMan();
    if (!viewMan) return false;
    // The menu is started for this table first, then filled, then shown, so these three calls must
    // stay in this order. Without a mouse position it is placed at a zero point.
    viewMan->getMainMenu(mTable, p ? *p : vecT<float>{}, 0);
    static_cast<HB_View_ModulationTable*>(mTable)->addParameterMenuItems();
    viewMan->popUpMenu(0, 0);
    return false;
}

ModulationTable_DragDepthInteraction::ModulationTable_DragDepthInteraction(int32_t axis)
{
    mSensitivity = 0.25f;
    mOrientation = axis;
}

// The cast is unchecked, so this interaction may be attached to an HB_View_ModulationTable only.
HB_View_ModulationTable* ModulationTable_DragDepthInteraction::table() const
{
    return static_cast<HB_View_ModulationTable*>(mTable);
}

bool ModulationTable_DragDepthInteraction::onMouseDown(const vecT<float>*, uint32_t modifiers, int32_t row)
{
    const HB_View_ModulationTable::Entry* entry = table()->rowEntry(row);
    HB_ViewMan* viewMan = mTable->getViewMan();
    // The undo step is added before the drag can change the depth; onMouseUp commits it.
    if (entry && entry->depth && viewMan)
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", entry->depth, mTable));
    // The limits are taken once per press. A depth from -1 to 1 gives mRange 2; a row without a
    // depth parameter falls back to 0 to 1.
    mMinValue = getMinValue(row);
    mMaxValue = getMaxValue(row);
    mDefaultValue = getDefaultValue(row);
    mRange = mMaxValue - mMinValue;
    mFine = (modifiers & 0x1) != 0;
    if (!entry || !entry->depth)
    {
        mActive = false; // nothing to drag
        return false;
    }
    return true;
}

void ModulationTable_DragDepthInteraction::onMouseUp(const vecT<float>*)
{
    // The add-row line has no depth to commit.
    if (mRow == mTable->getNumRows()) return;
    mFine = false;
    if (HB_ViewMan* viewMan = mTable->getViewMan()) viewMan->commitPendingUndo();
}

bool ModulationTable_DragDepthInteraction::hasNoValue(int32_t row)
{
    const HB_View_ModulationTable::Entry* entry = table()->rowEntry(row);
    return entry && !entry->depth;
}

// The add-row line reads 0, a routing without a depth parameter reads 1, and other rows read the
// table's current value.
float ModulationTable_DragDepthInteraction::getValue(int32_t row)
{
    if (row == mTable->getNumRows()) return 0.f;
    const HB_View_ModulationTable::Entry* entry = table()->rowEntry(row);
    return entry && entry->depth ? table()->currentValue(entry->depth) : 1.f;
}

void ModulationTable_DragDepthInteraction::setValue(int32_t row, float value)
{
    const HB_View_ModulationTable::Entry* entry = table()->rowEntry(row);
    HB_ViewMan* viewMan = mTable->getViewMan();
    if (!entry || !entry->depth || !viewMan || !viewMan->getViewInterface()) return;
    // The address is that of the local argument, so it is valid only during this call.
    viewMan->getViewInterface()->view_setParameter(entry->depth->paramNumber, &value);
}

float ModulationTable_DragDepthInteraction::getMinValue(int32_t row)
{
    const HB_View_ModulationTable::Entry* entry = table()->rowEntry(row);
    return entry && entry->depth ? entry->depth->minValue : 0.f;
}

float ModulationTable_DragDepthInteraction::getMaxValue(int32_t row)
{
    const HB_View_ModulationTable::Entry* entry = table()->rowEntry(row);
    return entry && entry->depth ? entry->depth->maxValue : 1.f;
}

float ModulationTable_DragDepthInteraction::getDefaultValue(int32_t row)
{
    const HB_View_ModulationTable::Entry* entry = table()->rowEntry(row);
    return entry && entry->depth ? entry->depth->defaultValue : 0.f;
}

// Deleting means setting the routing's selector to 0. On a line without an entry the press hides
// the add-row line instead.
bool ModulationTableTableColumn_DeleteInteraction::onMouseDown(const vecT<float>*, uint32_t, int32_t row)
{
    auto* table = static_cast<HB_View_ModulationTable*>(mTable);
    const HB_View_ModulationTable::Entry* entry = table->rowEntry(row);
    if (!entry)
    {
        table->hideAddRowLine();
        return false;
    }
    // Both page facts are read before the change because the removal can shorten the table. If the
    // last page was 2 and held a single row, getLastPage() drops to 1 and the table follows to
    // page 1; on an earlier page the view stays where it is.
    const int32_t lastPage = table->getLastPage();
    const bool onLastPage = table->getPage() == lastPage;
    table->setSelector(entry->selector, 0.f);
    if (onLastPage && table->getLastPage() != lastPage)
    {
        table->setPage(table->getLastPage());
        table->updateRows();
    }
    return false;
}

// The row is ignored, since the button acts on the table as a whole. The new line then takes the
// press that opens the parameter menu.
bool ModulationTable_AddNewRowInteraction::onMouseDown(const vecT<float>*, uint32_t, int32_t)
{
    mTable->setShowAddRow(true);
    return false;
}
